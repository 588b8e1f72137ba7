#pragma once

#include <string>

#include <gtest/gtest.h>

// Names each case of a table after its `name`, for INSTANTIATE_TEST_SUITE_P.
inline constexpr auto case_name = [](const auto& info) { return std::string(info.param.name); };
