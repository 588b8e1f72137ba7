/*
 * Prints the two fixed screens, the choices and the rules; neither reads input, so the caller
 * takes the choice and waits for the key.
 */
#include "shell/menu.h"

#include <cstdio>

#include "shell/console/terminal.h"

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
    // Unlike puts, fputs adds no line end, so the choice is typed right after the colon.
    std::fputs("\t\t\tchoose(0-4):", stdout);
}

void help()
{
    set_colour(rules_colours);
    clear_screen();
    // Four line ends in all, as puts adds its own.
    std::puts("\n\n\n");
    std::puts("电脑随机出10道题，每题10分，程序结束时显示学生得分；");
    std::puts("每道题学生有三次机会输入答案，当学生输入错误答案时，提醒学生重新输入，如果三次机会结束则输出正确答案；");
    std::puts("对于每道题，学生第一次输入正确答案得10分，第二次输入正确答案得7分，第三次输入正确答案得5分，否则不得分；");
}
