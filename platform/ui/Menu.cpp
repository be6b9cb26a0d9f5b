/*
 * Keeps menus and their items as plain objects and builds a throwaway QMenu tree for each popup.
 * Before the tree is filled, each menu lets its delegate bring the items up to date; after it
 * closes, a map from QAction to item leads from the choice back to the item, whose action then
 * runs. Key equivalents take another path, a walk through the items without Qt. An item belongs to
 * at most one menu, and back links from item to menu and from submenu to supermenu are set as they
 * are attached.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/private/MenuItemLook.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/TestHook.h"

namespace ui {
using namespace detail;

namespace {
using ActionMap = std::map<QAction*, WeakRef<MenuItem>>;

// Made at first use, so a handler can be set whatever the order in which static objects are set
// up.
TestHook<Menu::TestHandler>& testHook() {
    static TestHook<Menu::TestHandler> hook;
    return hook;
}

// The text colour of an item's attributed title, on its action.
constexpr const char* kTextColorProperty = "jexoTextColor";

// A QMenu that draws the actions carrying a text colour in it (disabled and highlighted
// items keep the style's colours, so they still read as such).
class AttributedMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        if (!option || !action) return;
        const QVariant color = action->property(kTextColorProperty);
        if (!color.isValid()) return;
        // Styles differ in which of these roles they draw menu text with, so the colour goes into
        // the three of them.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                option->palette.setColor(group, role, color.value<QColor>());
    }
};

// Qt's own names are crossed here: Control becomes "Meta" and Command becomes "Ctrl", which is how
// Qt names these keys on macOS. Qt reads letters without regard to case, so a capital has to ask
// for Shift itself: "s" with Command gives Ctrl+S, "S" with Command gives Shift+Ctrl+S.
QKeySequence keySequence(const MenuItem& item) {
    const std::string& key = item.keyEquivalent();
    if (key.empty()) return {};
    uint32_t m = item.keyEquivalentModifierMask();
    QString text;
    if (m & kControlKeyMask) text += "Meta+";
    if (m & kAlternateKeyMask) text += "Alt+";
    bool upper = key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]));
    if ((m & kShiftKeyMask) || upper) text += "Shift+";
    if (m & kCommandKeyMask) text += "Ctrl+";
    text += qs(key).toUpper();
    return QKeySequence(text);
}

// Fills qm from menu and calls itself for submenus, adding to one shared map, so a choice at any
// depth can be found. A menu without a font of its own takes the nearest one above it.
void fill(QMenu* qm, Menu& menu, ActionMap& actions, const std::optional<Font>& inheritedFont = std::nullopt) {
    // Has to come before the items are read, since the delegate may add, remove or change them.
    menu.update();
    qm->setTitle(qs(menu.title()));
    const std::optional<Font> font = menu.font() ? menu.font() : inheritedFont;
    if (font) qm->setFont(qfont(*font));
    qm->setToolTipsVisible(true);
    for (const Ref<MenuItem>& item : menu.items()) {
        if (item->isSeparatorItem()) {
            // Separators stay out of the map; they cannot be chosen.
            qm->addSeparator()->setVisible(!item->isHidden());
            continue;
        }
        const MenuItemLook look = menuItemLook(*item);
        QString title = QString(item->indentationLevel() * 4, ' ') + look.text;
        QAction* a;
        if (item->hasSubmenu()) {
            auto* sub = new AttributedMenu(title, qm);
            qm->addMenu(sub);
            fill(sub, *item->submenu(), actions, font);
            // The recursive call has just set the submenu's own title; the parent shows the item's
            // title, so it is put back.
            sub->setTitle(title);
            a = sub->menuAction();
        } else {
            a = qm->addAction(title);
            a->setShortcut(keySequence(*item));
            // Otherwise it is left to the platform whether a context menu shows its shortcuts.
            a->setShortcutVisibleInContextMenu(true);
        }
        a->setEnabled(item->isEnabled());
        a->setVisible(!item->isHidden());
        a->setToolTip(qs(item->toolTip()));
        // Every state other than Off gets the same check mark.
        if (item->state() != ControlState::Off) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (item->image()) a->setIcon(QIcon(QPixmap::fromImage(qimage(*item->image()))));
        if (look.font) a->setFont(*look.font);
        if (look.color) a->setProperty(kTextColorProperty, *look.color);
        // The map holds items weakly, so one that is dropped while the menu is open is not kept
        // alive by it.
        actions[a] = item;
    }
}

std::string lower(std::string s) {
    // std::tolower is undefined for negative values, which bytes above 127 are where char is
    // signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// MenuItem ------------------------------------------------------------------------------------

Ref<MenuItem> MenuItem::initWithTitle(const std::string& title, Action action, const std::string& keyEquivalent) {
    Ref<MenuItem> item = makeObject<MenuItem>(title);
    item->action_ = std::move(action);
    item->keyEquivalent_ = keyEquivalent;
    return item;
}

Ref<MenuItem> MenuItem::separatorItem() {
    Ref<MenuItem> item = makeObject<MenuItem>("");
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void MenuItem::setAttributedTitle(const Ref<AttributedString>& title) {
    // An empty attributed title counts as none.
    attributedTitle_ = title && title->length() > 0 ? title->copy() : nullptr;
}

void MenuItem::setSubmenu(const Ref<Menu>& m) {
    // The old submenu is released first: when the same menu is set again, the last line restores
    // the link that this one clears. An item not yet in a menu passes on a null link, and
    // insertItem fills it in later.
    if (submenu_) submenu_->supermenu_ = nullptr;
    submenu_ = m;
    if (m) m->supermenu_ = menu_;
}

bool MenuItem::performAction() {
    if (!enabled_ || separator_) return false;
    // The action may remove this item from its menu and so drop the last other reference to it.
    Ref<Object> keep = shared_from_this();
    return action_.perform(this);
}

// Menu ----------------------------------------------------------------------------------------

Ref<Menu> Menu::initWithTitle(const std::string& title) { return makeObject<Menu>(title); }

Menu::~Menu() = default;

void Menu::prepareToBeDeleted() {
    // Makes a second call do nothing.
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    cancelTracking();
    // Items can outlive the menu through references held elsewhere; with the link cleared they can
    // be inserted into another menu.
    for (const Ref<MenuItem>& item : items_) item->menu_ = nullptr;
    items_.clear();
}

void Menu::addItem(const Ref<MenuItem>& item) { insertItem(item, numberOfItems()); }

Ref<MenuItem> Menu::addItemWithTitle(const std::string& title, Action action, const std::string& keyEquivalent) {
    Ref<MenuItem> item = MenuItem::initWithTitle(title, std::move(action), keyEquivalent);
    addItem(item);
    return item;
}

void Menu::addSeparatorItem() { addItem(MenuItem::separatorItem()); }

void Menu::insertItem(const Ref<MenuItem>& item, long index) {
    if (!item) return;
    if (item->menu_) {
        KXLog("err: menu item \"%s\" is already in a menu", item->title().c_str());
        return;
    }
    // An index out of range goes to the nearer end: in a menu of 3 items, -5 becomes 0 and 99
    // becomes 3, which appends.
    index = std::clamp(index, 0L, numberOfItems());
    items_.insert(items_.begin() + index, item);
    item->menu_ = this;
    if (item->submenu_) item->submenu_->supermenu_ = this;
}

// For an item that is not here this relies on kNotFound lying outside the valid indexes, so that
// removeItemAtIndex ignores it. The lookups by tag and title rest on the same rule in itemAtIndex.
void Menu::removeItem(const Ref<MenuItem>& item) { removeItemAtIndex(indexOfItem(item.get())); }

void Menu::removeItemAtIndex(long index) {
    if (index < 0 || index >= numberOfItems()) return;
    items_[size_t(index)]->menu_ = nullptr;
    items_.erase(items_.begin() + index);
}

void Menu::removeAllItems() {
    for (const Ref<MenuItem>& item : items_) item->menu_ = nullptr;
    items_.clear();
}

Ref<MenuItem> Menu::itemAtIndex(long index) const {
    return index >= 0 && index < numberOfItems() ? items_[size_t(index)] : nullptr;
}

Ref<MenuItem> Menu::itemWithTag(long tag) const { return itemAtIndex(indexOfItemWithTag(tag)); }
Ref<MenuItem> Menu::itemWithTitle(const std::string& title) const { return itemAtIndex(indexOfItemWithTitle(title)); }

long Menu::indexOfItem(const MenuItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return long(i);
    return kNotFound;
}

long Menu::indexOfItemWithTag(long tag) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->tag() == tag) return long(i);
    return kNotFound;
}

long Menu::indexOfItemWithTitle(const std::string& title) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->title() == title) return long(i);
    return kNotFound;
}

// Compares identity, not content; the first match wins, and a null argument finds the first item
// with no represented object.
long Menu::indexOfItemWithRepresentedObject(const Object* o) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->representedObject().get() == o) return long(i);
    return kNotFound;
}

void Menu::setTestHandler(TestHandler handler) { testHook().set(std::move(handler)); }

// Answers whether an item was chosen, not whether its action ran: a disabled item picked by the
// test handler still gives true. The location is in the view's coordinates, or in screen
// coordinates without a view.
bool Menu::popUpMenuPositioningItem(const MenuItem* positioned, gfx::Point location, View* view) {
    // The handler stands in for the whole popup: no QMenu is built, and neither update nor the
    // delegate's open and close calls happen on this path.
    if (TestHandler handler = testHook().get()) {
        Ref<Object> keep = shared_from_this();
        lastChosen_.reset();
        Ref<MenuItem> item = handler(*this);
        if (!item) return false;
        lastChosen_ = item;
        item->performAction();
        return true;
    }
    if (!haveGuiApplication()) return false;
    // exec below runs a nested event loop, in which an event can ask for this same menu again.
    if (showing_) {
        KXLog("err: menu \"%s\" is already showing", title_.c_str());
        return false;
    }
    // Events handled while the menu is open, or the chosen action, may release the last outside
    // reference to it.
    Ref<Object> keep = shared_from_this();
    AttributedMenu qm;
    ActionMap actions;
    fill(&qm, *this, actions);
    // Qt opens the menu with this action at the given point; while it is null, the menu's corner
    // goes there.
    QAction* at = nullptr;
    for (auto& [a, item] : actions)
        if (item.lock().get() == positioned) at = a;
    gfx::Point global = view ? view->convertPointToScreen(location) : location;
    gfx::Rect ws = Screen::toWindowSystem(gfx::Rect(global.x, global.y, 0, 0));
    QPointer<QMenu> guard(&qm);
    showing_ = &qm;
    lastChosen_.reset();
    // Held until the function ends, so that d is still valid for menuDidClose.
    Ref<Object> delegate = delegate_.lock();
    auto* d = dynamic_cast<MenuDelegate*>(delegate.get());
    if (d) d->menuWillOpen(this);
    QAction* chosen = qm.exec(QPoint(int(ws.x()), int(ws.y())), at);
    // Cleared before menuDidClose, because qm is no longer running and cancelTracking must not act
    // on it.
    showing_ = nullptr;
    if (d) d->menuDidClose(this);
    if (!chosen) return false;
    auto it = actions.find(chosen);
    if (it == actions.end()) return false;
    // The item may have gone while the menu was open; that counts as no choice.
    Ref<MenuItem> item = it->second.lock();
    if (!item) return false;
    // Set before the action runs, so that it already names this item during the action.
    lastChosen_ = item;
    item->performAction();
    return true;
}

// Lets the delegate rebuild the menu freely in menuNeedsUpdate, then asks for a count. A negative
// count leaves the items alone; otherwise the list is cut or padded with blank items at its end,
// and updateItem fills them in turn until it answers false. With 5 items, an answer of 3 drops the
// last two, and 8 adds three blanks.
void Menu::update() {
    Ref<Object> keep = delegate_.lock();
    auto* d = dynamic_cast<MenuDelegate*>(keep.get());
    if (!d) return;
    Ref<Object> self = shared_from_this();
    d->menuNeedsUpdate(this);
    const long wanted = d->numberOfItemsInMenu(this);
    if (wanted < 0) return;
    constexpr long kMostItems = 100000;  // a delegate's answer, not a size to trust blindly
    const long count = std::min(wanted, kMostItems);
    while (numberOfItems() > count) removeItemAtIndex(numberOfItems() - 1);
    while (numberOfItems() < count) addItemWithTitle("");
    for (long i = 0; i < count; ++i) {
        Ref<MenuItem> item = itemAtIndex(i);
        // The delegate can also remove items during this loop, so an index below count may have no
        // item any more.
        if (!item || !d->updateItem(this, item.get(), i, false)) break;
    }
}

void Menu::popUpContextMenu(const Event& e, View* view) {
    // From window to view coordinates, as popUpMenuPositioningItem expects them when it has a
    // view.
    gfx::Point p = view ? view->convertPointFromView(e.locationInWindow, nullptr) : e.locationInWindow;
    popUpMenuPositioningItem(nullptr, p, view);
}

void Menu::cancelTracking() {
    // Closing ends the running exec without a choice, so the popup answers false.
    if (showing_) static_cast<QMenu*>(showing_)->close();
}

// Searches depth first in item order, and the first usable match ends the search with whatever its
// action answers. It takes the items as they stand, without calling update.
bool Menu::performKeyEquivalent(const Event& e) {
    if (e.type != EventType::KeyDown) return false;
    // Other modifier bits in the event are ignored, so they cannot spoil a match.
    constexpr uint32_t relevant = kShiftKeyMask | kControlKeyMask | kAlternateKeyMask | kCommandKeyMask;
    std::string key = lower(e.charactersIgnoringModifiers);
    for (const Ref<MenuItem>& item : items_) {
        if (item->hasSubmenu()) {
            if (item->submenu()->performKeyEquivalent(e)) return true;
            // An item with a submenu is not matched by its own key equivalent.
            continue;
        }
        const std::string& k = item->keyEquivalent();
        if (k.empty() || !item->isEnabled() || item->isHidden()) continue;
        uint32_t want = item->keyEquivalentModifierMask() & relevant;
        // The same rule as in keySequence: "S" with Command matches only when Shift is down too,
        // though both keys are compared in lower case.
        if (k.size() == 1 && std::isupper(static_cast<unsigned char>(k[0]))) want |= kShiftKeyMask;
        if (lower(k) == key && (e.modifierFlags & relevant) == want) return item->performAction();
    }
    return false;
}
}  // namespace ui
