#include "screens/clear.h"

#include <cstdio>
#include <cstdlib>

#include "records/record_file.h"
#include "console/terminal.h"
#include "console/texts.h"
#include "console/visible.h"

void del(const std::string& path)
{
    // No clear: the menu stays on the screen in the new colours.
    recolour_screen(clearing_colours);
    if (!clear_record_file(path)) {
        put_line(texts().cannot_open);
        std::exit(0);
    }
}

void clear_own_file(const std::string& path)
{
    del(path);
    put_line((texts().cleared_own_file + visible(path)).c_str());
}
