#pragma once

#include <cstdio>
#include <string>

#include <windows.h>

// What the console checks share: their report, and the console itself.
extern std::FILE* report;
extern HANDLE screen;
extern HANDLE keyboard;

// Notes one check in the report, and counts it when it failed.
void check(bool ok, const std::string& what);

// A Chinese word typed into the program in each console code page: kept in
// the record file in the words' encoding and shown back by the search.
void typed_words();
