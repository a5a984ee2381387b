#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <QRegularExpression>
#include <cstdint>
#include <span>

namespace trawler {

// Keeps the items whose name (not the folders above it) matches a regular expression the user
// typed, anywhere in the name and in any letter case. The pattern is compiled once. Matching
// is bounded: a name on which the pattern backtracks past the limit counts as no match, so a
// typed expression cannot stall a search.
class RegexCommand final : public CommandImplementation {
public:
    // The work one name may cost, in the regular-expression engine's match steps.
    static constexpr int MatchLimit = 100000;

    // The pattern as the user typed it; `matcher` stays invalid (and matches nothing) when it
    // does not compile.
    explicit RegexCommand(QString regex);

    const QString regex;
    const QRegularExpression matcher;

    QString commandExample() const override
    {
        return QStringLiteral("regex **") + regex + QStringLiteral("**");
    }
    bool commandImpApply(const SearchResult& to) const override;
    bool commandReadsSizesOrDates() const override { return false; }

    // The pattern compiled case-insensitively, with the match limit. The last few patterns are
    // kept compiled, so a text is compiled once however often the query is parsed again.
    static QRegularExpression compile(const QString& pattern);
    // How many patterns were compiled so far in this process.
    static std::uint64_t compilationCount();
};

struct RegexCommandCreator {
    RegexCommandCreator() = delete;

    static constexpr const char* CommandName = "regex";

    // The first value is the pattern word (a `SentenceComponent`, used as typed); a value of
    // another type or a pattern that does not compile makes nothing.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);

    // "~regexVariable": a first word that compiles as a pattern: the word itself, taking it.
    static std::optional<VariableParserResult> regexVariable(
        std::span<const SentenceComponent> words);
};

} // namespace trawler
