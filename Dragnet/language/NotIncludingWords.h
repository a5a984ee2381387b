#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <QStringList>
#include <string_view>

namespace trawler {

// Drops the items whose name holds a word the user wrote with a leading minus. Made by the parsed
// query from its minus words, never from a template.
class NotIncludingWords final : public CommandImplementation {
public:
    // The words as written; one leading "-" is removed from each. A bare "-" excludes nothing.
    explicit NotIncludingWords(const QStringList& writtenWords);

    // The excluded words, without their minus signs.
    QStringList words;

    QString commandExample() const override { return {}; }
    bool commandImpApply(const SearchResult& to) const override;
    bool commandReadsSizesOrDates() const override { return false; }
    bool commandIsOnlyAFilter() const override { return true; }

    // The test on a full path: false when the lower-cased last component holds one of the words.
    bool passes(std::string_view path) const;
};

} // namespace trawler
