/*
 * Keeps the cards of a query window, their placement and their selection, and turns mouse and
 * keyboard input into selection changes and requests to the delegate. A reload sets the old cards
 * aside, has the delegate configure each index through `makeItem`, destroys the cards not taken up
 * again and lays out the rest. Selection changes made by clicks and navigation keys go through
 * `changeSelection`, which updates the cards with `setSelectionIndexes` and then sends the
 * notices. The selection is a list of indexes, so a reload empties it before new cards take those
 * places. An event filter on the enclosing scroll area repeats the layout when that area is
 * resized.
 */
#include "Dragnet/results/ResultsCollectionView.h"

#include "Dragnet/results/DesktopKeys.h"
#include "Dragnet/results/ResultsCollectionContainerView.h"
#include "Dragnet/results/ResultsCollectionLineLayout.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsCollectionViewItem.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace trawler {

namespace {

    bool contains(const std::vector<int>& indexes, int index)
    {
        return std::find(indexes.begin(), indexes.end(), index) != indexes.end();
    }

    // The indexes of `a` that are not in `b`.
    std::vector<int> without(const std::vector<int>& a, const std::vector<int>& b)
    {
        std::vector<int> left;
        for (int index : a)
            if (!contains(b, index))
                left.push_back(index);
        return left;
    }

    // Space asks for the preview and Return opens; the keypad's Enter is not a Return. Only the
    // plain keys: with a modifier they are the shortcuts of the window's menus (Alt+Return is
    // Properties), as in the list.
    enum class CardKey { space, carriageReturn, other };

    CardKey cardKey(const QKeyEvent& event)
    {
        // Keys on the keypad carry a modifier flag of their own; it is masked out so that it does
        // not count as a shortcut.
        if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return CardKey::other;
        const QString text = event.text();
        // Keys such as the arrows bring no text, and `front` needs at least one character.
        if (text.isEmpty())
            return CardKey::other;
        if (text.front() == u' ')
            return CardKey::space;
        // Return and the keypad's Enter can both carry a carriage return as text, so the key code
        // has to tell them apart.
        if (text.front() == u'\r' && event.key() != Qt::Key_Enter)
            return CardKey::carriageReturn;
        return CardKey::other;
    }

} // namespace

ResultsCollectionView::ResultsCollectionView(QWidget* parent)
    : QWidget(parent)
    , lineLayout(std::make_unique<ResultsCollectionLineLayout>())
{
    setObjectName(QStringLiteral("resultsCollectionView"));
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // The parent given here may already be a scroll area's viewport; later moves are noticed in
    // `event`.
    watchEnclosingScrollView();
}

// Defined here because the header only declares the layout and item types, while destroying their
// unique pointers needs the complete types.
ResultsCollectionView::~ResultsCollectionView() = default;

// Registering an identifier again replaces its factory; cards already made stay as they are.
void ResultsCollectionView::registerItem(const QString& identifier, ItemFactory factory)
{
    factories[identifier] = std::move(factory);
}

// Takes the old card of the same index out of `reusable`, or asks the factory, and stores the
// result at `items[index]`. The view keeps ownership; the returned pointer is good only until the
// card is replaced or dropped by a reload. A negative index is refused before the cast, which
// would turn it into a huge position.
ResultsCollectionViewItem* ResultsCollectionView::makeItem(const QString& identifier, int index)
{
    const auto factory = factories.find(identifier);
    if (factory == factories.end() || index < 0)
        return nullptr;
    std::unique_ptr<ResultsCollectionViewItem> item;
    const auto position = static_cast<std::size_t>(index);
    if (position < reusable.size() && reusable[position])
        item = std::move(reusable[position]);
    else
        item = factory->second();
    if (!item)
        return nullptr;
    // A reused card may still look selected from before the reload, while `selection` is already
    // empty.
    item->setSelected(false);
    if (item->view()->parentWidget() != this)
        item->view()->setParent(this);
    if (items.size() <= position)
        items.resize(position + 1);
    items[position] = std::move(item);
    return items[position].get();
}

void ResultsCollectionView::setCollectionViewLayout(
    std::unique_ptr<ResultsCollectionLineLayout> layout)
{
    // The previous layout is destroyed here, so pointers obtained earlier from
    // `collectionViewLayout` end with it. With a null layout the cards stay where they are.
    lineLayout = std::move(layout);
    layoutItems();
}

QScrollArea* ResultsCollectionView::enclosingScrollView() const
{
    // A scroll area holds its widget inside a viewport, so the area is the grandparent. Comparing
    // the viewports rules out a view placed in some other child of the area.
    QWidget* viewport = parentWidget();
    auto* scrollArea = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    return scrollArea && scrollArea->viewport() == viewport ? scrollArea : nullptr;
}

