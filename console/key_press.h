#pragma once

// The terminal's side of a key wait: the terminal in key mode for one key
// press, all of whose bytes are taken, with the signals that would leave
// it in that mode given back first. Only for a terminal on standard input.
void wait_for_key_press();
