#pragma once

#include <QString>

#include <functional>

class QPixmap;

namespace trawler {
class QueryWindowController;
}

// The states of the query input: typing with coloured command words and the grey completion, a
// word that makes no command turned red, the condition menu open, a condition added, and the
// examples fading in (in a window of their own, as they show only before the first search).
void queryInputShots(trawler::QueryWindowController* window, const QString& suffix,
    const std::function<void(const QPixmap&, const QString&)>& save);
