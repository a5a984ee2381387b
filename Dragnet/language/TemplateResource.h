#pragma once

#include "Dragnet/language/SentenceTemplate.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace trawler {

// Reading the sentence templates shipped with the application: the resource ":/Script.data",
// the template text in UTF-8 scrambled by `AppleCompression::munge`. One template per line;
// empty lines, lines holding the marker U+270F U+FE0F, lines that begin with "//" and lines
// without at least two tokens are skipped.
struct TemplateResource {
    TemplateResource() = delete;

    static QString resourcePath();

    // The templates of the file at `path` (a resource or a plain file); empty when it is missing,
    // unreadable or not UTF-8.
    static std::vector<SentenceTemplate> templatesFromFile(const QString& path);
    static std::vector<SentenceTemplate> templatesFromScrambledData(const QByteArray& data);
    static std::vector<SentenceTemplate> templatesFromText(const QString& text);
};

} // namespace trawler
