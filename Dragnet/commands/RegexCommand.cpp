#include "Dragnet/commands/RegexCommand.h"

#include "Dragnet/store/SearchResult.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace trawler {

namespace {

    std::atomic<std::uint64_t> compilations { 0 };

    // The patterns compiled last, most recent first. The query is parsed again on every
    // keystroke, each time asking for its pattern word more than once, and a long pattern can
    // take the engine most of a second to compile.
    class RecentPatterns {
    public:
        QRegularExpression compiled(
            const QString& pattern, QRegularExpression (*compile)(const QString&))
        {
            {
                std::lock_guard guard(lock);
                const auto found = std::find_if(recent.begin(), recent.end(),
                    [&](const auto& entry) { return entry.first == pattern; });
                if (found != recent.end()) {
                    std::rotate(recent.begin(), found, std::next(found));
                    return recent.front().second;
                }
            }
            // Compiled outside the lock: another thread's parse does not wait for this one.
            QRegularExpression made = compile(pattern);
            std::lock_guard guard(lock);
            recent.emplace(recent.begin(), pattern, made);
            if (recent.size() > capacity)
                recent.pop_back();
            return made;
        }

    private:
        static constexpr std::size_t capacity = 8;
        std::mutex lock;
        std::vector<std::pair<QString, QRegularExpression>> recent;
    };

    QRegularExpression compileWithLimit(const QString& pattern)
    {
        ++compilations;
        // The limit is a start-of-pattern setting. Of several settings the last one counts, so
        // it goes after those the pattern starts with: a pattern that names a larger limit
        // itself does not get it.
        static const QRegularExpression leadingSettings(
            QStringLiteral("^(?:\\(\\*[A-Z_]+(?:=[0-9]+)?\\))*"));
        const qsizetype settingsEnd = leadingSettings.match(pattern).capturedEnd();
        const QString limited = pattern.left(settingsEnd)
            + QStringLiteral("(*LIMIT_MATCH=%1)").arg(RegexCommand::MatchLimit)
            + pattern.mid(settingsEnd);
        QRegularExpression compiled(limited, QRegularExpression::CaseInsensitiveOption);
        if (compiled.isValid())
            compiled.optimize();
        return compiled;
    }

} // namespace

std::uint64_t RegexCommand::compilationCount() { return compilations; }

QRegularExpression RegexCommand::compile(const QString& pattern)
{
    static RecentPatterns recent;
    return recent.compiled(pattern, &compileWithLimit);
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
