/*
 * Offers a menu of search conditions and writes the chosen one into the query text. The
 * constructor turns the table of entries into menu items, leaving out those whose template the
 * query language does not recognise as a command. Choosing an item reads its template back from
 * the menu, insertCommand() works out the new text and what to select in it, and the delegate is
 * then asked to search. The template itself is never inserted: it only identifies a kind of
 * command, whose own example is what goes into the text.
 */
#include "Dragnet/querywindow/SearchArgumentsPopupVC.h"

#include "Dragnet/language/QueryContainer.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <typeinfo>

namespace trawler {

namespace {
    // A pair of these in a command's example encloses the part the user is meant to type over.
    const QString placeholderMark = QStringLiteral("**");

    // The first command a template text makes, when it makes one with an example.
    std::shared_ptr<CommandImplementation> templateCommand(const QString& templateText)
    {
        const QueryContainer parsed(templateText, std::nullopt);
        // Only the first command counts: if it is null or has no example, a later one is not
        // tried.
        if (parsed.commandsFoundInQuery.empty() || !parsed.commandsFoundInQuery.front()
            || parsed.commandsFoundInQuery.front()->commandExample().isEmpty())
            return nullptr;
        return parsed.commandsFoundInQuery.front();
    }
} // namespace

// An entry with an empty label stands for a separator. Templates must not contain a comma, because
// templateOf() keeps only what comes before the first one. The table is made on the first call and
// lives until the program ends, so the reference stays valid.
const std::vector<SearchArgumentsPopupVC::Entry>& SearchArgumentsPopupVC::standardEntries()
{
    static const std::vector<Entry> entries {
        { QStringLiteral("Date Modified"), QStringLiteral(": modified today") },
        { QStringLiteral("Date Created"), QStringLiteral(": created today") },
        {},
        { QStringLiteral("Larger Than"), QStringLiteral(": larger than 10mb") },
        { QStringLiteral("Smaller Than"), QStringLiteral(": smaller than 1mb") },
        {},
        { QStringLiteral("Kind"), QStringLiteral(": is image") },
        { QStringLiteral("Files Only"), QStringLiteral(": is file") },
        { QStringLiteral("Folders Only"), QStringLiteral(": is folder") },
        { QStringLiteral("Extension"), QStringLiteral(": .pdf") },
        { QStringLiteral("Tag"), QStringLiteral(": tag red") },
        {},
        { QStringLiteral("Inside a Folder"), QStringLiteral(": inside folder") },
        {},
        { QStringLiteral("Containing Text"), QStringLiteral(": content text") },
        { QStringLiteral("Author"), QStringLiteral(": author name") },
        { QStringLiteral("Metadata"), QStringLiteral(": metadata keyword") },
        {},
        { QStringLiteral("Regular Expression"), QStringLiteral(": regex pattern") },
        { QStringLiteral("Case Sensitive"), QStringLiteral(": case sensitive") },
        {},
        { QStringLiteral("Applications"), QStringLiteral(": show apps") },
        { QStringLiteral("All Files"), QStringLiteral(": show all files") },
    };
    return entries;
}

SearchArgumentsPopupVC::SearchArgumentsPopupVC(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchArgumentsPopupVC"));
    commandsMenu = new QMenu(this);
    commandsMenu->setObjectName(QStringLiteral("commandsMenu"));
    searchArgumentsPopup = new QToolButton(this);
    searchArgumentsPopup->setObjectName(QStringLiteral("searchArgumentsPopup"));
    searchArgumentsPopup->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    searchArgumentsPopup->setText(QStringLiteral("+"));
    searchArgumentsPopup->setToolTip(QStringLiteral("Add a condition"));
    searchArgumentsPopup->setAccessibleName(QStringLiteral("Add a condition"));
    searchArgumentsPopup->setPopupMode(QToolButton::InstantPopup);
    searchArgumentsPopup->setMenu(commandsMenu);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(searchArgumentsPopup);

    // A separator waits for the next labelled entry, so blank entries at the start, at the end or
    // several in a row add no surplus lines.
    bool separatorDue = false;
    for (const Entry& entry : standardEntries()) {
        if (entry.label.isEmpty()) {
            separatorDue = !commandsMenu->isEmpty();
            continue;
        }
        if (separatorDue)
            commandsMenu->addSeparator();
        separatorDue = false;
        addTemplateEntry(entry);
    }
    // A language without commands offers nothing to add.
    searchArgumentsPopup->setEnabled(!commandsMenu->isEmpty());
}

// Returns null, with the menu unchanged, when the template makes no usable command.
QAction* SearchArgumentsPopupVC::addTemplateEntry(const Entry& entry)
{
    if (!templateCommand(entry.templateText))
        return nullptr;
    QAction* item = commandsMenu->addAction(entry.label);
    connect(item, &QAction::triggered, this, [this, item] { commandSelectedUserAction(item); });
    // A hidden item directly after the visible one holds the template. templateOf() looks at the
    // next position, so nothing may be inserted between the two.
    QAction* templateItem = commandsMenu->addAction(entry.templateText);
    templateItem->setVisible(false);
    return item;
}

// The template of a menu item: its own data when that holds a text, otherwise the text of the item
// that follows it in the menu. Empty for a null item, one that is in no menu, or the last one in
// its menu.
std::optional<QString> SearchArgumentsPopupVC::templateOf(const QAction* item)
{
    if (!item)
        return std::nullopt;
    if (const QString own = item->data().toString(); !own.isEmpty())
        return own;
    const QMenu* menu = nullptr;
    // An action can be attached to several objects, such as a button and a menu; the first menu
    // found is used.
    for (const QObject* holder : item->associatedObjects()) {
        if ((menu = qobject_cast<const QMenu*>(holder)))
            break;
    }
    if (!menu)
        return std::nullopt;
    const QList<QAction*> items = menu->actions();
    const qsizetype index = items.indexOf(const_cast<QAction*>(item));
    if (index < 0 || index + 1 >= items.size())
        return std::nullopt;
    // Keeps the first non-empty piece: "a,b" gives "a", and a text of commas alone gives nothing.
    const QStringList texts = items[index + 1]->text().split(u',', Qt::SkipEmptyParts);
    if (texts.isEmpty())
        return std::nullopt;
    return texts.front();
}

// Replaces the commands of the chosen kind already in the text with the example, or appends the
// example when there are none. Works on strings alone and changes no widget. Returns nothing when
// the template makes no command.
std::optional<SearchArgumentsPopupVC::Insertion> SearchArgumentsPopupVC::insertCommand(
    const QString& text, const QString& templateText)
{
    const std::shared_ptr<CommandImplementation> chosen = templateCommand(templateText);
    if (!chosen)
        return std::nullopt;
    const QString example = chosen->commandExample();
    const CommandImplementation& chosenCommand = *chosen;

    // The spans of the commands of the chosen kind, all measured on the text as it is. Word
    // positions count in the text as typed, not in its lower-cased copy, which can be longer
    // ("İ" lower-cases to two units).
    const QueryContainer query(text, std::nullopt);
    bool found = false;
    std::vector<TextRange> spans;
    for (const auto& command : query.commandsFoundInQuery) {
        // Compares the exact runtime type, so a command of a derived class is not taken for the
        // chosen kind.
        if (!command || typeid(*command) != typeid(chosenCommand))
            continue;
        found = true;
        const std::vector<SentenceComponent>& words = command->commandConsumedParts();
        if (words.empty())
            continue;
        // The words need not be in order, so the span runs from the lowest start to the highest
        // end and takes in whatever lies between. Words at 3 to 8 and 10 to 14 give location 3,
        // length 11.
        qsizetype start = words.front().position.lowerBound;
        qsizetype end = words.front().position.upperBound;
        for (const SentenceComponent& word : words) {
            start = std::min(start, word.position.lowerBound);
            end = std::max(end, word.position.upperBound);
        }
        // Keeps the span inside the text for replace() below; clamping the end from start upward
        // means the length is never negative.
        start = std::clamp<qsizetype>(start, 0, text.size());
        end = std::clamp<qsizetype>(end, start, text.size());
        spans.push_back({ start, end - start });
    }

    QString result = text;
    // Back to front, so that each span still covers the words it was measured on.
    std::sort(spans.begin(), spans.end(),
        [](const TextRange& a, const TextRange& b) { return a.location > b.location; });
    // Where the last replacement began. A span reaching past it overlaps text already replaced and
    // is skipped: after one at 10, a span at 6 of length 6 ends at 12 and is left out, while one
    // of length 4 ends at 10 and is replaced.
    qsizetype replacedFrom = result.size();
    for (const TextRange& span : spans) {
        if (span.location + span.length > replacedFrom)
            continue;
        result.replace(span.location, span.length, example);
        replacedFrom = span.location;
    }
    // Commands follow a colon, so one is added if the text has none: "report" becomes "report : "
    // plus the example, while "report : x" only gains a space and the example.
    if (!found) {
        if (!text.contains(u':')) {
            if (!result.endsWith(u' '))
                result.append(u' ');
            result.append(u':');
        }
        result.append(u' ');
        result.append(example);
    }

    Insertion insertion;
    // Looks for the first pair of marks. A single mark without a partner leaves closing at -1 and
    // stays in the text.
    const qsizetype opening = result.indexOf(placeholderMark);
    const qsizetype closing
        = opening < 0 ? -1 : result.indexOf(placeholderMark, opening + placeholderMark.size());
    if (closing >= 0) {
        // Already given in positions of the text without marks. For "author **name**", opening is
        // 7 and closing 13, so the selection is 7 with length 13 - 7 - 2 = 4, which is "name" in
        // "author name". No mark precedes opening, so removing them does not shift the start.
        insertion.selection = TextRange { opening, closing - opening - placeholderMark.size() };
        result.remove(placeholderMark);
    } else if (const qsizetype at = result.indexOf(example); at >= 0) {
        // Without a pair of marks, the first occurrence of the whole example is selected.
        insertion.selection = TextRange { at, example.size() };
    }
    insertion.text = result;
    return insertion;
}

void SearchArgumentsPopupVC::commandSelectedUserAction(QObject* sender)
{
    const std::optional<QString> templateText = templateOf(qobject_cast<QAction*>(sender));
    // An item whose template makes no command changes nothing and starts no search.
    if (!templateText || !templateCommand(*templateText))
        return;
    if (queryTextFields) {
        if (const auto insertion = insertCommand(queryTextFields->stringValue(), *templateText)) {
            // The text goes in before the selection, whose positions are measured on the new text.
            queryTextFields->setStringValue(insertion->text);
            if (insertion->selection)
                queryTextFields->setSelection(*insertion->selection);
        }
    }
    // At once, even while the placeholder still waits to be typed over.
    if (delegate)
        delegate->performSearch();
}

} // namespace trawler
