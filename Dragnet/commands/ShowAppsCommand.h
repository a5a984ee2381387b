#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <QString>
#include <any>
#include <memory>
#include <optional>
#include <vector>

namespace trawler {

enum class ShowAppsCommandType { apps, games };

// Asks for the installed applications or games; they come from the shared show-applications
// source, so the word-based engines do not run.
class ShowAppsCommand final : public CommandImplementation {
public:
    ShowAppsCommand() = default;
    explicit ShowAppsCommand(std::optional<ShowAppsCommandType> type)
        : type(type)
    {
    }

    QString commandExample() const override { return QStringLiteral("show apps"); }
    bool commandImpApply(const SearchResult&) const override { return true; }
    bool commandStopsWordBasedSearches() const override { return true; }

    // Absent lists nothing; the creator always sets it.
    std::optional<ShowAppsCommandType> type;
};

struct ShowAppsCommandCreator {
    ShowAppsCommandCreator() = delete;

    static constexpr const char* ListApps = "listApps";
    static constexpr const char* ListGames = "listGames";

    // "listApps" gives the applications, "listGames" the games, any other key nothing; the
    // values are not used.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);

    // Plugs the creator into the query language under both keys.
    static void registerWithLanguage();
};

} // namespace trawler
