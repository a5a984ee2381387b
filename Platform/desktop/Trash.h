#pragma once

#include "Platform/foundation/Error.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

// The user's Trash. Called on the GUI thread; a move is a rename, so it returns at once.
class Trash {
public:
    virtual ~Trash() = default;

    // Moves the item at `path` (its bytes as the file system gave them) into the Trash. Nothing
    // when it is there; otherwise why the item stayed where it was.
    virtual std::optional<Error> moveToTrash(const std::string& path) = 0;
};

// The freedesktop Trash of the user's data folder (or of the item's own disk), through
// QFile::moveToTrash. The data folder is made first: without it Qt would write the Trash into
// the current folder and still report success. Names that are not UTF-8, which Qt cannot name,
// go into the home Trash by their bytes.
class FreedesktopTrash final : public Trash {
public:
    std::optional<Error> moveToTrash(const std::string& path) override;

    // The domain of the errors given.
    static constexpr const char* errorDomain = "Trash";

private:
    std::optional<Error> moveBytesToHomeTrash(const std::string& path);
};

// The current implementation, from the service registry (the freedesktop one when none is set).
std::shared_ptr<Trash> trash();

} // namespace platform
