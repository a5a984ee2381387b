/*
 * Forwards one registration call to five creators in turn and keeps no state of its own; a further
 * command of this group needs its own call in the list.
 */
#include "Dragnet/commands/SourceCommands.h"

#include "Dragnet/commands/KnownDirectoriesCommand.h"
#include "Dragnet/commands/ShowAppsCommand.h"
#include "Dragnet/commands/SpotlightCommandSearch.h"

namespace trawler {

void SourceCommands::registerWithLanguage()
{
    KnownDirectoriesCreator::registerWithLanguage();
    ShowAppsCommandCreator::registerWithLanguage();
    SpotlightContentSearchCommandCreator::registerWithLanguage();
    SpotlightMetadataSearchCommandCreator::registerWithLanguage();
    SpotlightAuthorSearchCommandCreator::registerWithLanguage();
}

} // namespace trawler
