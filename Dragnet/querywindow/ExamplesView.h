#pragma once

#include "Dragnet/language/StyledQueryString.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace platform {
class Operation;
class RepeatingTimer;
} // namespace platform

namespace trawler {

class StyledQueryLabel;

// What an empty query window shows until its first search: example queries, coloured as the
// query field colours them, fading one into the next every five seconds. The first example fades
// in 15 s after the panel came on screen (10 s, then the first 5 s interval); off screen, nothing
// runs, and the panel goes on from the same example when it comes back.
class ExamplesView : public QWidget {
    Q_OBJECT
public:
    static constexpr double timerStartDelay = 10.0;
    static constexpr double exampleInterval = 5.0;
    static constexpr double fadeDuration = 1.0;

    explicit ExamplesView(QWidget* parent = nullptr);
    ~ExamplesView() override;

    void viewDidLoad();
    void viewDidAppear();
    void viewDidDisappear();
    // One tick of the five-second timer: the next fade.
    void timerFired();
    bool fadeIsRunning() const { return fade != nullptr; }

    // The two labels laid on one another; both show in the font of the first.
    StyledQueryLabel* label = nullptr;
    StyledQueryLabel* labelTwo = nullptr;
    std::unique_ptr<platform::RepeatingTimer> timer;
    std::shared_ptr<platform::Operation> createdTimerOperation;
    const QStringList examples;
    int nextExampleIndex = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Fade;
    void animate();
    void fadeStep();
    void fadeDidComplete();
    // The next example, styled; each read moves on to the following one.
    StyledQueryString nextExampleAttrString();
    void setNextExample(StyledQueryLabel* into);

    std::unique_ptr<Fade> fade;
};

} // namespace trawler
