#pragma once

#include "Platform/dispatch/Clock.h"
#include "Platform/dispatch/MainQueue.h"

#include <memory>

namespace platform {

class UserDefaults;
class VolumeLayout;
class FileSystemInfo;
class MetadataBackend;
class DesktopServices;
class FileIcons;
class FileManagerWindows;
class TerminalLauncher;
class SharingServices;
class FileViewer;
class Trash;
class Clipboard;
class ApplicationNames;

// What shared instances reach of the outside world. Production code reads it through
// `services()`; tests put fakes in place with `ScopedServices`.
struct Services {
    std::shared_ptr<Clock> clock {};
    std::shared_ptr<MainQueue> mainQueue {};
    std::shared_ptr<UserDefaults> defaults {};
    // Empty: the Linux implementations (Platform/fs).
    std::shared_ptr<const VolumeLayout> volumeLayout {};
    std::shared_ptr<FileSystemInfo> fileSystemInfo {};
    // Empty: the default metadata backend (Platform/metadata/DefaultMetadataBackend.h).
    std::shared_ptr<MetadataBackend> metadataBackend {};
    // Empty: the desktop's own (Platform/desktop).
    std::shared_ptr<DesktopServices> desktopServices {};
    std::shared_ptr<FileIcons> fileIcons {};
    std::shared_ptr<FileManagerWindows> fileManagerWindows {};
    std::shared_ptr<TerminalLauncher> terminalLauncher {};
    std::shared_ptr<SharingServices> sharingServices {};
    std::shared_ptr<FileViewer> fileViewer {};
    std::shared_ptr<Trash> trash {};
    std::shared_ptr<Clipboard> clipboard {};
    // Empty: the installed applications of the XDG data folders.
    std::shared_ptr<ApplicationNames> applicationNames {};
};

// The process-wide registry; made with the real implementations on first use.
Services& services();

// Replaces the given (non-null) members of the registry for its lifetime.
class ScopedServices {
public:
    explicit ScopedServices(Services replacement);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services saved_;
};

} // namespace platform
