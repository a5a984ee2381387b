#pragma once

// The query the keystroke benchmarks type, and the commands it needs.

#include "Dragnet/language/CommandImplementation.h"
#include "Dragnet/language/CommandRegistry.h"

#include <QString>
#include <any>
#include <memory>
#include <vector>

namespace keystrokequery {

// 60 characters, two commands in the command area.
inline const QString typed
    = QStringLiteral("quarterly reports drafts -old *.pdf: inside projects tag red");

// The folder and tag creators come with the search commands, which this library cannot link;
// stand-ins make the two commands so that the recogniser does its full work.
class StandIn final : public trawler::CommandImplementation {
public:
    QString commandExample() const override { return {}; }
    bool commandImpApply(const trawler::SearchResult&) const override { return true; }
};

inline void plugInStandIns()
{
    for (const char* key : { "inside", "label" }) {
        trawler::CommandRegistry::provideCommandCreator(
            key, [](const QString&, const std::vector<std::any>&) {
                return std::make_shared<StandIn>();
            });
    }
}

} // namespace keystrokequery
