#pragma once

// Finds a record of the record file by student number and shows the one
// the user accepts. The search's given name in this system.
void sda();
