/*
 * Lists the runnable files of the scripts folder below a menu's fixed items and runs the chosen
 * one once per relevant result. becomeDelegateOf() hooks the menu's opening and the application's
 * activation; each activation leads to buildMenu(), which reads the folder anew. A click passes
 * through runScriptAction() to runAppOrShellScript(), which picks the desktop services or the
 * terminal by the script's extension, and a failure ends in showAlert. The owner sets menu and
 * delegate: without menu nothing is built, without delegate nothing runs.
 */
#include "Dragnet/app/ScriptingMenuController.h"

#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/DirectoryIterator.h"
#include "Dragnet/results/UINode.h"
#include "Platform/desktop/DesktopServices.h"
#include "Platform/desktop/TerminalLauncher.h"
#include "Toolbelt/FileManager.h"
#include "Toolbelt/StringExtensions.h"
#include "Toolbelt/widgets/AppKitExtensions.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

#include <cstring>
#include <map>
#include <sys/stat.h>

namespace trawler {

namespace {
    void showModalAlert(const QString& message, const QString& informative)
    {
        auto alert = toolbelt::alert(message, QStringLiteral("OK"), std::nullopt, std::nullopt,
            informative.isEmpty() ? std::nullopt : std::optional<QString>(informative));
        alert->setIcon(QMessageBox::Warning);
        alert->exec();
    }

    std::optional<QString> scriptsFolder()
    {
        const auto folder = toolbelt::FileManager::applicationScriptsDirectory();
        if (!folder)
            return std::nullopt;
        return QString::fromStdString(*folder);
    }

    // The text after the last dot of the name; empty when there is none.
    QString pathExtension(const QString& name)
    {
        // A dot at position 0 does not count, so ".sh" has no extension, while "a.b.sh" gives
        // "sh".
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot <= 0 ? QString() : name.mid(dot + 1);
    }

    constexpr QFileDevice::Permissions scriptPermissions = QFileDevice::ReadOwner
        | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
} // namespace

ScriptingMenuController::ScriptingMenuController(QObject* parent)
    : QObject(parent)
    , showAlert(showModalAlert)
{
    setObjectName(QStringLiteral("ScriptingMenuController"));
}

ScriptingMenuController::~ScriptingMenuController()
{
    // The token is 0 until becomeDelegateOf() registers the observer, and then there is nothing to
    // remove.
    if (observer)
        platform::NotificationCenter::defaultCenter().removeObserver(observer);
}

void ScriptingMenuController::becomeDelegateOf(QMenu* scripts)
{
    if (!scripts)
        return;
    connect(scripts, &QMenu::aboutToShow, this, [this, guarded = QPointer<QMenu>(scripts)] {
        if (!guarded)
            return;
        // The relevant items are read once for the whole menu.
        const bool relevant = delegate && !delegate->relevantItems().empty();
        for (QAction* item : guarded->actions()) {
            // The hint keeps whatever enabled state it was given; separators need none.
            if (!item->isSeparator() && item->property("scriptFixedHint").isNull())
                item->setEnabled(isOpenScriptsFolderItem(item) || relevant);
        }
    });
    // Registered once however many menus are attached, so one activation rebuilds once. The
    // QPointer keeps a late notification from reaching a destroyed controller.
    if (!observer) {
        QPointer<ScriptingMenuController> self(this);
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            ApplicationNotifications::ApplicationDidBecomeActiveNotification,
            [self](const platform::Notification&) {
                if (self)
                    self->applicationDidBecomeActiveNotification();
            });
    }
    // Marks the first item as the hint, which the handler above then leaves alone; the menu's
    // fixed items must therefore be in place before this call.
    if (!scripts->actions().isEmpty())
        scripts->actions().constFirst()->setProperty("scriptFixedHint", true);
}

// Run this before buildMenu() if new examples are to show in that build.
void ScriptingMenuController::createExamples()
{
    const auto folder = scriptsFolder();
    if (!folder)
        return;
    const QDir examples(exampleScriptsFolder);
    if (!examples.exists())
        return;
    for (const QFileInfo& item : examples.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = *folder + QLatin1Char('/') + item.fileName();
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to
        // leave such a link alone too.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        // Resources copy read-only; scripts must be runnable.
        if (QFile::copy(item.filePath(), target))
            QFile::setPermissions(target, scriptPermissions);
    }
}

