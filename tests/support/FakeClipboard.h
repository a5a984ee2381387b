#pragma once

#include "Platform/desktop/Clipboard.h"

#include <memory>

namespace testsupport {

// Keeps what was put on the clipboard last, and counts the writes.
class FakeClipboard final : public platform::Clipboard {
public:
    std::unique_ptr<QMimeData> contents;
    int writes = 0;

    void setMimeData(std::unique_ptr<QMimeData> data) override
    {
        contents = std::move(data);
        ++writes;
    }
};

} // namespace testsupport
