#pragma once

#include <QCheckBox>
#include <QString>
#include <functional>

namespace trawler {

// A check box for one Boolean setting of the standard settings: it shows the setting's value
// (the registered default while nothing is stored) and writes the setting as soon as its state
// changes, then calls `changed`, so whoever is told finds the new value already stored.
class PreferenceCheckBox : public QCheckBox {
    Q_OBJECT
public:
    PreferenceCheckBox(const QString& title, const QString& key, QWidget* parent = nullptr);

    const QString& key() const { return key_; }
    // Called after every write.
    std::function<void()> changed;

private:
    QString key_;
};

} // namespace trawler
