/*
 * Prints that the build has no workbook library and returns 1.
 */
#include <cstdio>

#include "reports/workbook.h"

int export_workbook(std::span<const std::string>, const std::string&)
{
    std::fputs("sumdrill: --export=xlsx: this build has no workbook library (libxlsxwriter); use --export for CSV\n",
               stderr);
    return 1;
}
