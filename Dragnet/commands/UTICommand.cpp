/*
 * Decides whether a search result is of a wanted kind by passing its path extension, its path and
 * the kind word to the file-kind service. `utiVariable` takes the kind word from the front of a
 * sentence, and `create` makes a command from such a word.
 */
#include "Dragnet/commands/UTICommand.h"

#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/core/UTIAssistant.h"
#include "Dragnet/store/SearchResult.h"

namespace trawler {

UTICommand::UTICommand(QString wanted, UTIAssistant* assistant)
    : wantedUTI(std::move(wanted))
    , assistant(assistant ? assistant : &UTIAssistant::shared())
{
}

bool UTICommand::commandImpApply(const SearchResult& to) const
{
    const std::string_view extension = pathExtension(to.path);
    const std::string& path = to.path;
    // The extension is a view into `to.path` and the lambda holds that path by reference, so
    // neither may be used once `to` is gone. The path is converted to a `QString` only if the
    // lambda is called.
    return assistant->utiInformationIncludesWord(
        QString::fromUtf8(extension.data(), qsizetype(extension.size())),
        [&path]() -> std::optional<QString> {
            return QString::fromUtf8(path.data(), qsizetype(path.size()));
        },
        wantedUTI);
}

std::shared_ptr<CommandImplementation> UTICommandCreator::create(
    const QString& /*command*/, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    const QString* kind = std::any_cast<QString>(&args.front());
    if (!kind)
        return nullptr;
    return std::make_shared<UTICommand>(*kind);
}

std::optional<VariableParserResult> UTICommandCreator::utiVariable(
    std::span<const SentenceComponent> words)
{
    if (words.empty())
        return std::nullopt;
    const QString& word = words.front().textLowered;
    if (word == QLatin1String("folder") || word == QLatin1String("content"))
        return std::nullopt;
    return VariableParserResult { word, 1 };
}

} // namespace trawler
