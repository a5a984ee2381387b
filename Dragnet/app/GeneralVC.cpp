/*
 * Builds the pane from check boxes bound to preference keys and a recorder for one key
 * combination, and passes changes on by two routes. The two agent check boxes go through
 * `changedPreferences()`, which calls the delegate hooks and then posts the agent's notice; the
 * other boxes call `changedPreference`. A recorded combination is tested, cut to its first chord,
 * stored and announced after a short delay. The stored text is the reference throughout: a
 * rejected or cancelled recording is replaced by what `storedShortcut()` returns.
 */
#include "Dragnet/app/GeneralVC.h"

#include "Dragnet/app/AgentLink.h"
#include "Dragnet/app/AppDelegate.h"
#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/results/PreferenceCheckBox.h"
#include "Platform/foundation/DistributedNotificationCenter.h"
#include "Platform/foundation/UserDefaults.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace trawler {

namespace {
    void postPreferencesChanged()
    {
        platform::DistributedNotificationCenter::defaultCenter().post(
            AgentLink::PreferencesChangedNotification);
    }

    // The layout installs itself on the box, so callers reach it through `layout()`; it is a
    // QVBoxLayout in each group.
    QGroupBox* group(QWidget* parent, const QString& title)
    {
        auto* box = new QGroupBox(title, parent);
        new QVBoxLayout(box);
        return box;
    }
} // namespace

// The default hooks look the delegate up at each call instead of keeping a pointer, so the pane
// may be built before there is a delegate.
GeneralVC::GeneralVC(QWidget* parent)
    : QWidget(parent)
    , activateOrQuitHotKeyStatusMenuSupportApp([] {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->activateOrQuitHotKeyStatusMenuSupportApp();
    })
    , tellHotKeyStatusMenuSupportAppPrefsChanged([] {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->tellHotKeyStatusMenuSupportAppPrefsChanged();
    })
{
    setObjectName(QStringLiteral("general"));
    auto* layout = new QVBoxLayout(this);

    QGroupBox* agent = group(this, QStringLiteral("System Tray and Hot Key"));
    showInMenuBarCheckBox = new PreferenceCheckBox(
        QStringLiteral("Show Trawler in the system tray"), ShowInMenuBar, agent);
    bringToFrontHotKeyCheckBox
        = new PreferenceCheckBox(QStringLiteral("Bring Trawler to the front with the hot key:"),
            PreferencesKeys::BringToFrontHotKey, agent);
    // Both agent boxes share one handler, which reads the hot-key setting back from the defaults
    // instead of being told which box changed.
    for (PreferenceCheckBox* box : { showInMenuBarCheckBox, bringToFrontHotKeyCheckBox })
        box->changed = [this] { changedPreferences(); };
    shortcutView = new QKeySequenceEdit(storedShortcut(), agent);
    shortcutView->setObjectName(QStringLiteral("shortcutView"));
    shortcutView->setToolTip(
        QStringLiteral("Click, then press the key combination: a function key, or a key with "
                       "Ctrl, Alt or Super. Escape keeps the current one."));
    // The filter lets the pane see Escape before the recorder would take it as a key to record.
    shortcutView->installEventFilter(this);
    // Sets the starting state from the check box; `changedPreferences()` keeps the recorder and
    // the clear button in step with it afterwards.
    shortcutView->setEnabled(bringToFrontHotKeyCheckBox->isChecked());
    connect(shortcutView, &QKeySequenceEdit::editingFinished, this, &GeneralVC::recorderFinished);
    // A button of its own: the recorder's built-in one cannot be told apart from the recorder
    // emptying itself when a new recording starts.
    clearShortcutButton = new QToolButton(agent);
    clearShortcutButton->setObjectName(QStringLiteral("clearShortcutButton"));
    clearShortcutButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    clearShortcutButton->setToolTip(QStringLiteral("No hot key"));
    clearShortcutButton->setEnabled(shortcutView->isEnabled());
    connect(clearShortcutButton, &QToolButton::clicked, this, &GeneralVC::clearShortcut);
    auto* hotKeyRow = new QHBoxLayout;
    hotKeyRow->addWidget(bringToFrontHotKeyCheckBox);
    hotKeyRow->addWidget(shortcutView, 1);
    hotKeyRow->addWidget(clearShortcutButton);
    agent->layout()->addWidget(showInMenuBarCheckBox);
    // `addLayout` is not part of QLayout, hence the cast; it is valid because `group()` installed
    // a QVBoxLayout.
    static_cast<QVBoxLayout*>(agent->layout())->addLayout(hotKeyRow);
    layout->addWidget(agent);

    QGroupBox* history = group(this, QStringLiteral("History"));
    keepHistoryCheckBox
        = new PreferenceCheckBox(QStringLiteral("Keep History"), HistoryEnabled, history);
    history->layout()->addWidget(keepHistoryCheckBox);
    layout->addWidget(history);

    QGroupBox* results = group(this, QStringLiteral("Results"));
    const std::pair<QString, QString> resultSettings[] = {
        { QStringLiteral("Move items whose names start with the query to the top"),
            PreferencesKeys::MoveItemsStartingWithQueryToTop },
        { QStringLiteral("Highlight the found words in names"),
            PreferencesKeys::HighlightFoundWords },
        { QStringLiteral("Describe kinds as the file manager does"),
            PreferencesKeys::UseFinderKindField },
        { QStringLiteral("Show applications found anywhere, whatever the search location"),
            PreferencesKeys::ShowAppsFoundAnywhere },
    };
    for (const auto& [title, key] : resultSettings) {
        auto* box = new PreferenceCheckBox(title, key, results);
        results->layout()->addWidget(box);
    }
    layout->addWidget(results);
    layout->addStretch(1);

    // History, order and kinds take effect in open windows while the preference window is open.
    for (PreferenceCheckBox* box : findChildren<PreferenceCheckBox*>()) {
        // The agent boxes already have their handler; without this skip the loop would replace it,
        // and the agent would no longer be started, quit or told.
        if (box == showInMenuBarCheckBox || box == bringToFrontHotKeyCheckBox)
            continue;
        box->changed = [this] {
            if (changedPreference)
                changedPreference();
        };
    }
}

