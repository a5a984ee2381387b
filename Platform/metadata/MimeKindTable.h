#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the walkers need of the shared MIME database to decide a file's kind without asking it:
// the magic rules of its binary cache, read once and never changed, and the glob patterns that a
// name without a dot can meet. Its answers are those the database gives (it reads the same cache
// the same way); where it cannot be sure of that (no cache, or the database spread over several
// folders) it says so and the caller asks the database. Safe to share between threads.
class MimeKindTable {
public:
    // Reads the database's folders as the desktop's data folders list them.
    static std::shared_ptr<const MimeKindTable> load();
    // The table last read, read again when one of the database's files changed since.
    static std::shared_ptr<const MimeKindTable> current();
    // Reads the given database folders (most important first), for tests.
    static std::shared_ptr<const MimeKindTable> load(const std::vector<std::string>& mimeFolders);

    // The type name the first bytes of a file give: its magic, else text or binary by the
    // bytes; nothing when the table has no magic of its own to answer with.
    std::optional<std::string_view> typeForData(std::string_view head) const;
    bool hasMagic() const { return hasMagic_; }

    // Whether some glob pattern may match `name`, a name with no "." in it; false only when the
    // database surely has no pattern for it. Always true when the globs could not be read.
    bool nameMayHaveGlob(std::string_view name) const;

private:
    struct Matchlet {
        std::uint32_t rangeStart = 0;
        std::uint32_t rangeLength = 1;
        std::string value;
        std::string mask; // empty: none
        std::vector<Matchlet> children;
    };
    struct Match {
        std::string type;
        std::vector<Matchlet> matchlets;
    };

    bool readCache(const std::string& path);
    bool readGlobs(const std::string& path);
    static bool matches(const std::vector<Matchlet>& matchlets, std::string_view data);
    static bool matchesAt(const Matchlet& matchlet, std::string_view data);

    bool hasMagic_ = false;
    std::vector<Match> magic_; // in the cache's order: the first match wins
    bool hasGlobs_ = false;
    // Patterns that need no "." in the name: exact names (lower case), and the others.
    std::vector<std::string> dotlessLiterals_;
    std::vector<std::string> dotlessPatterns_;
};

} // namespace platform
