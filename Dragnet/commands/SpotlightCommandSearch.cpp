/*
 * Defines the creator template shared by the three metadata commands: create() builds the command
 * type it is instantiated for, and registerWithLanguage() files it under that type's own name.
 */
#include "Dragnet/commands/SpotlightCommandSearch.h"

#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/SentenceComponent.h"

namespace trawler {

template <class Command>
std::shared_ptr<CommandImplementation> SpotlightCommandCreator<Command>::create(
    const QString&, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    const auto* word = std::any_cast<SentenceComponent>(&args.front());
    if (!word)
        return nullptr;
    return std::make_shared<Command>(word->textLowered);
}

template <class Command> void SpotlightCommandCreator<Command>::registerWithLanguage()
{
    CommandRegistry::provideCommandCreator(
        QLatin1String(CommandName), &SpotlightCommandCreator<Command>::create);
}

// The member definitions are visible only here and the header declares these instantiations
// extern, so a further command type needs a line in both places to link.
template struct SpotlightCommandCreator<SpotlightContentSearch>;
template struct SpotlightCommandCreator<SpotlightMetadataSearch>;
template struct SpotlightCommandCreator<SpotlightAuthorSearch>;

} // namespace trawler
