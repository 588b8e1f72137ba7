/*
 * Draws two full screens, the menu and the rules, each by setting its colours, clearing and
 * writing from the top down; neither reads a key.
 */
#include "screens/menu.h"

#include "console/terminal.h"
#include "console/texts.h"

void menu()
{
    set_colour(menu_colours);
    clear_screen();
    put_decoration("\n\n\n\n\n");
    put_decoration("\t\t||------------------------------------||\n");
    // Each entry carries its own number, so a change here must go into the prompt's "0-4" too.
    for (const char* entry : {"0.exit", "1.help", "2.Start testing", "3.Clear up data",
                              "4.Search for students information"}) {
        put_decoration("\t\t\t||");
        put_line(entry);
    }
    put_decoration("\t\t||------------------------------------||\n\n");
    put_decoration("\t\t\t");
    put_text("choose(0-4):");
}

void help()
{
    set_colour(rules_colours);
    clear_screen();
    put_decoration("\n\n\n\n");
    put_line(texts().rules_questions);
    put_line(texts().rules_tries);
    put_line(texts().rules_points);
}