// Missing text and empty text differ: with nothing stored the default "Ctrl+F1" is used, while
// stored empty text gives no hot key. Of several stored chords the first counts, so "Ctrl+F1,
// Ctrl+F2" gives Ctrl+F1.
QKeySequence GeneralVC::storedShortcut()
{
    const auto defaults = platform::UserDefaults::standard();
    const QString text = (defaults ? defaults->stringForKey(HotKeyShortcut) : std::nullopt)
                             .value_or(QString(DefaultHotKeyShortcut));
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // What the agent would not bind is shown as no hot key.
    if (sequence.isEmpty() || !isUsableHotKey(sequence[0]))
        return QKeySequence();
    return QKeySequence(sequence[0]);
}

// Expects the check box to have written its setting already, since the value is read back here.
// Without defaults the hot key counts as off, and the recorder and clear button are disabled. The
// agent is started or quit before it is told of the change, and the distributed notice goes out
// last.
void GeneralVC::changedPreferences()
{
    const auto defaults = platform::UserDefaults::standard();
    const bool hotKeyOn = defaults && defaults->boolForKey(PreferencesKeys::BringToFrontHotKey);
    if (shortcutView)
        shortcutView->setEnabled(hotKeyOn);
    clearShortcutButton->setEnabled(hotKeyOn);
    if (activateOrQuitHotKeyStatusMenuSupportApp)
        activateOrQuitHotKeyStatusMenuSupportApp();
    if (tellHotKeyStatusMenuSupportAppPrefsChanged)
        tellHotKeyStatusMenuSupportAppPrefsChanged();
    postPreferencesChanged();
}

bool GeneralVC::isUsableHotKey(QKeyCombination combination)
{
    // A grab takes the key from every application: a key typed alone (Escape, a letter, Shift
    // and a letter) would never reach another window again. Function keys are free for it.
    const Qt::Key key = combination.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    // Shift is left out of the mask on purpose: Shift+A fails, Ctrl+Shift+A passes through Ctrl,
    // and F5 has already passed above without a modifier.
    return combination.keyboardModifiers()
        & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// Escape with a modifier is not caught here and goes on to the recorder, so Ctrl+Escape can still
// be recorded.
bool GeneralVC::eventFilter(QObject* watched, QEvent* event)
{
    // Escape while recording keeps the hot key there was and leaves the recorder, so that the
    // next Escape closes the window as it does elsewhere.
    if (watched == shortcutView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Puts the stored combination back in place of whatever had been recorded so far;
            // nothing is written.
            shortcutView->setKeySequence(storedShortcut());
            shortcutView->clearFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The recorder takes up to four combinations; the hot key is one, the first.
void GeneralVC::recorderFinished()
{
    if (!shortcutView)
        return;
    const QKeySequence recorded = shortcutView->keySequence();
    // An empty recorder is not taken as a wish to have no hot key; that is stored through
    // `clearShortcut()`.
    if (recorded.isEmpty())
        return;
    if (!isUsableHotKey(recorded[0])) {
        shortcutView->setKeySequence(storedShortcut());
        return;
    }
    const QKeySequence first(recorded[0]);
    // For "Ctrl+K, Ctrl+B" the recorder is cut to Ctrl+K, so that it shows exactly what is stored
    // below.
    if (recorded.count() > 1)
        shortcutView->setKeySequence(first);
    storeShortcut(first.toString(QKeySequence::PortableText));
}

// Stores the empty text itself, because `recorderFinished()` ignores an empty recorder.
void GeneralVC::clearShortcut()
{
    if (shortcutView)
        shortcutView->clear();
    storeShortcut(QString());
}

void GeneralVC::storeShortcut(const QString& text)
{
    const auto defaults = platform::UserDefaults::standard();
    // Unchanged text is neither written nor announced. A missing value equals no text, not even an
    // empty one, so clearing the hot key before anything was stored still writes the empty text
    // and overrides the default.
    if (!defaults || defaults->stringForKey(HotKeyShortcut) == text)
        return;
    // Written to the file at once, where the agent reads it when the notice arrives.
    defaults->setString(text, HotKeyShortcut);
    // The delayed call is a free function that captures nothing, so it does not depend on the pane
    // still being there.
    GCDAdditions::perform(shortcutNoticeDelay, postPreferencesChanged);
}

} // namespace trawler
