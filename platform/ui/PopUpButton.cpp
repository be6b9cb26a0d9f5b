/*
 * Shows a menu's items in a Qt combo box and keeps one selected index for both. The menu is the
 * source: edits go to it first, then synchronizeTitlesAndSelection rebuilds the combo's rows and
 * restores the selection. Every item, separators included, takes one row, so menu index and combo
 * index are the same number. A user's choice comes back through the activated signal to
 * noteActivated, which runs the actions; selecting from code runs none.
 */
#include "platform/ui/PopUpButton.h"

#include <algorithm>
#include <unordered_set>

#include <QComboBox>
#include <QLabel>
#include <QStandardItemModel>
#include <QStyle>

#include "platform/ui/private/MenuItemLook.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"
#include "platform/ui/private/WheelWhenFocused.h"

namespace ui {
using namespace detail;

namespace {
// The cast relies on the constructor, which gives the backing a combo box as its widget.
QComboBox* comboOf(const PopUpButton* p) { return static_cast<QComboBox*>(widgetOf(p)); }

constexpr const char* kCautionLabel = "jexoCautionArrow";

// The label is found by its object name, so the button keeps no pointer to it; only direct
// children of the combo are searched.
QLabel* cautionLabelOf(const QComboBox* combo) {
    return combo ? combo->findChild<QLabel*>(kCautionLabel, Qt::FindDirectChildrenOnly) : nullptr;
}
}  // namespace

Ref<PopUpButton> PopUpButton::initWithFrame(const gfx::Rect& frame) { return makeObject<PopUpButton>(frame); }

PopUpButton::PopUpButton(const gfx::Rect& frame)
    : Control(frame, std::make_unique<ViewBacking>(makeWidget<WheelWhenFocused<QComboBox>>(), false)),
      menu_(Menu::initWithTitle("")) {
    QComboBox* combo = comboOf(this);
    // activated reports choices by the user, not setCurrentIndex calls. With the combo as context
    // the connection ends with the widget, and the button is looked up at each signal rather than
    // captured.
    QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo, [combo](int index) {
        if (auto* p = dynamic_cast<PopUpButton*>(viewForWidget(combo))) p->noteActivated(index);
    });
}

void PopUpButton::setMenu(const Ref<Menu>& menu) {
    // Null is replaced by an empty menu, so the other methods can use menu_ without a test.
    menu_ = menu ? menu : Menu::initWithTitle("");
    selected_ = menu_->numberOfItems() > 0 ? 0 : kNotFound;
    synchronizeTitlesAndSelection();
}

void PopUpButton::synchronizeTitlesAndSelection() {
    QComboBox* combo = comboOf(this);
    if (!combo) return;
    // Clearing and refilling moves the combo's current index; blocking its signals keeps these
    // steps from looking like changes of selection.
    QSignalBlocker block(combo);
    combo->clear();
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    for (const Ref<MenuItem>& item : menu_->items()) {
        int row = combo->count();
        if (item->isSeparatorItem()) {
            combo->insertSeparator(row);
            continue;
        }
        const MenuItemLook look = menuItemLook(*item);
        // Four spaces per level: an item at level 2 starts with eight. Only the shown text is
        // indented, so lookups by title are unaffected.
        combo->addItem(QString(item->indentationLevel() * 4, ' ') + look.text);
        if (!model) continue;
        if (QStandardItem* si = model->item(row)) {
            si->setEnabled(item->isEnabled());
            // The item's own font wins over the menu's; with neither, the combo's font applies.
            if (look.font)
                si->setFont(*look.font);
            else if (menu_->font())
                si->setFont(qfont(*menu_->font()));
            if (look.color) si->setForeground(*look.color);
        }
    }
    // A selection past the end moves to the last item: index 4 with three items left becomes 2.
    if (selected_ >= numberOfItems()) selected_ = numberOfItems() > 0 ? numberOfItems() - 1 : kNotFound;
    combo->setCurrentIndex(int(selected_));
}

void PopUpButton::addItemWithTitle(const std::string& title) { insertItemWithTitle(title, numberOfItems()); }

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
    // An existing title moves to the end instead of repeating; the titles listed so far are
    // kept in a set, so that a long list is not searched once per title.
    std::unordered_set<std::string> listed;
    for (const Ref<MenuItem>& item : menu_->items()) listed.insert(item->title());
    for (const std::string& t : titles) {
        // Titles repeated within the argument move too: adding A, B, A to an empty menu leaves B,
        // A.
        if (!listed.insert(t).second) {
            long existing = menu_->indexOfItemWithTitle(t);
            if (existing != kNotFound) menu_->removeItemAtIndex(existing);
        }
        menu_->addItemWithTitle(t);
    }
    if (selected_ == kNotFound && numberOfItems() > 0) selected_ = 0;
    synchronizeTitlesAndSelection();
}

