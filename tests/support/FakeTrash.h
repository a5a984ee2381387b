#pragma once

#include "Platform/desktop/Trash.h"

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Records the paths asked for; moves nothing. A path given a failure answers with it.
class FakeTrash final : public platform::Trash {
public:
    std::vector<std::string> asked;
    std::map<std::string, platform::Error> failures;

    std::optional<platform::Error> moveToTrash(const std::string& path) override
    {
        asked.push_back(path);
        if (const auto found = failures.find(path); found != failures.end())
            return found->second;
        return std::nullopt;
    }
};

} // namespace testsupport
