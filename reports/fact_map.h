#pragma once

#include <string>

#include "mastery/pupil_model.h"
#include "reports/labels.h"
#include "reports/mastery_summary.h"

// The facts as two maps, one of the additions and one of the
// subtractions: the first number down (0 to 49), the second across (0 to
// 25), a square a fact with its <title>. Each square is told apart by a
// figure or a letter and a pattern as well as by its colour, so that the
// map reads printed in black and white.

// The class's: a square's band of the share of the class's pupils who
// have mastered the fact, grey and hatched where nobody answered it.
void write_class_fact_map(std::string& page, const class_mastery& summary, language words);

// One pupil's: a square's state, new ones grey and hatched.
void write_pupil_fact_map(std::string& page, const pupil_mastery& pupil, language words);
