/*
 * Writes a text with overlapping formats as one HTML paragraph of flat, unnested spans. `toHtml`
 * cuts the text at the formats' edges, merges the formats over each piece, and has `styleOf` turn
 * the result into CSS. A piece without a style is written bare.
 */
#include "Dragnet/results/AttributedString.h"

#include <QFont>
#include <algorithm>
#include <vector>

namespace trawler {

namespace {

    // Writes only properties the format sets, so that the rest is inherited from the label. An
    // empty result tells `toHtml` to leave out the span.
    QString styleOf(const QTextCharFormat& format)
    {
        QStringList parts;
        if (format.hasProperty(QTextFormat::FontFamilies)
            || format.hasProperty(QTextFormat::FontPointSize)) {
            const QFont font = format.font();
            parts << QStringLiteral("font-family:'%1'").arg(font.family().toHtmlEscaped());
            // A font sized in pixels reports -1 here and gets no size.
            if (font.pointSizeF() > 0)
                parts << QStringLiteral("font-size:%1pt").arg(font.pointSizeF());
        }
        if (format.hasProperty(QTextFormat::ForegroundBrush))
            parts
                << QStringLiteral("color:%1").arg(format.foreground().color().name(QColor::HexRgb));
        if (format.hasProperty(QTextFormat::BackgroundBrush))
            parts << QStringLiteral("background-color:%1")
                         .arg(format.background().color().name(QColor::HexRgb));
        return parts.join(u';');
    }

} // namespace

QString AttributedString::toHtml() const
{
    // Cut the text wherever a format starts or ends, and give each piece the styles of the
    // formats over it (later formats win, as in a text layout).
    std::vector<qsizetype> cuts { 0, string.size() };
    for (const auto& range : formats) {
        cuts.push_back(std::clamp<qsizetype>(range.start, 0, string.size()));
        cuts.push_back(std::clamp<qsizetype>(range.start + range.length, 0, string.size()));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    QString body;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const qsizetype from = cuts[i];
        const qsizetype to = cuts[i + 1];
        QTextCharFormat merged;
        for (const auto& range : formats) {
            // Since every format edge is a cut, a format covers a piece wholly or not at all, and
            // comparing the ends is enough. Merging goes property by property: a later colour
            // replaces an earlier one but keeps its font.
            if (range.start <= from && range.start + range.length >= to)
                merged.merge(range.format);
        }
        const QString piece = string.mid(from, to - from).toHtmlEscaped();
        const QString style = styleOf(merged);
        // The two-argument `arg` fills both places in one pass, so a "%1" within the text itself
        // is left alone.
        body += style.isEmpty() ? piece
                                : QStringLiteral("<span style=\"%1\">%2</span>").arg(style, piece);
    }
    const char* align = alignment.testFlag(Qt::AlignHCenter) ? "center"
        : alignment.testFlag(Qt::AlignRight)                 ? "right"
                                                             : "left";
    return QStringLiteral("<p align=\"%1\" style=\"margin:0\">%2</p>")
        .arg(QLatin1String(align), body);
}

} // namespace trawler
