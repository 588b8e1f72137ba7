#pragma once

#include <string>
#include <utility>

// What went wrong, in words for the message that tells the user ("not a
// regular file"), or nothing: the one way the program hands a failure to
// the caller that reports it, on its own or in a result with more in it.
class failure {
public:
    failure() = default;
    explicit failure(std::string why) : why_(std::move(why)) {}

    // True when something failed.
    explicit operator bool() const { return !why_.empty(); }
    const std::string& why() const { return why_; }

private:
    std::string why_;
};
