/*
 * Asks the system for this computer's names, giving empty text when no source answers.
 */
#include "files/computer_name.h"

#include <fstream>
#include <limits.h>
#include <unistd.h>

#ifndef HOST_NAME_MAX
#define HOST_NAME_MAX 255
#endif

std::string host_name()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte stays zero, so a name cut short still ends.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string machine_id()
{
    // The second is where systems without systemd keep it.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream file(path);
        std::string id;
        if (file >> id && !id.empty())
            return id;
    }
    return {};
}
