/*
 * Turns a word argument into a metadata search command and registers the creator that does so. The
 * command keeps the word's lower-cased text and shows it again in its example.
 */
#include "Dragnet/commands/SpotlightMetadataSearch.h"

#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/SentenceComponent.h"

namespace trawler {

QString SpotlightMetadataSearch::commandExample() const
{
    // With `content` "paris" the example reads: metadata "**paris**".
    return QStringLiteral("metadata \"**") + content + QStringLiteral("**\"");
}

std::shared_ptr<CommandImplementation> SpotlightMetadataSearchCommandCreator::create(
    const QString&, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    // A held value that is not exactly a `SentenceComponent`, even a plain `QString`, gives null
    // here and makes no command.
    const auto* word = std::any_cast<SentenceComponent>(&args.front());
    if (!word)
        return nullptr;
    return std::make_shared<SpotlightMetadataSearch>(word->textLowered);
}

void SpotlightMetadataSearchCommandCreator::registerWithLanguage()
{
    CommandRegistry::provideCommandCreator(
        QLatin1String(CommandName), &SpotlightMetadataSearchCommandCreator::create);
}

} // namespace trawler
