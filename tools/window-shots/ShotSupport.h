#pragma once

#include <QString>

#include <functional>

class QPixmap;
class QWidget;

namespace trawler {
class QueryWindowController;
class QueryWindowContentController;
}

// What the window-shots states share: waiting as a user would (the event loop runs meanwhile),
// a new window ready for its first search, typing into it and pictures with their pop-ups.
namespace shots {

void wait(int milliseconds);
// False when `done` did not come true within the time.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000);

QString progress(trawler::QueryWindowContentController* content);
// The progress line tells a finished search (no "Searching..." at its end).
bool finished(trawler::QueryWindowContentController* content);

// A new window, shown and with its search location chosen, ready for its first search.
trawler::QueryWindowController* newWindow();
void close(trawler::QueryWindowController* window);
// Types the text key by key into the window's query field, as a user does.
void typeKeys(trawler::QueryWindowController* window, const QString& text);
void pressReturn(trawler::QueryWindowController* window);

// The window with each shown pop-up (a window of its own) drawn where it shows.
QPixmap withPopups(QWidget* window, std::initializer_list<QWidget*> popups);

} // namespace shots
