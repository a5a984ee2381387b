#pragma once

#include <QMimeData>
#include <memory>

namespace platform {

// The desktop's clipboard (GUI thread).
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Replaces everything the clipboard holds by `data`.
    virtual void setMimeData(std::unique_ptr<QMimeData> data) = 0;
};

// The clipboard of the running Qt GUI application; without one nothing happens.
class SystemClipboard final : public Clipboard {
public:
    void setMimeData(std::unique_ptr<QMimeData> data) override;
};

// The current implementation, from the service registry (the system one when none is set).
std::shared_ptr<Clipboard> clipboard();

} // namespace platform
