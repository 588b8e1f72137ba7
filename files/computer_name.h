#pragma once

#include <string>

// What tells this computer from the others of a class folder: its name as
// the system gives it, and the id of its installation (/etc/machine-id;
// the MachineGuid on Windows), which differs where two computers were
// given the same name. Each is empty when it can't be read.
std::string host_name();
std::string machine_id();
