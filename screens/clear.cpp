#include "screens/clear.h"

#include <cstdio>
#include <cstdlib>

#include "records/record_file.h"
#include "console/terminal.h"
#include "console/texts.h"

void del(const std::string& path)
{
    // No clear: the menu stays on the screen in the new colours.
    recolour_screen(clearing_colours);
    if (!clear_record_file(path)) {
        put_line(texts().cannot_open);
        std::exit(0);
    }
}
