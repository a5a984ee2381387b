/*
 * Builds the author command from the first parsed value and registers its creator under the
 * command name. The argument must hold exactly a SentenceComponent: the pointer form of any_cast
 * gives null for another type, so create() returns null instead of throwing.
 */
#include "Dragnet/commands/SpotlightAuthorSearch.h"

#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/SentenceComponent.h"

namespace trawler {

QString SpotlightAuthorSearch::commandExample() const
{
    return QStringLiteral("author \"**") + content + QStringLiteral("**\"");
}

std::shared_ptr<CommandImplementation> SpotlightAuthorSearchCommandCreator::create(
    const QString&, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    const auto* word = std::any_cast<SentenceComponent>(&args.front());
    if (!word)
        return nullptr;
    return std::make_shared<SpotlightAuthorSearch>(word->textLowered);
}

void SpotlightAuthorSearchCommandCreator::registerWithLanguage()
{
    CommandRegistry::provideCommandCreator(
        QLatin1String(CommandName), &SpotlightAuthorSearchCommandCreator::create);
}

} // namespace trawler
