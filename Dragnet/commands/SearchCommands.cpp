/*
 * Binds the query language's words and keys to the functions that parse and build the search
 * commands. Two local tables pair names with functions, one for variable parsers and one for
 * command creators, and a loop hands each pair to CommandRegistry. The date creators go in as one
 * table, and the source commands register themselves.
 */
#include "Dragnet/commands/SearchCommands.h"

#include "Dragnet/commands/DateCommandCreator.h"
#include "Dragnet/commands/DateCommandWhat.h"
#include "Dragnet/commands/DateCommandWhen.h"
#include "Dragnet/commands/ExtensionCommand.h"
#include "Dragnet/commands/FileOrFolderCommand.h"
#include "Dragnet/commands/InsideCommand.h"
#include "Dragnet/commands/LabelCommand.h"
#include "Dragnet/commands/RegexCommand.h"
#include "Dragnet/commands/SizeCommand.h"
#include "Dragnet/commands/SourceCommands.h"
#include "Dragnet/commands/UTICommand.h"
#include "Dragnet/language/CommandRegistry.h"

#include <QString>

namespace trawler {

void registerSearchCommands()
{
    // The keys are plain text that the compiler cannot check against the templates; the blank in
    // "~file size" is part of its key.
    const std::pair<const char*, VariableParserFunction> parsers[] = {
        { "~uti", &UTICommandCreator::utiVariable },
        { "~month", &DateCommandWhen::monthVariable },
        { "~year", &DateCommandWhen::yearVariable },
        { "~day", &DateCommandWhen::dayVariable },
        { "~timeUnit", &DateCommandWhen::timeUnitVariable },
        { "~formattedDate", &DateCommandWhen::formattedDateVariable },
        { "~fixedNamedTimeRange", &DateCommandWhen::fixedNamedTimeRangeVariable },
        { "~file size", &SizeCommandCreator::fileSize },
        { "~extension", &ExtensionCommandCreator::extensionVariable },
        { "~dateType", &DateCommandWhat::dateWhatVariable },
        { "~regexVariable", &RegexCommandCreator::regexVariable },
    };
    for (const auto& [key, parser] : parsers)
        CommandRegistry::provideVariableParser(QString::fromLatin1(key), parser);

    // Several keys may share a creator, which gets the key as its first argument. "isFile" and
    // "isFolder" both reach FileOrFolderCommandCreator::create, which compares the key and returns
    // null for one it does not know, so a new row alone does not add a command there.
    const std::pair<const char*, CommandCreatorFunction> creators[] = {
        { "filesBiggerThan", &SizeCommandCreator::create },
        { "filesSmallerThan", &SizeCommandCreator::create },
        { "filesEqualTo", &SizeCommandCreator::create },
        { "filesExactlyEqualTo", &SizeCommandCreator::create },
        { InsideCommandCreator::CommandName, &InsideCommandCreator::create },
        { LabelCommandCreator::CommandName, &LabelCommandCreator::create },
        { UTICommandCreator::CommandName, &UTICommandCreator::create },
        { ExtensionCommandCreator::CommandName, &ExtensionCommandCreator::create },
        { FileOrFolderCommandCreator::IsFileCommandName, &FileOrFolderCommandCreator::create },
        { FileOrFolderCommandCreator::IsFolderCommandName, &FileOrFolderCommandCreator::create },
        { RegexCommandCreator::CommandName, &RegexCommandCreator::create },
    };
    // fromLatin1 copies the characters, so the registered key does not depend on this local table.
    for (const auto& [key, creator] : creators)
        CommandRegistry::provideCommandCreator(QString::fromLatin1(key), creator);

    // One pointer covers the date commands, which is why none of their keys stand in the table
    // above.
    CommandRegistry::provideDateCreators(&DateCommandCreator::allCreators);

    SourceCommands::registerWithLanguage();
}

} // namespace trawler
