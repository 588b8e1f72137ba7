#pragma once

#include "quiz/question_result.h"

// Asks question `number` of a test or a practice as the test asks it: its
// heading, the question until it is answered right or every try is used
// up, and the line under it. `operator_code` is sjs's: 0 adds, 1 takes away.
question_result ask_numbered(int number, int first, int second, int operator_code);
