#pragma once

#include "Dragnet/results/QueryWindowContentControllerInterface.h"

#include <QObject>
#include <QStringList>

namespace testsupport {

// A query window's content controller that only counts what the result views ask of it.
class RecordingContentController : public QObject,
                                   public trawler::QueryWindowContentControllerInterface {
    Q_OBJECT
    Q_INTERFACES(trawler::QueryWindowContentControllerInterface)
public:
    // Every search asked for; those asked for after a pause in typing are also counted apart.
    int searches = 0;
    int searchesAfterTyping = 0;
    int quickLooks = 0;
    int doubleClicks = 0;
    int selectionChanges = 0;
    QStringList searchTexts;
    std::vector<std::shared_ptr<trawler::UINode>> relevant;

    void performSearch() override { ++searches; }
    void performSearchAfterTyping() override
    {
        ++searches;
        ++searchesAfterTyping;
    }
    void showQuickLookPanel() override { ++quickLooks; }
    void resultsDoubleClick() override { ++doubleClicks; }
    void selectionDidChange() override { ++selectionChanges; }
    void changeCurrentSearchTextAndSearch(const QString& text) override
    {
        searchTexts.append(text);
    }
    std::vector<std::shared_ptr<trawler::UINode>> relevantItems() const override
    {
        return relevant;
    }
};

} // namespace testsupport
