#pragma once

#include "Platform/desktop/DesktopServices.h"

#include <QList>
#include <QUrl>

namespace testsupport {

// Records what would have been opened; opens nothing.
class FakeDesktopServices final : public platform::DesktopServices {
public:
    QList<QUrl> openedUrls;
    bool answer = true;

    bool openUrl(const QUrl& url) override
    {
        openedUrls.append(url);
        return answer;
    }

    // Each request: the application, then the files.
    QList<QStringList> openedWithApplication;
    bool openUrlsWithApplication(
        const QList<QUrl>& urls, const QString& application, QString& error) override
    {
        QStringList request { application };
        for (const QUrl& url : urls)
            request.append(url.toLocalFile());
        openedWithApplication.append(request);
        if (!answer)
            error = QStringLiteral("refused");
        return answer;
    }
};

} // namespace testsupport
