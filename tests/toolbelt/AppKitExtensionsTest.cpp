/*
 * Checks helpers for alerts, drags, view lookup and drawing by building real Qt objects and
 * reading back the state they hold. The alert tests look at the finished box, its buttons and
 * texts, and never run it as a dialog. Since the tests create widgets, a QApplication has to exist
 * before they start. Each test builds its own objects, so none depends on the order in which they
 * run.
 */
#include "Toolbelt/widgets/AppKitExtensions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace toolbelt;

namespace {

QStringList buttonTitles(QMessageBox& box)
{
    QStringList titles;
    for (QAbstractButton* button : box.buttons())
        titles << button->text();
    return titles;
}

} // namespace

TEST(Alert, OtherButtonNeedsAnAlternateOne)
{
    // The alternate title is absent here, so "Later" is dropped and the only button is "OK".
    auto lone = alert("Delete?", "OK", std::nullopt, QString("Later"));
    EXPECT_EQ(buttonTitles(*lone), QStringList { "OK" });
    EXPECT_EQ(lone->informativeText(), "");

    auto three = alertWithMessageTextCompat(
        "Delete?", "OK", QString("Cancel"), QString("Later"), std::nullopt);
    EXPECT_EQ(buttonTitles(*three), (QStringList { "OK", "Cancel", "Later" }));
    EXPECT_EQ(three->defaultButton()->text(), "OK");
    EXPECT_EQ(three->text(), "Delete?");

    // An empty button title still gives one button, not a box without any.
    auto empty = alert("Message", "");
    EXPECT_EQ(empty->buttons().size(), 1);
}

TEST(Alert, InformativeTextIsShownAsItStands)
{
    // The percent sign would change under printf-style formatting and the tags under rich text, so
    // this one string covers both.
    const QString text = "100%d done <b>now</b>";
    auto box = alert("Message", "OK", std::nullopt, std::nullopt, text);
    EXPECT_EQ(box->informativeText(), text);
    auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST(DraggedURL, OnlyUrlDragsCarryOne)
{
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile("/home/someone/Documents"), QUrl::fromLocalFile("/tmp") });
    EXPECT_EQ(draggedURL(&files), QUrl::fromLocalFile("/home/someone/Documents"));
    QMimeData text;
    // This looks like a file URL but is stored as plain text, and the helper does not parse text
    // into a URL.
    text.setText("file:///home/someone");
    EXPECT_EQ(draggedURL(&text), std::nullopt);
    EXPECT_EQ(draggedURL(nullptr), std::nullopt);
}

TEST(ViewExtensions, LoadIntoFillsTheContainer)
{
    QWidget container;
    container.resize(300, 200);
    // Created without a parent; once loaded, the container owns the view and deletes it.
    auto* view = new QWidget;
    QObject parentController, controller;
    loadInto(view, &container, &controller, &parentController);
    EXPECT_EQ(view->parentWidget(), &container);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(controller.parent(), &parentController);
    // Both controllers live on the stack, so the parent link is undone before they go out of
    // scope.
    controller.setParent(nullptr);
}

TEST(ViewExtensions, TextfieldWithTag)
{
    QWidget root;
    auto* box = new QWidget(&root);
    auto* field = new QLineEdit(box);
    auto* label = new QLabel(&root);
    setTag(field, 7);
    setTag(label, 8);
    EXPECT_EQ(textfieldWithTag(&root, 7), field);
    EXPECT_EQ(textfieldWithTag(&root, 8), nullptr); // found, but no text field
    EXPECT_EQ(textfieldWithTag(&root, 9), nullptr);
    // Root and field now share tag 7, which shows that the search starts at the given view before
    // its children.
    setTag(&root, 7);
    EXPECT_EQ(viewWithTag(&root, 7), &root); // the view itself first
}

TEST(DrawingExtensions, ColourAndHalfPointOffset)
{
    const QColor colour = RGBColor(255, 0, 128);
    EXPECT_DOUBLE_EQ(colour.redF(), 1.0);
    EXPECT_DOUBLE_EQ(colour.greenF(), 0.0);
    EXPECT_NEAR(colour.blueF(), 128 / 255.0, 1e-6);
    EXPECT_DOUBLE_EQ(colour.alphaF(), 1.0);

    QPainterPath path;
    path.moveTo(1, 2);
    path.lineTo(3, 4);
    // Both coordinates of each point move by 0.5: (1, 2) becomes (1.5, 2.5) and (3, 4) becomes
    // (3.5, 4.5).
    pointFiveOffset(path);
    EXPECT_EQ(path.elementAt(0).x, 1.5);
    EXPECT_EQ(path.elementAt(1).y, 4.5);
}
