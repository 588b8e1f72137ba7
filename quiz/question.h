#pragma once

// Whether a pair of operands makes a question whose sum and difference
// both lie between 0 and 50.
bool acceptable_pair(int first, int second);

// Draws one question from the runtime's generator: two operands from 0 to
// 49, drawn again as a pair until acceptable_pair holds, then the operator
// (0 for addition, 1 for subtraction). For one seed the questions are
// always the same, as the number and the order of the draws are fixed.
// The generator's given name in this system.
void sjs(int& first, int& second, int& operator_code);
