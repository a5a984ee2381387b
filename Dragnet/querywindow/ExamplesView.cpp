/*
 * Shows example queries on two labels stacked in one grid cell, cross-fading from one to the
 * other. Showing the widget schedules a delayed start, which creates the repeating timer; each
 * tick begins a fade driven by a second, faster timer of its own. The label opacities are the
 * state that ties the steps together: they decide which label fades in next and, once a fade ends,
 * which one is hidden and can take a new text. Hiding the widget stops the start and the ticks but
 * leaves the opacities and the position in the list alone.
 */
#include "Dragnet/querywindow/ExamplesView.h"

#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/querywindow/StyledQueryLabel.h"
#include "Platform/Services.h"
#include "Platform/dispatch/Operation.h"
#include "Platform/dispatch/RepeatingTimer.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace trawler {

namespace {
    // Often enough for a smooth fade, on the same clock as the rest of the window's timing.
    constexpr double fadeFrameInterval = 1.0 / 30.0;

    QStringList exampleQueries()
    {
        return {
            QStringLiteral(": today"),
            QStringLiteral(": downloads today"),
            QStringLiteral("summer : is video"),
            QStringLiteral("reports : modified in 2016"),
            QStringLiteral("pasta : inside recipies"),
            QStringLiteral(".m4v : bigger than 10mb"),
            QStringLiteral("new york : is audio"),
            QStringLiteral(".jpg : tag red"),
            QStringLiteral("DATA : case sensitive"),
        };
    }

    double now() { return platform::services().clock->monotonic(); }
} // namespace

// The end points of one cross-fade and the timer that draws it; the object exists just as long as
// the fade runs, so a null pointer means that none is under way.
struct ExamplesView::Fade {
    double start = 0;
    double labelFrom = 0, labelTo = 0;
    double labelTwoFrom = 0, labelTwoTo = 0;
    std::unique_ptr<platform::RepeatingTimer> frames;
};

ExamplesView::ExamplesView(QWidget* parent)
    : QWidget(parent)
    , examples(exampleQueries())
{
    setObjectName(QStringLiteral("ExamplesView"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(2);
    auto* title = new QLabel(
        QStringLiteral("Type a few letters of a name, then add conditions after a colon"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(title);
    layout->addSpacing(12);

    label = new StyledQueryLabel(this);
    label->setObjectName(QStringLiteral("label"));
    QFont exampleFont = label->font();
    // A font sized in pixels reports a point size of -1, which cannot be scaled, so it keeps its
    // size.
    if (exampleFont.pointSizeF() > 0)
        exampleFont.setPointSizeF(exampleFont.pointSizeF() * 1.5);
    label->setFont(exampleFont);
    labelTwo = new StyledQueryLabel(this);
    labelTwo->setObjectName(QStringLiteral("labelTwo"));
    // One cell for both: the one fades into the other at the same place.
    auto* stack = new QGridLayout;
    stack->addWidget(label, 0, 0);
    stack->addWidget(labelTwo, 0, 0);
    layout->addLayout(stack);
    layout->addStretch(3);
    // Comes last because it needs both labels, and the examples are styled with the font set on
    // the first one above.
    viewDidLoad();
}

// Defined here, where Fade is a complete type, as its unique_ptr needs for deletion.
ExamplesView::~ExamplesView()
{
    if (createdTimerOperation)
        createdTimerOperation->cancel();
}

void ExamplesView::viewDidLoad()
{
    label->setAlpha(0);
    labelTwo->setAlpha(0);
    setNextExample(label);
    setNextExample(labelTwo);
}

StyledQueryString ExamplesView::nextExampleAttrString()
{
    const QString example = examples.at(nextExampleIndex);
    // Wraps at the end: with nine examples, index 8 is followed by (8 + 1) % 9 = 0. The list must
    // not be empty, for the lookup above as well as for the remainder.
    nextExampleIndex = (nextExampleIndex + 1) % static_cast<int>(examples.size());
    return QueryContainer(example, std::nullopt).styleQueryString(label->font());
}

void ExamplesView::setNextExample(StyledQueryLabel* into)
{
    into->setAttributedText(nextExampleAttrString());
}

void ExamplesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewDidAppear();
}

void ExamplesView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    viewDidDisappear();
}

void ExamplesView::viewDidAppear()
{
    // Shown again without being hidden in between: the start already waits.
    if (createdTimerOperation && !createdTimerOperation->isFinished()
        && !createdTimerOperation->isCancelled())
        return;
    // The callbacks hold a guarded pointer, which turns null when the widget is destroyed, so a
    // late call does nothing.
    QPointer<ExamplesView> self(this);
    createdTimerOperation = GCDAdditions::perform(timerStartDelay, [self] {
        if (!self)
            return;
        self->timer = std::make_unique<platform::RepeatingTimer>(exampleInterval, [self] {
            if (self)
                self->timerFired();
        });
    });
}

void ExamplesView::viewDidDisappear()
{
    if (createdTimerOperation)
        createdTimerOperation->cancel();
    // A fade under way finishes; none follows.
    timer.reset();
}

void ExamplesView::timerFired() { animate(); }

void ExamplesView::animate()
{
    if (fade) {
        // A tick in the middle of a fade: that fade ends at once, before this one begins.
        label->setAlpha(fade->labelTo);
        labelTwo->setAlpha(fade->labelTwoTo);
        fadeDidComplete();
    }
    fade = std::make_unique<Fade>();
    fade->start = now();
    fade->labelFrom = label->alpha();
    // The first label's opacity picks the direction. On the first tick both are 0, so this one
    // goes from 0 to 1 while the other stays at 0; on the next tick this one goes from 1 to 0 and
    // the other from 0 to 1.
    fade->labelTo = label->alpha() == 0 ? 1.0 : 0.0;
    fade->labelTwoFrom = labelTwo->alpha();
    fade->labelTwoTo = 1.0 - fade->labelTo;
    QPointer<ExamplesView> self(this);
    fade->frames = std::make_unique<platform::RepeatingTimer>(fadeFrameInterval, [self] {
        if (self)
            self->fadeStep();
    });
}

void ExamplesView::fadeStep()
{
    if (!fade)
        return;
    // Progress comes from elapsed time, not from a count of frames, so a late frame catches up:
    // 0.25 s into a one-second fade gives 0.25. The clamp makes the last step exactly 1, and 1 +
    // (0 - 1) * 1 is the exact 0 that the end of the fade compares with.
    const double progress = std::clamp((now() - fade->start) / fadeDuration, 0.0, 1.0);
    label->setAlpha(fade->labelFrom + (fade->labelTo - fade->labelFrom) * progress);
    labelTwo->setAlpha(fade->labelTwoFrom + (fade->labelTwoTo - fade->labelTwoFrom) * progress);
    if (progress >= 1.0)
        fadeDidComplete();
}

// Both labels must already have their final opacities. When the last frame calls this, the reset
// destroys the timer whose callback is still running, so nothing after it may use the fade.
void ExamplesView::fadeDidComplete()
{
    fade.reset();
    // The label that has just become invisible takes the next example.
    setNextExample(label->alpha() == 0 ? label : labelTwo);
}

} // namespace trawler
