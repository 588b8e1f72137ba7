#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

// Names each case of a table after its `name`, for INSTANTIATE_TEST_SUITE_P.
inline constexpr auto case_name = [](const auto& info) { return std::string(info.param.name); };

namespace test_cases {

// Prints a case of a table by its name, in failure messages and in the
// names CTest shows. A test file brings it in with a using-declaration in
// the namespace of its case types, where GoogleTest looks for PrintTo.
template <class Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace test_cases
