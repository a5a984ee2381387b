#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

TempTree::TempTree(std::initializer_list<std::string> entries)
{
    for (const auto& entry : entries)
        add(entry);
}

void TempTree::add(const std::string& entry)
{
    const QString text = QString::fromStdString(entry);
    if (text.endsWith(QLatin1Char('/'))) {
        QDir().mkpath(dir_.path() + QLatin1Char('/') + text);
        return;
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? text : text.left(eq);
    const QString full = dir_.path() + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly) && eq >= 0)
        file.write(text.mid(eq + 1).toUtf8());
}

} // namespace testsupport
