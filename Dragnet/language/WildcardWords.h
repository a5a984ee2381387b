#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <QStringList>
#include <string_view>

namespace trawler {

// Makes words written with a trailing asterisk stick to the start of the name, and words with a
// leading asterisk to its end. Made by the parsed query from its asterisk words.
class WildcardWords final : public CommandImplementation {
public:
    // The words as written, asterisks included.
    explicit WildcardWords(const QStringList& writtenWords);

    QStringList words;
    // The words that ended with "*", without that asterisk, lower-cased.
    QStringList startWithWords;
    // The words that began with "*", without that asterisk, lower-cased.
    QStringList endsWithWords;

    QString commandExample() const override { return {}; }
    bool commandImpApply(const SearchResult& to) const override;
    bool commandReadsSizesOrDates() const override { return false; }
    bool commandIsOnlyAFilter() const override { return true; }

    // The test on a full path's lower-cased last component.
    bool passes(std::string_view path) const;
};

} // namespace trawler
