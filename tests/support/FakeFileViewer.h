/*
 * Appends the path list of each call to one of two public vectors, one per kind of request, so a
 * test can check how many calls came, in which order and with which paths.
 */
#pragma once

#include "Platform/desktop/FileViewer.h"

#include <string>
#include <vector>

namespace testsupport {

// Records each request with its paths; shows nothing.
class FakeFileViewer final : public platform::FileViewer {
public:
    std::vector<std::vector<std::string>> shownItems;
    std::vector<std::vector<std::string>> propertiesShown;

    void showItems(const std::vector<std::string>& paths) override { shownItems.push_back(paths); }
    void showItemProperties(const std::vector<std::string>& paths) override
    {
        propertiesShown.push_back(paths);
    }
};

} // namespace testsupport
