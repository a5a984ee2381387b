#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

namespace trawler {

// A text with character formats over parts of it, as a QTextLayout draws it, and the alignment
// of its paragraph. A value: it may be made on any thread and drawn on the GUI thread.
struct AttributedString {
    QString string;
    // Ranges in UTF-16 code units of `string`.
    QList<QTextLayout::FormatRange> formats;
    Qt::Alignment alignment = Qt::AlignLeft;

    // The same text as rich text for a QLabel: every character escaped, each format's font,
    // foreground and background written as a style.
    QString toHtml() const;
};

} // namespace trawler
