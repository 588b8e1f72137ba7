#include <optional>

#include "quiz/test.h"
#include "records/clear.h"
#include "records/search.h"
#include "shell/input.h"
#include "shell/menu.h"
#include "shell/terminal.h"

namespace {

// Returns the choice typed at the menu, or nothing for a choice that is
// not a number at all. The end of the input counts as choosing 0.
std::optional<int> read_choice()
{
    number_read choice = read_number();
    switch (choice.status) {
    case read_status::ok:
        return choice.value;
    case read_status::end_of_input:
        return 0;
    case read_status::not_a_number:
        drop_line();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

int main()
{
    int test_count = 0;

    menu();
    for (std::optional<int> choice = read_choice(); choice != 0; choice = read_choice()) {
        switch (choice.value_or(-1)) {
        case 1:
            help();
            break;
        case 2:
            CS(test_count);
            ++test_count;
            break;
        case 3:
            del();
            break;
        case 4:
            sda();
            break;
        default:
            break;
        }
        wait_for_key();
        menu();
    }
    return 0;
}
