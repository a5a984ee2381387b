/*
 * Checks the two labels that take turns showing example queries: when the first fade starts, in
 * which order the examples come, what hiding the panel stops and how the texts are coloured. Time
 * is moved by the harness's main queue in small steps, so the tests wait for no real clock. The
 * run helper collects each new text and checks on the way that the label was invisible when it
 * changed.
 */
#include "Dragnet/querywindow/ExamplesView.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/querywindow/StyledQueryLabel.h"
#include "QtPrinters.h"
#include "QueryWindowHarness.h"

#include <gtest/gtest.h>

using namespace trawler;
using testsupport::QueryWindowHarness;

namespace {

class Examples : public ::testing::Test {
protected:
    void SetUp() override { view.resize(600, 200); }

    // Every text a label takes, in order, while time runs in small steps; and a check that a label
    // takes a new text only while nobody can see it.
    QStringList run(double seconds)
    {
        QStringList handedOut;
        // Starts from the texts the labels hold now, so the result lists changes made during this
        // run and not what was there before.
        QString shown[2] = { view.label->text(), view.labelTwo->text() };
        double alpha[2] = { view.label->alpha(), view.labelTwo->alpha() };
        // Labels are looked at once per step, so a label that changes its text must still be
        // invisible when the step ends.
        for (double t = 0; t < seconds; t += 0.05) {
            harness.mainQueue->advance(0.05);
            StyledQueryLabel* labels[2] = { view.label, view.labelTwo };
            for (int i = 0; i < 2; ++i) {
                if (labels[i]->text() != shown[i]) {
                    // Changed the moment it became invisible (not while it was fading in).
                    EXPECT_EQ(labels[i]->alpha(), 0.0) << "a visible label changed its text";
                    EXPECT_LE(labels[i]->alpha(), alpha[i]);
                    handedOut.append(labels[i]->text());
                    shown[i] = labels[i]->text();
                }
                alpha[i] = labels[i]->alpha();
            }
        }
        return handedOut;
    }

    // Declared before the view, so the harness is built first and destroyed last.
    QueryWindowHarness harness;
    ExamplesView view;
};

} // namespace

TEST_F(Examples, LoadedBothLabelsHoldTheFirstTwoExamplesUnseen)
{
    EXPECT_EQ(view.label->text(), QStringLiteral(": today"));
    EXPECT_EQ(view.labelTwo->text(), QStringLiteral(": downloads today"));
    EXPECT_EQ(view.label->alpha(), 0.0);
    EXPECT_EQ(view.labelTwo->alpha(), 0.0);
    // Examples 0 and 1 are already in the labels, so the next one to hand out is number 2.
    EXPECT_EQ(view.nextExampleIndex, 2);
    EXPECT_EQ(view.examples.size(), 9);
}

TEST_F(Examples, TheFirstFadesIn15SecondsAfterShowingThenOneEveryFiveInListOrder)
{
    view.show();
    // Stops a tenth of a second before the first tick, to show that nothing has begun to appear.
    QStringList handedOut
        = run(ExamplesView::timerStartDelay + ExamplesView::exampleInterval - 0.1);
    EXPECT_EQ(view.label->alpha(), 0.0);
    // The first 0.1 seconds reach the tick, the fade takes its full duration, and 0.1 seconds are
    // left over.
    handedOut << run(ExamplesView::fadeDuration + 0.2);
    EXPECT_EQ(view.label->alpha(), 1.0);
    EXPECT_EQ(view.label->text(), QStringLiteral(": today"));

    // Each tick hands the next example to the label just faded out; after the ninth the list
    // starts again.
    handedOut << run(ExamplesView::exampleInterval * 9);
    // Of nine examples, numbers 2 to 8 give seven texts and numbers 0 to 2 three more: ten, for
    // the first tick and the nine after it.
    QStringList expected = view.examples.mid(2);
    expected << view.examples.mid(0, 3);
    EXPECT_EQ(handedOut, expected);
}

TEST_F(Examples, APanelThatLeavesWithinTenSecondsNeverStartsItsTimer)
{
    view.show();
    run(ExamplesView::timerStartDelay - 0.1);
    view.hide();
    run(60);
    // The start delay had 0.1 seconds left when the panel was hidden, and a minute later there is
    // still no timer.
    EXPECT_FALSE(view.timer);
    EXPECT_EQ(view.label->alpha(), 0.0);
    EXPECT_EQ(view.nextExampleIndex, 2);

    // Back on screen it waits the whole delay again.
    view.show();
    run(ExamplesView::timerStartDelay + ExamplesView::exampleInterval - 0.1);
    EXPECT_EQ(view.label->alpha(), 0.0);
    run(ExamplesView::fadeDuration + 0.2);
    EXPECT_EQ(view.label->alpha(), 1.0);
}

TEST_F(Examples, APanelThatLeavesDuringAFadeFinishesItAndStartsNoOther)
{
    view.show();
    // Half a second past the first tick lies inside the first fade; the assertion below stops the
    // test if it does not.
    run(ExamplesView::timerStartDelay + ExamplesView::exampleInterval + 0.5);
    ASSERT_TRUE(view.fadeIsRunning());
    view.hide();
    run(ExamplesView::fadeDuration);
    EXPECT_FALSE(view.fadeIsRunning());
    EXPECT_EQ(view.label->alpha(), 1.0);
    // Kept to show that in 30 hidden seconds no further example is handed out.
    const int next = view.nextExampleIndex;
    run(30);
    EXPECT_EQ(view.label->alpha(), 1.0);
    EXPECT_EQ(view.nextExampleIndex, next);
}

TEST_F(Examples, EachExampleIsColouredAsTheQueryFieldColoursItInTheFirstLabelsFont)
{
    // Half the size of the first label's font. The expected style is built with the first label's
    // font for both labels, so the view must not use the second label's own.
    QFont other = view.label->font();
    other.setPointSizeF(other.pointSizeF() / 2);
    view.labelTwo->setFont(other);
    view.show();
    // Three ticks let both labels take new texts after the font was changed, so the styles
    // compared were made while the two fonts differed.
    run(ExamplesView::timerStartDelay + ExamplesView::exampleInterval * 3 + 2);
    for (const StyledQueryLabel* label : { view.label, view.labelTwo }) {
        const StyledQueryString expected
            = QueryContainer(label->text(), std::nullopt).styleQueryString(view.label->font());
        EXPECT_EQ(label->attributedText().string, expected.string);
        EXPECT_TRUE(label->attributedText().runs == expected.runs) << qPrintable(label->text());
    }
    // ".m4v : bigger than 10mb": the command words in the command colour.
    const StyledQueryString styled
        = QueryContainer(view.examples[5], std::nullopt).styleQueryString(view.label->font());
    // Looks up the colour at the first letter of "bigger", found by search, not by a fixed
    // position.
    EXPECT_EQ(styled.foregroundColorAt(view.examples[5].indexOf(QStringLiteral("bigger"))),
        StyledQueryString::recognisedCommandColor());
}
