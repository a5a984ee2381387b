#pragma once

#include "Dragnet/results/QueryWindowContentControllerInterface.h"
#include "Platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QMenu;

namespace trawler {

// The Scripts menu of one query window: the user's scripts and applications kept in the
// application's scripts folder, each run on every result the window's commands act on. A shell
// script runs in a terminal window with the result's path as its one argument; an application
// (a desktop entry) is asked to open the result. The folder is seeded once with the example
// scripts the application carries. The menu's three fixed items (a hint, Open Scripts Folder, a
// separator) stay as they are. GUI thread only.
class ScriptingMenuController : public QObject {
    Q_OBJECT
public:
    static inline const QStringList validExtensions { QStringLiteral("swift"),
        QStringLiteral("shell"), QStringLiteral("sh"), QStringLiteral("desktop") };
    static inline const QStringList shellScriptExtensions { QStringLiteral("swift"),
        QStringLiteral("shell"), QStringLiteral("sh") };
    static inline const QString applicationExtension = QStringLiteral("desktop");
    // Where the examples come from (a resource folder compiled into the application).
    static inline const QString exampleScriptsFolder = QStringLiteral(":/ExampleScripts");

    explicit ScriptingMenuController(QObject* parent = nullptr);
    ~ScriptingMenuController() override;

    // Rebuilds the menu whenever the application becomes active, and validates its items when it
    // opens.
    void becomeDelegateOf(QMenu* menu);

    // Copies the examples the folder lacks; an item of that name in the folder is never replaced.
    void createExamples();
    // Rebuilds the script items from the folder.
    void buildMenu();
    void applicationDidBecomeActiveNotification() { buildMenu(); }
    // Enabled: the open-folder item always, script items while there is something to act on.
    bool validateMenuItem(QAction* item) const;
    // The item that opens the scripts folder, always enabled (so is every item without a menu).
    bool isOpenScriptsFolderItem(const QAction* item) const;
    void openScriptsFolder();
    void runScriptAction(QAction* sender);

    // Shows a failure (a modal alert; tests put their own).
    std::function<void(const QString& message, const QString& informative)> showAlert;

    QPointer<QMenu> menu;
    WeakContentController delegate;

    static constexpr int defaultItemCount = 3;
    static constexpr int openScriptsFolderIndex = 1;

    // The error of a script that may not be run: none when it may. Its recovery text tells how
    // to make it executable, with the path quoted for the shell.
    struct ScriptError {
        int code = 0;
        QString description;
        QString recoverySuggestion;
    };
    static std::optional<ScriptError> checkExecutable(const QString& scriptPath);
    // The path in single quotes, each single quote inside written as '\'' .
    static QString shellQuoted(const QString& path);

private:
    void runAppOrShellScript(const QUrl& script, const std::shared_ptr<UINode>& row);
    // The row's path goes to the script as the file system gave its bytes.
    std::optional<ScriptError> runShellScript(const QUrl& script, const std::string& path);

    platform::NotificationCenter::Token observer = 0;
};

} // namespace trawler
