#pragma once

#include <string>

namespace platform {

// A failure value: the domain that raised it, its code and a readable description.
struct Error {
    std::string domain;
    int code = 0;
    std::string description;

    bool operator==(const Error&) const = default;
};

} // namespace platform
