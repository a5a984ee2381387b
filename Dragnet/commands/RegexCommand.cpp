#include "Dragnet/commands/RegexCommand.h"

#include "Dragnet/store/SearchResult.h"

#include <string_view>

namespace trawler {

QRegularExpression RegexCommand::compile(const QString& pattern)
{
    // The limit is a start-of-pattern setting. Of several settings the last one counts, so it
    // goes after those the pattern starts with: a pattern that names a larger limit itself does
    // not get it.
    static const QRegularExpression leadingSettings(
        QStringLiteral("^(?:\\(\\*[A-Z_]+(?:=[0-9]+)?\\))*"));
    const qsizetype settingsEnd = leadingSettings.match(pattern).capturedEnd();
    const QString limited = pattern.left(settingsEnd)
        + QStringLiteral("(*LIMIT_MATCH=%1)").arg(MatchLimit) + pattern.mid(settingsEnd);
    QRegularExpression compiled(limited, QRegularExpression::CaseInsensitiveOption);
    if (compiled.isValid())
        compiled.optimize();
    return compiled;
}

RegexCommand::RegexCommand(QString pattern)
    : regex(std::move(pattern))
    , matcher(compile(regex))
{
}

bool RegexCommand::commandImpApply(const SearchResult& to) const
{
    if (!matcher.isValid())
        return false;
    std::string_view name(to.path);
    while (name.size() > 1 && name.back() == '/')
        name.remove_suffix(1);
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos && name.size() > 1)
        name.remove_prefix(slash + 1);
    // A match that fails for exceeding the limit reports no match.
    return matcher.match(QString::fromUtf8(name.data(), qsizetype(name.size()))).hasMatch();
}

std::shared_ptr<CommandImplementation> RegexCommandCreator::create(
    const QString& /*command*/, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    const SentenceComponent* word = std::any_cast<SentenceComponent>(&args.front());
    if (!word)
        return nullptr;
    auto command = std::make_shared<RegexCommand>(word->textOriginalCase);
    if (!command->matcher.isValid())
        return nullptr;
    return command;
}

std::optional<VariableParserResult> RegexCommandCreator::regexVariable(
    std::span<const SentenceComponent> words)
{
    if (words.empty() || !RegexCommand::compile(words.front().textOriginalCase).isValid())
        return std::nullopt;
    return VariableParserResult { words.front(), 1 };
}

} // namespace trawler
