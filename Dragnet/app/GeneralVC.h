#pragma once

#include <QKeySequence>
#include <QLatin1String>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeySequenceEdit;
class QToolButton;

namespace trawler {

class PreferenceCheckBox;

// The General pane: the menu-bar agent's settings (its icon, the bring-to-front hot key and that
// key's combination), the history, and how results are ordered and described. An agent setting
// is applied at once: the agent is started or quit, and a running one is told to read its
// settings again, always after they are written.
class GeneralVC : public QWidget {
    Q_OBJECT
public:
    // The hot key, as the agent reads it: one key combination in QKeySequence::PortableText,
    // empty when the user cleared it; the agent's own default while nothing is stored.
    static constexpr QLatin1String HotKeyShortcut { "hotKeyShortcut" };
    static constexpr QLatin1String DefaultHotKeyShortcut { "Ctrl+F1" };
    static constexpr QLatin1String ShowInMenuBar { "showInMenuBar" };
    static constexpr QLatin1String HistoryEnabled { "historyEnabled" };
    // The delay between a new shortcut and the notice to the agent.
    static constexpr double shortcutNoticeDelay = 0.01;

    explicit GeneralVC(QWidget* parent = nullptr);

    QPointer<QKeySequenceEdit> shortcutView;
    QToolButton* clearShortcutButton = nullptr;
    PreferenceCheckBox* showInMenuBarCheckBox = nullptr;
    PreferenceCheckBox* bringToFrontHotKeyCheckBox = nullptr;
    PreferenceCheckBox* keepHistoryCheckBox = nullptr;

    // What the application does with the agent settings: the application delegate's calls,
    // which do nothing while there is no delegate (tests and tools), when only the pane's own
    // notice to the agent is posted.
    std::function<void()> activateOrQuitHotKeyStatusMenuSupportApp;
    std::function<void()> tellHotKeyStatusMenuSupportAppPrefsChanged;
    // The preference window's announcement of a change; set by the window.
    std::function<void()> changedPreference;

    // After an agent check box wrote its setting: the recorder follows the hot-key setting, the
    // agent is started or quit and told.
    void changedPreferences();
    // Empties the recorder and stores no hot key.
    void clearShortcut();
    // The stored shortcut, or the default while none is stored; none for a stored combination
    // that is no usable hot key.
    static QKeySequence storedShortcut();
    // Whether a combination may take its keys from every window: a function key, or a key held
    // with Ctrl, Alt or Super. A recorded combination that is not keeps the hot key there was.
    static bool isUsableHotKey(QKeyCombination combination);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recorderFinished();
    void storeShortcut(const QString& text);
};

} // namespace trawler
