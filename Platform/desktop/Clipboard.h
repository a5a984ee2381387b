#pragma once

#include <QMimeData>
#include <memory>
#include <string>
#include <vector>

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

// Files as a copy puts them on the clipboard: `text` for text fields, and the files for a paste
// in a file manager: text/uri-list (one file URI per line, each ended by CR LF), GNOME's
// x-special/gnome-copied-files ("copy", then one URI per line) and KDE's
// application/x-kde-cutselection ("0": copied, not cut). The URIs keep a name's bytes, UTF-8 or
// not. No paths: the text alone.
std::unique_ptr<QMimeData> copiedFiles(const std::vector<std::string>& paths, const QString& text);

// The current implementation, from the service registry (the system one when none is set).
std::shared_ptr<Clipboard> clipboard();

} // namespace platform
