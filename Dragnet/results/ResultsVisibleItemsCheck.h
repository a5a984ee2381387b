#pragma once

#include "Platform/foundation/NotificationCenter.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class RepeatingTimer;
}

namespace trawler {

class QWCResultsOutlineView;
class ResultsOutlineDataSource;

// The disk work for the rows of a results list that the user can see, shortly after they come
// into view: rows whose possibly stale files have gone leave the list, tag colours, the kind of a
// file that needs it, links ("Alias") and missing icons are loaded, and the rows that changed are
// redrawn. Each row is looked at once for each of these, and a burst of scrolling, reloads and
// expansions leads to one check 0.1 s after the last of them. While the application is active the
// icons of visible tagged rows cycle through their tag colours, one step a second.
//
// Everything runs on the GUI thread. The delays and the timer ride on the services' main queue;
// the object stops them, and its observers, when it goes away.
class ResultsVisibleItemsCheck : public QObject {
    Q_OBJECT
public:
    using RemoveMissing = std::function<void(const std::vector<std::string>& paths)>;

    ResultsVisibleItemsCheck(QWCResultsOutlineView& view, ResultsOutlineDataSource& model,
        RemoveMissing removeItemsFromResultsWithPaths, QObject* parent = nullptr);
    ~ResultsVisibleItemsCheck() override;

    // Installs the observers and starts the colour timer.
    void setupVisibleItemsCheck();
    // A check 0.1 s from now, replacing one still waiting.
    void scheduleVisibleItemsCheck();
    // The check itself.
    void visibleItemsCheck();
    // One step of the colour animation.
    void animationLoop();

    void visibleItemsApplicationDidBecomeActiveNotification();
    void visibleItemsApplicationDidResignActiveNotification();

    // The debounce key of this list's check; no other list shares it.
    const std::string& checkKey() const { return key; }
    bool isAnimating() const { return visibleItemsAnimation != nullptr; }
    // Called when the check changed the kind text of a row (the kind order may no longer hold).
    std::function<void()> kindsChanged;

    // The icon in the colour where it is opaque, its own shading darkening the colour.
    static QImage tintedIcon(const QImage& icon, const QColor& color);

private:
    void startTimer();

    QWCResultsOutlineView& view;
    ResultsOutlineDataSource& model;
    RemoveMissing removeMissing;
    const std::string key;
    std::unique_ptr<platform::RepeatingTimer> visibleItemsAnimation;
    std::vector<platform::NotificationCenter::Token> observers;
};

} // namespace trawler