void PopUpButton::insertItemWithTitle(const std::string& title, long index) {
    long existing = menu_->indexOfItemWithTitle(title);
    // The old item goes first, so index counts positions without it: in A, B, C, inserting A at 2
    // gives B, C, A.
    if (existing != kNotFound) menu_->removeItemAtIndex(existing);
    menu_->insertItem(MenuItem::initWithTitle(title), index);
    if (selected_ == kNotFound) selected_ = 0;
    synchronizeTitlesAndSelection();
}

void PopUpButton::removeItemAtIndex(long index) {
    if (index < 0 || index >= numberOfItems()) return;
    menu_->removeItemAtIndex(index);
    // Keeps the selection on its item when an earlier one goes: selected 3, removing 1, gives 2.
    // Removing the selected item selects the one that takes its place, or the new last one if it
    // was at the end.
    if (selected_ > index || selected_ >= numberOfItems()) --selected_;
    if (selected_ < 0 && numberOfItems() > 0) selected_ = 0;
    if (numberOfItems() == 0) selected_ = kNotFound;
    synchronizeTitlesAndSelection();
}

void PopUpButton::removeAllItems() {
    menu_->removeAllItems();
    selected_ = kNotFound;
    synchronizeTitlesAndSelection();
}

std::vector<std::string> PopUpButton::itemTitles() const {
    std::vector<std::string> out;
    for (const Ref<MenuItem>& item : menu_->items()) out.push_back(item->title());
    return out;
}

// An index out of range clears the selection, and the combo then shows no item.
void PopUpButton::selectItemAtIndex(long index) {
    selected_ = index >= 0 && index < numberOfItems() ? index : kNotFound;
    if (QComboBox* combo = comboOf(this)) {
        QSignalBlocker block(combo);
        combo->setCurrentIndex(int(selected_));
    }
}

// An unknown title clears the selection as well as answering false; selectItemWithTag leaves it as
// it was.
bool PopUpButton::selectItemWithTitle(const std::string& title) {
    long i = menu_->indexOfItemWithTitle(title);
    selectItemAtIndex(i);
    return i != kNotFound;
}

bool PopUpButton::selectItemWithTag(long tag) {
    long i = menu_->indexOfItemWithTag(tag);
    if (i == kNotFound) return false;
    selectItemAtIndex(i);
    return true;
}

void PopUpButton::selectItem(const Ref<MenuItem>& item) { selectItemAtIndex(menu_->indexOfItem(item.get())); }

std::string PopUpButton::titleOfSelectedItem() const {
    Ref<MenuItem> item = selectedItem();
    return item ? item->title() : std::string();
}

void PopUpButton::setCustomArrowImage(const std::string& name) {
    customArrowImage_ = name;
    QComboBox* combo = comboOf(this);
    if (!combo) return;
    QLabel* label = cautionLabelOf(combo);
    if (name != "caution") {
        if (label) label->hide();
        return;
    }
    if (!label) {
        label = new QLabel(combo);
        label->setObjectName(kCautionLabel);
        // Clicks on the icon pass through to the combo, so the list still opens there.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setAlignment(Qt::AlignCenter);
        // The filled background hides the arrow beneath the icon.
        label->setAutoFillBackground(true);
    }
    // Over the arrow, at the right end of the button.
    const int side = std::max(combo->height(), 16);
    // The icon leaves a margin of 3 on each side: a height of 26 gives a side of 26 and an icon of
    // 20. The lower limits, 16 and 10, keep it visible on very flat buttons.
    const int icon = std::max(side - 6, 10);
    label->setPixmap(combo->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(icon, icon));
    label->setGeometry(combo->width() - side, 0, side, combo->height());
    label->show();
    label->raise();
}

bool PopUpButton::showsCautionArrow() const {
    const QLabel* label = cautionLabelOf(comboOf(this));
    // isHidden() tells whether the label itself was hidden, so the answer also holds while the
    // window is not on screen.
    return label && !label->isHidden() && !label->pixmap().isNull();
}

void PopUpButton::setEnabled(bool enabled) { Control::setEnabled(enabled); }
void PopUpButton::setFont(const Font& f) { Control::setFont(f); }

void PopUpButton::noteActivated(int index) {
    // An action may drop the last outside reference to the button; this one keeps it alive until
    // sendAction returns.
    Ref<Object> keep = shared_from_this();
    Ref<MenuItem> item = itemAtIndex(index);
    if (!item || !item->isEnabled() || item->isSeparatorItem()) {
        // The combo has already moved to the chosen row, so it is set back to the selection still
        // in force.
        selectItemAtIndex(selected_);
        return;
    }
    // Stored before the actions run, so that their code reads the new selection.
    selected_ = index;
    item->performAction();
    sendAction();
}
}  // namespace ui
