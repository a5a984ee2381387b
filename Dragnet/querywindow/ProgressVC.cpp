#include "Dragnet/querywindow/ProgressVC.h"

#include "Dragnet/querywindow/MainOperationQueue.h"
#include "Platform/fs/VolumeLayout.h"
#include "Toolbelt/FoundationExtensions.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>

#include <cstring>

namespace trawler {

ProgressVC::ProgressVC(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProgressVC"));
    progressText = new QLabel(this);
    progressText->setObjectName(QStringLiteral("progressText"));
    progressText->setForegroundRole(QPalette::PlaceholderText);
    progressText->setTextFormat(Qt::PlainText);
    // A long error line must not widen the window: it is cut at the right edge instead.
    progressText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    errorImage = new QLabel(this);
    errorImage->setObjectName(QStringLiteral("errorImage"));
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    QIcon warning = QIcon::fromTheme(QStringLiteral("dialog-warning"));
    if (warning.isNull())
        warning = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
    errorImage->setPixmap(warning.pixmap(side, side));
    errorImage->setToolTip(tr("Some folders could not be searched"));
    errorImage->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 4);
    layout->addWidget(progressText, 1);
    layout->addWidget(errorImage);
    viewDidLoad();
}

void ProgressVC::viewDidLoad() { progressText->setText(QString()); }

void ProgressVC::queue(std::function<void()> block) { addOperationOnMain(this, std::move(block)); }

void ProgressVC::searchesWillBeginNotification()
{
    queue([this] {
        totalErrorCount = 0;
        lastResultsCount = 0;
        errorImage->hide();
        progressText->setText(QStringLiteral("Searching..."));
        searchInProgress = true;
    });
}

void ProgressVC::searchManagerTotalResultsFound(std::int64_t numberOfResultsReturned)
{
    queue([this, numberOfResultsReturned] {
        lastResultsCount = numberOfResultsReturned;
        progressText->setText(itemCountString());
    });
}

void ProgressVC::searchesSearchesHaveCompletedNotification()
{
    queue([this] {
        errorImage->hide();
        searchInProgress = false;
        progressText->setText(itemCountString());
    });
}

void ProgressVC::searchErrorOccured(std::int32_t errorNumber, const std::string& onPath)
{
    ++totalErrorCount;
    errorImage->show();
    const QString path = QString::fromStdString(platform::volumeLayout()->displayPath(onPath));
    const QString reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    progressText->setText(QString::number(totalErrorCount)
        + QStringLiteral(" error(s). Last Error:  ") + reason + QStringLiteral(" on ") + path
        + QStringLiteral(". Search results will be incomplete. Searching..."));
}

void ProgressVC::searchInvalidQuery()
{
    ++totalErrorCount;
    errorImage->show();
    progressText->setText(QStringLiteral("Invalid Query Text"));
}

QString ProgressVC::itemCountString() const
{
    QString line;
    if (lastResultsCount == 1)
        line = QStringLiteral("1 item found");
    else if (lastResultsCount >= 2)
        line = toolbelt::decimalFrom(lastResultsCount) + QStringLiteral(" items found");
    else
        line = QStringLiteral("No items found");
    if (searchInProgress)
        line += QStringLiteral(". Searching...");
    return line;
}

} // namespace trawler
