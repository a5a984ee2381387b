#pragma once

#include "Platform/desktop/FileIcons.h"

#include <QColor>
#include <QStringList>
#include <atomic>
#include <string>
#include <vector>

namespace testsupport {

// Icons of one colour each, of the asked size (or of `ownSize`), counting every request so tests
// can see what a cache saved. Types are dark blue, files dark red, folders dark yellow.
class FakeFileIcons final : public platform::FileIcons {
public:
    static inline const QColor typeColor { 0, 0, 128 };
    static inline const QColor fileColor { 128, 0, 0 };
    static inline const QColor folderColor { 128, 128, 0 };

    QSize ownSize { 64, 32 };
    QStringList typeRequests;
    std::vector<std::string> fileRequests;
    std::atomic<int> folderRequests { 0 };

    QImage iconForFileType(const QString& extension, QSize size) override
    {
        typeRequests.append(extension);
        return image(typeColor, size);
    }
    QImage iconForFile(const std::string& path, QSize size) override
    {
        fileRequests.push_back(path);
        return image(fileColor, size);
    }
    QImage folderIcon(QSize size) override
    {
        ++folderRequests;
        return image(folderColor, size);
    }

private:
    QImage image(const QColor& color, QSize size) const
    {
        QImage made(size.isEmpty() ? ownSize : size, QImage::Format_ARGB32_Premultiplied);
        made.fill(color);
        return made;
    }
};

} // namespace testsupport