void ResultsCollectionView::reloadData()
{
    // Old cards stay alive during the loop so that `makeItem` can hand them out again by index.
    reusable = std::move(items);
    items.clear();
    selection.clear();
    const int count = delegate ? delegate->numberOfItemsInSection(0) : 0;
    for (int index = 0; index < count; ++index)
        delegate->itemForRepresentedObjectAtIndexPath(index);
    // Makes the count match the delegate's even if it made no card for the last indexes; such
    // slots are null, which is why users of `itemAtIndex` test its result.
    items.resize(static_cast<std::size_t>(count));
    reusable.clear();
    layoutItems();
}

void ResultsCollectionView::layoutItems()
{
    if (!lineLayout)
        return;
    const QScrollArea* scrollView = enclosingScrollView();
    // The size of the scroll area itself is measured, not that of its viewport, which shrinks when
    // a scroll bar appears.
    QSizeF frame(scrollView ? scrollView->size() : size());
    lineLayout->prepareLayout(frame, numberOfItems());
    // Cards taller than the area bring the vertical scroll bar, which takes its width from the
    // line: measured again without it, so that no horizontal scroll bar follows.
    if (scrollView && lineLayout->collectionViewContentSize().height() > frame.height()
        && scrollView->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        frame.rwidth() -= scrollView->verticalScrollBar()->sizeHint().width();
        lineLayout->prepareLayout(frame, numberOfItems());
    }
    if (scrollView)
        resize(lineLayout->collectionViewContentSize().toSize().expandedTo(QSize(0, 0)));
    for (int index = 0; index < numberOfItems(); ++index) {
        ResultsCollectionViewItem* item = itemAtIndex(index);
        if (!item)
            continue;
        // A card without a frame from the layout is hidden but keeps its index.
        if (const auto frame = lineLayout->layoutAttributesForItemAtIndexPath(index)) {
            item->view()->setGeometry(frame->toRect());
            item->view()->show();
        } else {
            item->view()->hide();
        }
    }
    update();
}

ResultsCollectionViewItem* ResultsCollectionView::itemAtIndex(int index) const
{
    if (index < 0 || index >= numberOfItems())
        return nullptr;
    return items[static_cast<std::size_t>(index)].get();
}

// Leaves `selection` sorted, free of duplicates and limited to existing cards, which
// `moveSelection` and the menu key rely on when they take its first or last entry. With three
// cards, { 2, 0, 2, 9 } becomes { 0, 2 }. Only cards whose state differs are told, since
// `setSelected` renews the card's picture.
void ResultsCollectionView::setSelectionIndexes(std::vector<int> indexes)
{
    std::erase_if(indexes, [&](int index) { return !itemAtIndex(index); });
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    selection = std::move(indexes);
    for (int index = 0; index < numberOfItems(); ++index)
        if (ResultsCollectionViewItem* item = itemAtIndex(index))
            if (item->isSelected() != contains(selection, index))
                item->setSelected(contains(selection, index));
}

// Compares the selection before and after: going from { 0, 1 } to { 1, 2 } reports 0 as
// deselected, then 2 as selected. Choosing the same cards again sends nothing. Both lists are
// local and complete before the first notice, so no member is read once the delegate has been
// called.
void ResultsCollectionView::changeSelection(std::vector<int> indexes)
{
    const std::vector<int> before = selection;
    setSelectionIndexes(std::move(indexes));
    const std::vector<int> deselected = without(before, selection);
    const std::vector<int> selected = without(selection, before);
    // The controller may be told to go while it hears of the first change.
    const QPointer<ResultsCollectionVC> told = delegate;
    if (told && !deselected.empty())
        told->didDeselectItemsAtIndexPaths(deselected);
    if (told && !selected.empty())
        told->didSelectItemsAtIndexPaths(selected);
}

void ResultsCollectionView::mouseDownInItemView(ResultsCollectionContainerView* itemView,
    Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const auto found = std::find_if(items.begin(), items.end(),
        [&](const auto& item) { return item && item->view() == itemView; });
    if (found == items.end())
        return;
    const int index = static_cast<int>(found - items.begin());
    setFocus(Qt::MouseFocusReason);
    std::vector<int> next = selection;
    // Control is tested before Shift and wins when both are held. Shift adds just the pressed
    // card, not the range up to it; a card added twice is reduced to one entry by
    // `setSelectionIndexes`.
    if (allowsMultipleSelection && modifiers.testFlag(Qt::ControlModifier)) {
        if (contains(next, index))
            std::erase(next, index);
        else
            next.push_back(index);
    } else if (allowsMultipleSelection && modifiers.testFlag(Qt::ShiftModifier)) {
        next.push_back(index);
    } else if (button == Qt::RightButton && contains(next, index)) {
        // The menu acts on the whole selection the card belongs to.
        return;
    } else {
        next = { index };
    }
    changeSelection(std::move(next));
}

