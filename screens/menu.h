#pragma once

// Draws the main menu and leaves the cursor after its prompt.
void menu();

// Draws the rules of the test.
void help();