void ScriptingMenuController::buildMenu()
{
    if (!menu)
        return;
    const auto folder = scriptsFolder();
    if (!folder)
        return;
    // Cuts back from the end to the first three items before the folder is read, so a rebuild does
    // not double the scripts. removeAction() only detaches: an action the menu owns has to be
    // deleted, one owned elsewhere must not be.
    while (menu->actions().size() > defaultItemCount) {
        QAction* last = menu->actions().constLast();
        menu->removeAction(last);
        if (last->parent() == menu)
            delete last;
    }
    if (menu->actions().size() > openScriptsFolderIndex) {
        QAction* open = menu->actions().at(openScriptsFolderIndex);
        // The mark lets the connection be made only once; connecting on each rebuild would open
        // the folder several times per click.
        if (!open->property("scriptOpenFolder").toBool()) {
            open->setProperty("scriptOpenFolder", true);
            connect(open, &QAction::triggered, this, &ScriptingMenuController::openScriptsFolder);
        }
        open->setEnabled(true);
    }

    const auto iterator = DirectoryIterator::make();
    if (!iterator)
        return;
    // Whatever was read before a failing read is used.
    const auto [error, entries] = iterator->contentsOfDirectoryAtPath(folder->toStdString());
    (void)error;
    // Sorting handles bare names, so the map leads each one back to its full path.
    std::map<QString, QString> pathsByName;
    QStringList names;
    for (const FSItemAndAttrs& entry : entries) {
        const QString name = QString::fromStdString(entry.name);
        names.append(name);
        pathsByName[name] = QString::fromStdString(entry.fullPath);
    }
    for (const QString& name : toolbelt::localizedSort(names)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString extension = pathExtension(name);
        // The match is case-sensitive: "run.SH" is left out, as is a name without an extension.
        // For "Compress.sh" the title is the first 11 - 2 - 1 = 8 characters, "Compress".
        if (!validExtensions.contains(extension))
            continue;
        // Shown as named: no "&" may turn into a mnemonic.
        QString title = name.left(name.size() - extension.size() - 1);
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = menu->addAction(title);
        item->setData(QUrl::fromLocalFile(pathsByName[name]));
        connect(item, &QAction::triggered, this, [this, item] { runScriptAction(item); });
    }
}

bool ScriptingMenuController::isOpenScriptsFolderItem(const QAction* item) const
{
    return !menu
        || (menu->actions().size() > openScriptsFolderIndex
            && menu->actions().at(openScriptsFolderIndex) == item);
}

bool ScriptingMenuController::validateMenuItem(QAction* item) const
{
    if (isOpenScriptsFolderItem(item))
        return true;
    return delegate && !delegate->relevantItems().empty();
}

void ScriptingMenuController::openScriptsFolder()
{
    if (const auto folder = scriptsFolder())
        platform::desktopServices()->openUrl(QUrl::fromLocalFile(*folder));
}

void ScriptingMenuController::runScriptAction(QAction* sender)
{
    if (!sender || !delegate)
        return;
    // The results are those relevant at the click, not when the menu was built. An item whose data
    // is no local file URL runs nothing.
    const QUrl script = sender->data().toUrl();
    for (const auto& row : delegate->relevantItems()) {
        if (!script.isLocalFile())
            continue;
        runAppOrShellScript(script, row);
    }
}

// Called once per result, so each one that fails raises its own alert. A script whose extension is
// of neither kind does nothing.
void ScriptingMenuController::runAppOrShellScript(
    const QUrl& script, const std::shared_ptr<UINode>& row)
{
    const QUrl file = row->fileURL();
    const QString extension = pathExtension(QFileInfo(script.toLocalFile()).fileName());
    if (extension == applicationExtension) {
        QString error;
        if (!platform::desktopServices()->openUrlsWithApplication(
                { file }, script.toLocalFile(), error))
            showAlert(error, QString());
        return;
    }
    if (!shellScriptExtensions.contains(extension))
        return;
    if (const auto failure = runShellScript(script, row->path()))
        showAlert(failure->description, failure->recoverySuggestion);
}

QString ScriptingMenuController::shellQuoted(const QString& path)
{
    QString quoted = path;
    // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Looks at the owner's execute bit alone. A file that stat() fails on gives no error here, so
// runShellScript() goes on to the terminal launcher with it.
std::optional<ScriptingMenuController::ScriptError> ScriptingMenuController::checkExecutable(
    const QString& scriptPath)
{
    struct stat status { };
    if (::stat(QFile::encodeName(scriptPath).constData(), &status) != 0)
        return std::nullopt;
    if (status.st_mode & S_IXUSR)
        return std::nullopt;
    return ScriptError { EACCES, QString::fromLocal8Bit(std::strerror(EACCES)),
        QStringLiteral("Add executable permissions to the script.\nchmod +x ")
            + shellQuoted(scriptPath) };
}

std::optional<ScriptingMenuController::ScriptError> ScriptingMenuController::runShellScript(
    const QUrl& script, const std::string& path)
{
    const QString scriptPath = script.toLocalFile();
    if (auto notExecutable = checkExecutable(scriptPath))
        return notExecutable;
    // The path is an argument of its own: nothing ever reads it as shell text.
    QString error;
    // A launcher failure carries code 0, with the launcher's own text as the informative part of
    // the alert.
    if (!platform::terminalLauncher()->runInTerminal(
            QFile::encodeName(scriptPath), { QByteArray::fromStdString(path) }, error))
        return ScriptError { 0, QStringLiteral("The script could not be run."), error };
    return std::nullopt;
}

} // namespace trawler
