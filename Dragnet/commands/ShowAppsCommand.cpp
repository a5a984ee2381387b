/*
 * Turns the keys "listApps" and "listGames" into a typed command and registers one creator
 * function under both, so the key that create receives is what tells applications from games, and
 * an unknown key gives null.
 */
#include "Dragnet/commands/ShowAppsCommand.h"

#include "Dragnet/language/CommandRegistry.h"

namespace trawler {

std::shared_ptr<CommandImplementation> ShowAppsCommandCreator::create(
    const QString& command, const std::vector<std::any>&)
{
    if (command == QLatin1String(ListApps))
        return std::make_shared<ShowAppsCommand>(ShowAppsCommandType::apps);
    if (command == QLatin1String(ListGames))
        return std::make_shared<ShowAppsCommand>(ShowAppsCommandType::games);
    return nullptr;
}

void ShowAppsCommandCreator::registerWithLanguage()
{
    CommandRegistry::provideCommandCreator(
        QLatin1String(ListApps), &ShowAppsCommandCreator::create);
    CommandRegistry::provideCommandCreator(
        QLatin1String(ListGames), &ShowAppsCommandCreator::create);
}

} // namespace trawler