bool ResultsCollectionView::event(QEvent* event)
{
    // Putting the view into a scroll area changes its parent, which is when the area to watch
    // becomes known.
    if (event->type() == QEvent::ParentChange)
        watchEnclosingScrollView();
    // Space and Return are the view's own while it has the focus, even where a menu command
    // has them as its shortcut.
    if (event->type() == QEvent::ShortcutOverride
        && cardKey(*static_cast<QKeyEvent*>(event)) != CardKey::other) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which then reaches
        // `keyPressEvent`.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ResultsCollectionView::watchEnclosingScrollView()
{
    QScrollArea* scrollView = enclosingScrollView();
    if (scrollView == watchedScrollView)
        return;
    // The old area must lose the filter, or its resizes would go on reaching this view after it
    // has moved.
    if (watchedScrollView)
        watchedScrollView->removeEventFilter(this);
    watchedScrollView = scrollView;
    if (scrollView)
        scrollView->installEventFilter(this);
}

bool ResultsCollectionView::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: it is passed on, so the scroll area still handles its own
    // resize.
    if (watched == watchedScrollView && event->type() == QEvent::Resize)
        layoutItems();
    return QWidget::eventFilter(watched, event);
}

void ResultsCollectionView::copy()
{
    if (delegate)
        delegate->copy();
}

void ResultsCollectionView::keyPressEvent(QKeyEvent* event)
{
    // A key event that carries neither a key nor text does nothing, and goes no further.
    if (event->text().isEmpty() && (event->key() == 0 || event->key() == Qt::Key_unknown)) {
        event->accept();
        return;
    }
    if (isKeyboardMenuKey(*event)) {
        // Beside the first selected card, as the menu acts on the selection.
        QPoint at = rect().center();
        if (!selection.empty()) {
            if (ResultsCollectionViewItem* card = itemAtIndex(selection.front());
                card && card->view())
                at = card->view()->mapTo(this, card->view()->rect().center());
        }
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
        contextMenuEvent(&menuEvent);
        event->accept();
        return;
    }
    const CardKey key = cardKey(*event);
    if (key != CardKey::other) {
        // The key is consumed even without a delegate, so it does not travel on to the parent
        // widget.
        event->accept();
        if (delegate) {
            if (key == CardKey::space)
                delegate->showQuickLookPanel();
            else
                delegate->resultsDoubleClick();
        }
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        moveSelection(-1);
        return;
    case Qt::Key_Right:
        moveSelection(1);
        return;
    case Qt::Key_Home:
        if (numberOfItems() > 0)
            changeSelection({ 0 });
        return;
    case Qt::Key_End:
        if (numberOfItems() > 0)
            changeSelection({ numberOfItems() - 1 });
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Moves from the outer end of the selection in the direction of the step and leaves one card
// selected. With three cards and { 0, 1 } selected, Right gives { 2 } and Left gives { 0 }, as -1
// is clamped. With nothing selected, Right starts from -1 and reaches the first card, Left starts
// from the count and reaches the last.
void ResultsCollectionView::moveSelection(int step)
{
    const int count = numberOfItems();
    if (count == 0)
        return;
    int from = step > 0 ? -1 : count;
    if (!selection.empty())
        from = step > 0 ? selection.back() : selection.front();
    changeSelection({ std::clamp(from + step, 0, count - 1) });
}

void ResultsCollectionView::mousePressEvent(QMouseEvent* event)
{
    // A press beside the cards empties the selection.
    setFocus(Qt::MouseFocusReason);
    // With Control or Shift held, a press that misses the cards leaves the selection being built
    // untouched.
    if (!event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::ShiftModifier))
        changeSelection({});
    event->accept();
}

void ResultsCollectionView::contextMenuEvent(QContextMenuEvent* event)
{
    // Ignoring the event lets the parent widget offer a menu of its own.
    if (!menu) {
        event->ignore();
        return;
    }
    menu->exec(event->globalPos());
    event->accept();
}

void ResultsCollectionView::paintEvent(QPaintEvent*)
{
    // A light grey on a light background (200 of 255 on white), a dark one on a dark background.
    const QColor base = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    // The share of the way from the background to the text colour: on white with black text, 1 -
    // 0.215 = 0.785, and 0.785 * 255 is about 200.
    constexpr double share = 0.215;
    const QColor line = QColor::fromRgbF(base.redF() + (text.redF() - base.redF()) * share,
        base.greenF() + (text.greenF() - base.greenF()) * share,
        base.blueF() + (text.blueF() - base.blueF()) * share);
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}

} // namespace trawler
