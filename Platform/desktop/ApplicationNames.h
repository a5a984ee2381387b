#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// The names under which the desktop shows the installed applications: the Name of each desktop
// entry in the applications folders, localised for the messages locale. A file name such as
// "org.gnome.Calculator.desktop" means little to a user; "Calculator" (or "Rechner") does.
// Entries elsewhere, such as a launcher saved into the Downloads folder, keep their file names: a
// name of the file's own choosing would let it pass for something it is not.
//
// Thread-safe. Each entry is read on first use and again once its file has changed.
class ApplicationNames {
public:
    // `folders`: the applications folders; `locale` as DesktopEntry::messagesLocale gives it.
    ApplicationNames(std::vector<std::string> folders, QString locale);

    // The folders of the XDG data folders and the messages locale of the process.
    static std::shared_ptr<ApplicationNames> makeForSystem();

    // Whether `path` is a desktop entry file inside one of the applications folders.
    bool isApplicationEntry(std::string_view path) const;
    // The name the desktop shows for the application whose entry is `path`; none for any other
    // path, for an entry that cannot be read or is no application, and for one without a name.
    std::optional<QString> nameOf(std::string_view path);

    const std::vector<std::string>& folders() const { return folders_; }

private:
    struct Known {
        // The entry file's change time when it was read, in nanoseconds.
        long long changed = 0;
        std::optional<QString> name;
    };

    std::vector<std::string> folders_;
    QString locale_;
    std::mutex mutex_;
    std::unordered_map<std::string, Known> known_;
};

// The current names, from the service registry (those of the system when none is set).
std::shared_ptr<ApplicationNames> applicationNames();

} // namespace platform
