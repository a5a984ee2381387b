#pragma once

namespace trawler {

// The commands that search by themselves: a remembered folder, the installed applications and
// the metadata content, metadata and author searches.
struct SourceCommands {
    SourceCommands() = delete;

    // Plugs their parsers and creators into the query language; call once at start-up, before
    // the first query is parsed.
    static void registerWithLanguage();
};

} // namespace trawler
