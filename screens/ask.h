#pragma once

#include <vector>

#include "quiz/question_result.h"

// Asks question `number` of a test or a practice as the test asks it: its
// heading, the question until it is answered right or every try is used
// up, and the line under it. `operator_code` is sjs's: 0 adds, 1 takes away.
question_result ask_numbered(int number, int first, int second, int operator_code);

// The same with one try: a miss is told the right answer as the test
// tells it after the last try.
question_result ask_numbered_once(int number, int first, int second, int operator_code);

// The questions of a test: ten drawn by sjs, the draw seeded from the
// clock in seconds, so that two tests started in the same second ask the
// same ones, each asked by ask_numbered().
std::vector<question_result> ask_new_questions();
