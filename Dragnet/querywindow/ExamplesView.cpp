#include "Dragnet/querywindow/ExamplesView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trawler {

ExamplesView::ExamplesView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ExamplesView"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(2);
    auto* title = new QLabel(QStringLiteral("Type a few letters of a name, then add conditions "
                                            "after a colon"),
        this);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    for (const char* example : { "report : modified last week", "holiday : is image",
             "invoice : inside documents larger than 1 mb" }) {
        auto* line = new QLabel(QString::fromUtf8(example), this);
        line->setAlignment(Qt::AlignCenter);
        line->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(line);
    }
    layout->addStretch(3);
}

} // namespace trawler
