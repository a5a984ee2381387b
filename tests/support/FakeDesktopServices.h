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
};

} // namespace testsupport
