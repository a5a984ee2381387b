/*
 * Builds the command for a content phrase and registers its creator under `CommandName`. The
 * phrase comes from the first argument's lower-cased text, and an unusable argument list yields no
 * command.
 */
#include "Dragnet/commands/SpotlightContentSearch.h"

#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/SentenceComponent.h"

namespace trawler {

QString SpotlightContentSearch::commandExample() const
{
    return QStringLiteral("content \"**") + contentString + QStringLiteral("**\"");
}

std::shared_ptr<CommandImplementation> SpotlightContentSearchCommandCreator::create(
    const QString&, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    // The pointer form of `any_cast` gives null for a value of another type instead of throwing,
    // so a mismatch ends as "no command".
    const auto* word = std::any_cast<SentenceComponent>(&args.front());
    if (!word)
        return nullptr;
    return std::make_shared<SpotlightContentSearch>(word->textLowered);
}

void SpotlightContentSearchCommandCreator::registerWithLanguage()
{
    CommandRegistry::provideCommandCreator(
        QLatin1String(CommandName), &SpotlightContentSearchCommandCreator::create);
}

} // namespace trawler
