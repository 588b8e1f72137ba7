#include "records/clear.h"

#include <cstdio>
#include <cstdlib>

#include "records/record_file.h"
#include "shell/console/terminal.h"

void del()
{
    // No clear: the menu stays on the screen in the new colours.
    set_colour(clearing_colours);
    if (!clear_record_file()) {
        std::puts("can not open！");
        std::exit(0);
    }
}
