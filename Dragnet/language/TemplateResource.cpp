/*
 * Turns the scrambled template resource into sentence templates in three chained steps: read the
 * bytes, unscramble and decode them, then parse line by line. Each step can be entered on its own,
 * with a path, scrambled bytes or plain text. A read or decoding failure gives an empty list,
 * never a partial one.
 */
#include "Dragnet/language/TemplateResource.h"

#include "Dragnet/language/AppleCompression.h"

#include <QFile>
#include <QStringDecoder>

namespace trawler {

QString TemplateResource::resourcePath() { return QStringLiteral(":/Script.data"); }

std::vector<SentenceTemplate> TemplateResource::templatesFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // On a read error `readAll` returns what it had so far, which must not pass for the whole
    // file.
    if (file.error() != QFileDevice::NoError)
        return {};
    return templatesFromScrambledData(data);
}

std::vector<SentenceTemplate> TemplateResource::templatesFromScrambledData(const QByteArray& data)
{
    const QByteArray bytes = AppleCompression::munge(data);
    // Stateless, so a character cut off at the end counts as an error instead of being held for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return templatesFromText(text);
}

std::vector<SentenceTemplate> TemplateResource::templatesFromText(const QString& text)
{
    static const QString marker = QString::fromUtf8("\u270F\uFE0F");
    std::vector<SentenceTemplate> templates;
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.contains(marker) || line.startsWith(QLatin1String("//")))
            continue;
        std::optional<SentenceTemplate> sentence = SentenceTemplate::fromLine(line);
        // A line of only a command key would match every input without taking a word, which
        // partial matching for completion can never get past.
        if (!sentence || sentence->words.isEmpty())
            continue;
        templates.push_back(std::move(*sentence));
    }
    return templates;
}

} // namespace trawler
