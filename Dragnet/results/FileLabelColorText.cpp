/*
 * Builds a string with one fisheye character per colour and a one-character format range over
 * each; no colours give an empty string that is still centred.
 */
#include "Dragnet/results/FileLabelColorText.h"

#include <QFont>

namespace trawler {

AttributedString FileLabelColorText::attrStringForColors(const std::vector<QColor>& colors)
{
    static constexpr char16_t fisheye = u'\u25c9';
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(16);
    AttributedString text;
    text.alignment = Qt::AlignHCenter;
    for (const QColor& color : colors) {
        QTextLayout::FormatRange dot;
        // Read before the append, so it is the index of the dot about to be added.
        dot.start = int(text.string.size());
        dot.length = 1;
        dot.format.setFont(font);
        dot.format.setForeground(color);
        text.string.append(QChar(fisheye));
        text.formats.append(dot);
    }
    return text;
}

} // namespace trawler
