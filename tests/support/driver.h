#pragma once

// The driver that runs the real program for the tests: a scratch folder
// of the test's own, the program to run, and the launching and pumping.
#include "support/command.h"
#include "support/program.h"
#include "support/scratch.h"
