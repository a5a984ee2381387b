/*
 * Holds the ignore list as two sorted string lists, read from the user defaults and written back
 * only on request. An edit never alters the object it is called on: it builds a new value through
 * the two-list constructor, which sorts again, and the caller decides whether to save it. The
 * display rows join both lists, and their row numbers select the entry to change. The one-time
 * seeding at launch goes through the same add and save steps.
 */
#include "Dragnet/core/IgnoreItems.h"

#include "Dragnet/core/Logger.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/fs/VolumeLayout.h"
#include "Toolbelt/StringExtensions.h"

#include <algorithm>

namespace trawler {

namespace {

    QStringList storedStrings(const QString& key)
    {
        const auto defaults = platform::UserDefaults::standard();
        if (!defaults)
            return {};
        return defaults->stringArrayForKey(key).value_or(QStringList());
    }

    bool containsWhiteSpace(const QString& text)
    {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
    }

} // namespace

IgnoreItems::IgnoreItems()
    : IgnoreItems(storedStrings(IgnoreFoldersKey), storedStrings(PreferencesKeys::IgnoreExtensions))
{
}

// The initialisers move from the parameters, which hide the members of the same names; the default
// constructor also ends here, so both give sorted lists.
IgnoreItems::IgnoreItems(QStringList folders, QStringList fileExtensions)
    : folders(toolbelt::localizedSort(std::move(folders)))
    , fileExtensions(toolbelt::localizedSort(std::move(fileExtensions)))
{
}

QStringList IgnoreItems::rawItemsForDisplay() const
{
    QStringList rows;
    rows.reserve(fileExtensions.size() + folders.size());
    // Extensions come first because changeDisplayItemValue counts rows the same way; another order
    // here alone would make an edit hit the wrong entry.
    for (const QString& fileExtension : fileExtensions)
        rows.append(QLatin1Char('.') + fileExtension);
    rows.append(folders);
    return rows;
}

QStringList IgnoreItems::itemsForDisplay() const
{
    QStringList rows = rawItemsForDisplay();
    const auto layout = platform::volumeLayout();
    for (QString& row : rows)
        row = QString::fromStdString(layout->displayPath(row.toStdString()));
    return rows;
}

// An empty entry would name every path (or every name without an extension), so it is refused
// like a duplicate: the list comes back unchanged.
IgnoreItems IgnoreItems::addFolder(const QString& folder) const
{
    QStringList changed = folders;
    if (!folder.isEmpty() && !changed.contains(folder))
        changed.append(folder);
    return IgnoreItems(changed, fileExtensions);
}

IgnoreItems IgnoreItems::addFileExtension(const QString& fileExtension) const
{
    QStringList changed = fileExtensions;
    if (!fileExtension.isEmpty() && !changed.contains(fileExtension))
        changed.append(fileExtension);
    return IgnoreItems(folders, changed);
}

std::optional<IgnoreItems> IgnoreItems::changeDisplayItemValue(
    long long itemIndex, const QString& newValue) const
{
    const long long extensionCount = fileExtensions.size();
    const long long folderCount = folders.size();
    if (itemIndex < 0 || itemIndex >= extensionCount + folderCount)
        return std::nullopt;

    // With 3 extensions and 2 folders, rows 0 to 2 are extensions, row 4 is folder 4 - 3 = 1, and
    // row 5 was refused above.
    if (itemIndex < extensionCount) {
        // Only one leading dot is dropped: ".log" and "log" both give log, while "tar.gz" keeps
        // its inner dot and is refused below.
        QString text = newValue.startsWith(QLatin1Char('.')) ? newValue.mid(1) : newValue;
        text = text.trimmed();
        if (text.isEmpty() || containsWhiteSpace(text) || text.contains(QLatin1Char('.')))
            return std::nullopt;
        QStringList changed = fileExtensions;
        changed.removeAt(qsizetype(itemIndex));
        // The end is only a passing place: the constructor sorts again, so the edited entry may
        // get another row number.
        changed.append(text);
        return IgnoreItems(folders, changed);
    }

    // Folders are taken exactly as typed: a fragment may legitimately hold blanks or dots.
    if (newValue.isEmpty())
        return std::nullopt;
    QStringList changed = folders;
    changed.removeAt(qsizetype(itemIndex - extensionCount));
    changed.append(newValue);
    return IgnoreItems(changed, fileExtensions);
}

void IgnoreItems::save() const
{
    const auto defaults = platform::UserDefaults::standard();
    if (!defaults)
        return;
    // The raw values are stored, without the leading dot of the display rows, because the default
    // constructor reads them back unchanged.
    defaults->setObject(folders, IgnoreFoldersKey);
    defaults->setObject(fileExtensions, PreferencesKeys::IgnoreExtensions);
}

const QStringList& IgnoreItems::defaultFolders()
{
    static const QStringList folders {
        // The databases of the desktop's file indexers: GNOME's Tracker and KDE's Baloo.
        QStringLiteral("/.cache/tracker/"),
        QStringLiteral("/.cache/tracker3/"),
        QStringLiteral("/.local/share/baloo/"),
        // Module caches of compilers: Clang's ($XDG_CACHE_HOME/clang/ModuleCache), Go's
        // downloaded modules and build cache, Rust's downloaded crates.
        QStringLiteral("/ModuleCache/"),
        QStringLiteral("/go/pkg/mod/"),
        QStringLiteral("/.cache/go-build/"),
        QStringLiteral("/.cargo/registry/"),
    };
    return folders;
}

void IgnoreItems::startup()
{
    Logger::LogFunc();
    const auto defaults = platform::UserDefaults::standard();
    if (!defaults || defaults->boolForKey(PreferencesKeys::FirstIgnoreItemsLoad))
        return;
    defaults->setBool(true, PreferencesKeys::FirstIgnoreItemsLoad);
    // Starts from the lists already stored, so seeding keeps existing entries, and addFolder skips
    // a default that is already among them.
    IgnoreItems seeded;
    for (const QString& folder : defaultFolders())
        seeded = seeded.addFolder(folder);
    seeded.save();
}

} // namespace trawler
