#pragma once

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QLineEdit;
class QMessageBox;
class QMimeData;
class QObject;
class QWidget;

// Conveniences on widgets, alerts, drags, colours and paths, for the GUI layers only.
namespace toolbelt {

// An alert with the message, the informative text shown as it stands (never as a format, never
// as markup) and its buttons in order: the default button always; the alternate one when given;
// the other one only when an alternate one is given too. Not shown: the caller presents it.
std::unique_ptr<QMessageBox> alert(const QString& messageText, const QString& defaultButton,
    const std::optional<QString>& alternateButton = std::nullopt,
    const std::optional<QString>& otherButton = std::nullopt,
    const std::optional<QString>& informativeTextWithFormat = std::nullopt);
std::unique_ptr<QMessageBox> alertWithMessageTextCompat(const QString& messageText,
    const QString& defaultButton, const std::optional<QString>& alternateButton,
    const std::optional<QString>& otherButton,
    const std::optional<QString>& informativeTextWithFormat);

// The URL a drag carries when it offers URLs (text/uri-list); absent otherwise, also when it
// carries only text that looks like a URL.
std::optional<QUrl> draggedURL(const QMimeData* drag);

// Places `view` inside `container`, filling it, and makes `controller` (when given) a child of
// `parentController`.
void loadInto(QWidget* view, QWidget* container, QObject* controller = nullptr,
    QObject* parentController = nullptr);

// Tags name widgets by number; the widget with the tag in `view`'s subtree (itself first) when
// it is a text field.
void setTag(QWidget* widget, int tag);
QWidget* viewWithTag(QWidget* view, int tag);
QLineEdit* textfieldWithTag(QWidget* view, int tag);

// The opaque colour with the components r / 255, g / 255, b / 255.
QColor RGBColor(unsigned char r, unsigned char g, unsigned char b);

// Moves every point by half a unit along x and y, onto pixel centres.
void pointFiveOffset(QPainterPath& path);

} // namespace toolbelt
