#pragma once

// A configurable query command and a scoped stand-in for the shared recogniser, for tests of the
// query language and of everything that takes parsed queries. Header-only: include it only from
// tests that link trawler_language (or a library above it).

#include "Dragnet/language/CommandImplementation.h"
#include "Dragnet/language/LangaugeParse.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/TemplateResource.h"
#include "Dragnet/store/SearchResult.h"

#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

class FakeCommand final : public trawler::CommandImplementation {
public:
    QString key;
    std::vector<std::any> args;
    QString example;
    QString description;
    QStringList extraSearchStrings;
    bool stopsWordBasedSearches = false;
    bool onlyAFilter = false;
    std::function<bool(const trawler::SearchResult&)> apply;
    std::function<void(trawler::QuerySearchArguments&)> hints;

    QString debugDescription() const override { return description; }
    QString commandExample() const override { return example; }
    bool commandImpApply(const trawler::SearchResult& to) const override
    {
        return apply ? apply(to) : true;
    }
    QStringList commandImpExtraSearchStrings() const override { return extraSearchStrings; }
    void commandImpQuerySearchArguments(trawler::QuerySearchArguments& to) const override
    {
        if (hints)
            hints(to);
    }
    bool commandStopsWordBasedSearches() const override { return stopsWordBasedSearches; }
    bool commandIsOnlyAFilter() const override { return onlyAFilter; }
};

// A creator that makes a FakeCommand for its key and values, set up by `configure`.
inline trawler::CommandCreatorFunction fakeCreator(
    std::function<void(FakeCommand&)> configure = nullptr)
{
    return [configure](const QString& command, const std::vector<std::any>& args) {
        auto made = std::make_shared<FakeCommand>();
        made->key = command;
        made->args = args;
        if (configure)
            configure(*made);
        return made;
    };
}

// Every query parsed while this lives uses a recogniser of the given template text and tables.
class ScopedLanguage {
public:
    ScopedLanguage(const QString& templateText, trawler::VariableParserTable parsers,
        trawler::CommandCreatorTable creators)
    {
        trawler::QueryContainer::overrideLanguageForTesting(
            std::make_shared<const trawler::LangaugeParse>(
                trawler::TemplateResource::templatesFromText(templateText), std::move(parsers),
                std::move(creators)));
    }
    ~ScopedLanguage() { trawler::QueryContainer::overrideLanguageForTesting(nullptr); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;
};

} // namespace testsupport
