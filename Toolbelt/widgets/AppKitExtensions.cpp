/*
 * Small helpers over Qt widgets, alerts, drags, colours and paths, which share no state but the
 * dynamic property that holds a widget's tag. setTag writes that property, viewWithTag searches a
 * widget tree for it, and textfieldWithTag narrows the result to a line edit. The alert builders
 * return a box that the caller owns and shows.
 */
#include "Toolbelt/widgets/AppKitExtensions.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QWidget>

namespace toolbelt {

namespace {
    const char* const tagProperty = "toolbeltTag";
}

std::unique_ptr<QMessageBox> alert(const QString& messageText, const QString& defaultButton,
    const std::optional<QString>& alternateButton, const std::optional<QString>& otherButton,
    const std::optional<QString>& informativeTextWithFormat)
{
    auto box = std::make_unique<QMessageBox>();
    box->setTextFormat(Qt::PlainText);
    box->setText(messageText);
    box->setInformativeText(informativeTextWithFormat.value_or(QString()));
    // setInformativeText creates this label, so the lookup must come after it. With no informative
    // text there is no label, hence the null check.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box->setDefaultButton(box->addButton(defaultButton, QMessageBox::AcceptRole));
    if (alternateButton) {
        box->addButton(*alternateButton, QMessageBox::RejectRole);
        if (otherButton)
            box->addButton(*otherButton, QMessageBox::ActionRole);
    }
    return box;
}

std::unique_ptr<QMessageBox> alertWithMessageTextCompat(const QString& messageText,
    const QString& defaultButton, const std::optional<QString>& alternateButton,
    const std::optional<QString>& otherButton,
    const std::optional<QString>& informativeTextWithFormat)
{
    return alert(
        messageText, defaultButton, alternateButton, otherButton, informativeTextWithFormat);
}

std::optional<QUrl> draggedURL(const QMimeData* drag)
{
    if (!drag || !drag->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = drag->urls();
    // The first URL decides: if it is invalid the drag counts as having none, even when valid ones
    // follow.
    if (urls.isEmpty() || !urls.first().isValid())
        return std::nullopt;
    return urls.first();
}

void loadInto(QWidget* view, QWidget* container, QObject* controller, QObject* parentController)
{
    if (!view || !container)
        return;
    view->setParent(container);
    view->setGeometry(0, 0, container->width(), container->height());
    // Changing the parent hides a widget, so it has to be shown again.
    view->show();
    if (controller && parentController)
        controller->setParent(parentController);
}

void setTag(QWidget* widget, int tag)
{
    if (widget)
        widget->setProperty(tagProperty, tag);
}

QWidget* viewWithTag(QWidget* view, int tag)
{
    if (!view)
        return nullptr;
    const QVariant own = view->property(tagProperty);
    // An untagged widget gives an invalid variant, whose toInt() is 0; without the validity test
    // it would match tag 0.
    if (own.isValid() && own.toInt() == tag)
        return view;
    // Depth first, in child order, so with duplicate tags the first one met wins. Children that
    // are not widgets, such as layouts, are skipped.
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (QWidget* found = viewWithTag(widget, tag))
                return found;
        }
    }
    return nullptr;
}

QLineEdit* textfieldWithTag(QWidget* view, int tag)
{
    return qobject_cast<QLineEdit*>(viewWithTag(view, tag));
}

QColor RGBColor(unsigned char r, unsigned char g, unsigned char b)
{
    return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0), 1.0f);
}

void pointFiveOffset(QPainterPath& path) { path.translate(0.5, 0.5); }

} // namespace toolbelt
