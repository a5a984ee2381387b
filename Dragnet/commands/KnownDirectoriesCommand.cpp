/*
 * Turns a remembered folder's name in a query into a command that holds its path. The variable
 * parser looks the word up and wraps the path in a std::any; the creator unwraps it from its first
 * argument and lets the key decide whether the command is shallow.
 */
#include "Dragnet/commands/KnownDirectoriesCommand.h"

#include "Dragnet/core/RememberedFolders.h"
#include "Dragnet/language/CommandRegistry.h"

namespace trawler {

std::shared_ptr<CommandImplementation> KnownDirectoriesCreator::create(
    const QString& command, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    const QString* directory = std::any_cast<QString>(&args.front());
    if (!directory)
        return nullptr;
    if (command == QLatin1String(CommandName))
        return std::make_shared<KnownDirectoriesCommand>(*directory, false);
    if (command == QLatin1String(RememberedShallow))
        return std::make_shared<KnownDirectoriesCommand>(*directory, true);
    return nullptr;
}

std::optional<VariableParserResult> KnownDirectoriesCreator::rememberedFolderNameVariable(
    std::span<const SentenceComponent> words)
{
    if (words.empty())
        return std::nullopt;
    std::optional<QString> path = RememberedFolders::pathNamed(words.front().textLowered);
    if (!path)
        return std::nullopt;
    // The value must stay a QString: create() casts to exactly that type, and any other string
    // type would make no command.
    return VariableParserResult { std::any(std::move(*path)), 1 };
}

void KnownDirectoriesCreator::registerWithLanguage()
{
    CommandRegistry::provideVariableParser(
        QLatin1String(VariableName), &KnownDirectoriesCreator::rememberedFolderNameVariable);
    CommandRegistry::provideCommandCreator(
        QLatin1String(CommandName), &KnownDirectoriesCreator::create);
    // Both keys share one creator, which tells them apart by the key it is handed, so a further
    // key needs a branch there as well.
    CommandRegistry::provideCommandCreator(
        QLatin1String(RememberedShallow), &KnownDirectoriesCreator::create);
}

} // namespace trawler
