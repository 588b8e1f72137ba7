#pragma once

#include <string>
#include <string_view>
#include <vector>

// A class folder (--class=DIR) on a share that the class's computers all
// reach: each computer writes only files of its own, DIR/NAME.dat (its
// records) and DIR/NAME.csv (its history), and reads every computer's.

// The variable that names this computer in place of its host name. It is
// for the tests, which play several computers on one: nothing else should
// set it.
inline constexpr const char* test_computer_variable = "SUMDRILL_TEST_COMPUTER";

// NAME: the host name with each byte but a letter, a digit, '-' or '_'
// made '_' ("computer" when it is empty), then '-' and the machine id's
// first 8 letters and digits, when there is an id.
std::string computer_file_name(std::string_view host, std::string_view id);

// A class folder's files: each computer's record file and history.
struct class_files {
    std::string folder; // as the user named it
    std::vector<std::string> record_files;
    std::vector<std::string> histories;
};

struct own_files {
    std::string records; // DIR/NAME.dat
    std::string history; // DIR/NAME.csv
};

// This computer's files in the folder.
own_files own_files_of(const std::string& folder);

// Every computer's files in the folder, each kind in the order of their
// names. Returns false, with why in `why`, when the folder can't be read.
bool list_class_folder(const std::string& folder, class_files& files, std::string& why);

// Why this computer may not use the folder (a link where others may
// write, or no folder at all); empty when it may.
std::string class_folder_refusal(const std::string& folder);
