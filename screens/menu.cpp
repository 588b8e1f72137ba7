#include "screens/menu.h"

#include <cstdio>

#include "console/terminal.h"
#include "console/texts.h"

void menu()
{
    set_colour(menu_colours);
    clear_screen();
    std::puts("\n\n\n\n");
    std::puts("\t\t||------------------------------------||");
    std::puts("\t\t\t||0.exit");
    std::puts("\t\t\t||1.help");
    std::puts("\t\t\t||2.Start testing");
    std::puts("\t\t\t||3.Clear up data");
    std::puts("\t\t\t||4.Search for students information");
    std::puts("\t\t||------------------------------------||\n");
    std::fputs("\t\t\tchoose(0-4):", stdout);
}

void help()
{
    set_colour(rules_colours);
    clear_screen();
    std::puts("\n\n\n");
    put_line(texts().rules_questions);
    put_line(texts().rules_tries);
    put_line(texts().rules_points);
}
