// PopUpButtonUIObject: lifecycle, the menu and the selection.
#include "app/uiobjects/popup/PopUpButtonUIObject.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Menu.h"

namespace {
// Auto-enabling is switched off on each menu made here, so an item's enabled state stays the one
// set on the item, as refillKeepingItemSettings() does for disabled entries.
Ref<KXMenuRep> newMenuRep(const KXMenuItemRep::Title& title) {
    Ref<KXMenuRep> menu = KXMenuRep::initWithTitle(title);
    menu->setAutoenablesItems(false);
    return menu;
}

// The first item that is on, depth-first, and its position (an item with a submenu has none).
bool findItemThatIsOn(const KXMenuRep& menu, int64_t& position, Ref<KXMenuItemRep>& found) {
    // The position is one running count shared by the whole recursion: each leaf that is not on
    // adds one, separators included, and a folder adds nothing itself. For A, a folder with B and
    // C, then D, with C on, A and B are counted and C gets position 2. When nothing is on, the
    // position ends as the number of leaves, so look at the return value first.
    bool done = false;
    menu.itemArray()->lockForEach([&](const Ref<KXMenuItemRep>& item) {
        if (Ref<KXMenuRep> below = item->submenu())
            done = findItemThatIsOn(*below, position, found);
        else if (item->state() == 1)
            done = static_cast<bool>(found = item);
        else
            ++position;
        // Ends the walk at the first hit. If it went on, a later folder without a chosen item
        // would set done back to false and lose the item found.
        return !done;
    });
    return done;
}
}  // namespace

// The real menu's delegate: its opening and closing are the pop-up's tracking.
class PopUpMenuTracking : public Object, public ui::MenuDelegate {
public:
    explicit PopUpMenuTracking(const Ref<PopUpButtonUIObject>& popUp) : popUp_(popUp) {}
    void menuWillOpen(ui::Menu* menu) override {
        Ref<PopUpButtonUIObject> p = popUp_.lock();
        if (!p || !menu) return;
        // The cancel function is stored in the pop-up for as long as the menu tracks, so it holds
        // the menu weakly and does nothing once the menu is gone.
        WeakRef<ui::Menu> weak = menu->selfRef<ui::Menu>();
        p->menuBeginTracking([weak] {
            if (Ref<ui::Menu> m = weak.lock()) m->cancelTracking();
        });
    }
    void menuDidClose(ui::Menu*) override {
        if (Ref<PopUpButtonUIObject> p = popUp_.lock()) p->menuEndTracking();
    }

private:
    // Weak, because the pop-up keeps this object in menuObserver_; a strong reference back would
    // make a cycle and neither would be freed.
    WeakRef<PopUpButtonUIObject> popUp_;
};

// ---- lifecycle

Ref<PopUpButtonUIObject> PopUpButtonUIObject::make() { return makeItem<PopUpButtonUIObject>(); }

// Sets up what needs a reference to the pop-up itself: the menu's delegate and the redraw
// observer. The observer's lambda holds the pop-up weakly, so a registered notification doesn't
// keep it alive, and the token is kept for prepareToBeDeleted() to remove.
void PopUpButtonUIObject::generalInit() {
    KXUIObject::generalInit();
    auto self = selfRef<PopUpButtonUIObject>();
    buttonMenuRep_ = newMenuRep("ASDF");
    buttonMenuRep_->setDelegate(self);
    WeakRef<PopUpButtonUIObject> weak = self;
    redrawToken_ = NotificationCenter::defaultCenter().addObserver(kRedrawButtonsNotification, nullptr,
                                                                   [weak](const Notification&) {
                                                                       if (auto popUp = weak.lock())
                                                                           popUp->redrawNotification();
                                                                   });
}

// Takes the pop-up apart in a fixed order: first whatever could still call in (inspector, open
// menu, notification), then the navigation receivers, then the menus, and the base class last. A
// second call returns at once when objectDeleted() is already true.
void PopUpButtonUIObject::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (inspected()) uninspectThisObject(this);
    cancelTrackingIfNeeded();
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    {
        // Nothing makes them from here on; those made go with the pop-up.
        std::lock_guard lk(navLock_);
        // makeNav() holds the same lock from its test of this flag to the end of its work. So
        // either it has finished and the loop below finds its receivers, or it sees the flag and
        // makes none.
        navClosed_ = true;
    }
    for (const auto& r : navReceivers()) r->prepareToBeDeleted();
    Ref<KXMenuRep> menu;
    Ref<ui::Menu> shown;
    {
        // The menus are moved out under the lock and taken apart after it is released, so nothing
        // called during their teardown meets a held menuLock_. From here on buttonMenuRep_ is
        // null, which is why methods that use it under the lock test it first.
        std::unique_lock lk(menuLock_);
        menu = std::move(buttonMenuRep_);
        shown = std::move(buttonMenu_);
        trackingMenu_ = false;
        cancelTracking_ = nullptr;
    }
    if (menu) menu->prepareToBeDeleted();
    // The real menu belongs to the window system.
    if (shown)
        dispatch::asyncMainOrNow([shown] {
            // The lambda owns a reference to the menu, so the menu lives until the main thread has
            // run this, even if the pop-up is freed before.
            shown->cancelTracking();
            shown->removeAllItems();
        });
    KXUIObject::prepareToBeDeleted();
}

std::string PopUpButtonUIObject::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<PopUpButtonUIObject ") + address + ", " + displayString() + ">";
}

// Most pop-ups never have a navigation receiver bound: they are made when something first asks
// for one (an inspector, a snapshot or a drop that sets one, a test), not with every pop-up.
const PopUpButtonUIObject::NavReceivers& PopUpButtonUIObject::makeNav() const {
    // The lock is held for the whole construction, so two threads asking at once get one set. The
    // flag is tested again under it because another thread may have finished while this one
    // waited. When receivers can no longer be made, nav_ is returned as it stands, possibly
    // without any, so callers must allow for that.
    std::lock_guard lk(navLock_);
    if (navMade_.load(std::memory_order_acquire) || navClosed_ || objectDeleted()) return nav_;
    // Not while the last reference goes (the teardown runs then).
    auto self =
        std::dynamic_pointer_cast<PopUpButtonUIObject>(std::const_pointer_cast<Object>(weak_from_this().lock()));
    if (!self) return nav_;
    NavReceivers made{
        BoolNodeReceiver::createWithSrc(kNoSrcChosen, false),  BoolNodeReceiver::createWithSrc(kNoSrcChosen, false),
        BoolNodeReceiver::createWithSrc(kNoSrcChosen, false),  FloatNodeReceiver::createWithSrc(kNoSrcChosen, false),
        FloatNodeReceiver::createWithSrc(kNoSrcChosen, false), StringNodeReceiver::createWithSrc(kNoSrcChosen, false)};
    // This order gives each receiver its number k, 0 to 5. navReceivers(), navReceiverKeys(),
    // applyNavSettings() and the default-state snapshots use the same numbers, so a change of
    // order has to be made in all of them.
    const Ref<KXNodeReceiver> receivers[] = {made.moveUp,   made.moveDown, made.random,
                                             made.floatPos, made.index,    made.itemName};
    for (size_t k = 0; k < 6; ++k) {
        applyNavSettings(*receivers[k], k);
        receivers[k]->setDelegate(self);
    }
    // The receivers may be made long after the pop-up got its description, so a stored one is
    // handed to the new set here.
    if (navDescription_) describeNavReceivers(made, *navDescription_);
    nav_ = std::move(made);
    // Set last, with release order: a thread that reads true with acquire order then also sees the
    // finished nav_. Set any earlier, it could let a thread read a half-filled set.
    navMade_.store(true, std::memory_order_release);
    return nav_;
}

// Empty until the receivers have been made; asking here doesn't make them. Callers take an empty
// list to mean that there is nothing to reset, compare or tear down.
std::vector<Ref<KXNodeReceiver>> PopUpButtonUIObject::navReceivers() const {
    const NavReceivers* n = madeNav();
    if (!n) return {};
    return {n->moveUp, n->moveDown, n->random, n->floatPos, n->index, n->itemName};
}

// The pop-up's own settings by receiver number. The three boolean ones (k 0 to 2) get no echo. The
// two decimal ones lose effects and scaling, and differ in one flag: floatPos (k 3) is normalized,
// index (k 4) is not. The string receiver (k 5) matches neither test and stays as made.
void PopUpButtonUIObject::applyNavSettings(KXNodeReceiver& r, size_t k) {
    if (k < 3) r.setEchoAllowed(false);
    if (auto* f = dynamic_cast<FloatNodeReceiver*>(&r)) {
        f->setUseNumFX(false);
        f->setScaleFlag(false);
        f->setNormalizedFlag(k != 4);
    }
}

// Compares a receiver's snapshot with that of a newly made one of the same number. The reference
// set is built once, on the first call, and its temporary receivers are torn down as soon as their
// snapshots are taken. k must be below 6, as it indexes both lists unchecked.
bool PopUpButtonUIObject::navReceiverInDefaultState(size_t k) const {
    // The receivers' own defaults differ from the settings a pop-up gives them (the decimal
    // ones use no effects and no scaling), so a fresh set-up is the reference.
    static const std::vector<Value> pristine = [] {
        std::vector<Value> snaps;
        const Ref<KXNodeReceiver> fresh[] = {BoolNodeReceiver::createWithSrc(kNoSrcChosen, false),
                                             BoolNodeReceiver::createWithSrc(kNoSrcChosen, false),
                                             BoolNodeReceiver::createWithSrc(kNoSrcChosen, false),
                                             FloatNodeReceiver::createWithSrc(kNoSrcChosen, false),
                                             FloatNodeReceiver::createWithSrc(kNoSrcChosen, false),
                                             StringNodeReceiver::createWithSrc(kNoSrcChosen, false)};
        for (size_t i = 0; i < 6; ++i) {
            applyNavSettings(*fresh[i], i);
            snaps.push_back(fresh[i]->createSnapshot());
            fresh[i]->prepareToBeDeleted();
        }
        return snaps;
    }();
    // Unmade ones are as fresh.
    const auto receivers = navReceivers();
    if (receivers.empty()) return true;
    const Ref<KXNodeReceiver>& r = receivers[k];
    // The qualified call runs the base class's test and bypasses any override in the receiver's
    // own class, whose idea of a default wouldn't include the pop-up's settings. The snapshot
    // comparison covers the rest.
    return r->KXNodeReceiver::defaultState() && r->createSnapshot() == pristine[k];
}

void PopUpButtonUIObject::resetNavReceiver(size_t k) {
    const auto receivers = navReceivers();
    if (receivers.empty()) return;
    const Ref<KXNodeReceiver>& r = receivers[k];
    r->resetToDefault();
    // The reset brings back the receiver's own defaults, which are not the pop-up's. Without
    // applying the settings again, a receiver just reset could be reported as changed by
    // navReceiverInDefaultState().
    applyNavSettings(*r, k);
}

// Key k names receiver k in the order of navReceivers().
const std::vector<std::string>& PopUpButtonUIObject::navReceiverKeys() {
    static const std::vector<std::string> keys{"moveUpReceiver",   "moveDownReceiver", "randomReceiver",
                                               "floatPosReceiver", "indexReceiver",    "itemNameReceiver"};
    return keys;
}

// ---- helpers

Ref<PUBUIObjDelegateProtocol> PopUpButtonUIObject::popUpDelegate() const {
    // Null when there is no delegate or when it doesn't implement the pop-up protocol, so callers
    // test the result before each use.
    return std::dynamic_pointer_cast<PUBUIObjDelegateProtocol>(delegate());
}

void PopUpButtonUIObject::allViewsNeedExtraRedraw() const {
    forEachView([](UIObjectViewProtocol& v) {
        if (auto* p = dynamic_cast<PopUpButtonViewProtocol*>(&v))
            p->setNeedsExtraRedraw();
        else
            v.setNeedsRender();
    });
}

void PopUpButtonUIObject::refreshInspector() const {
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

void PopUpButtonUIObject::refreshInspectorTables() const {
    if (inspected()) inspectorInstance().setTablesNeedRefresh();
}

void PopUpButtonUIObject::cancelTrackingIfNeeded() {
    std::function<void()> cancel;
    {
        // The function is copied under the lock and called after it. Closing the menu can lead
        // straight to menuEndTracking(), which takes menuLock_ exclusively and would deadlock if
        // it were still held here.
        std::shared_lock lk(menuLock_);
        if (trackingMenu_) cancel = cancelTracking_;
    }
    // The open menu belongs to the window system: it is closed on the main thread.
    if (cancel) dispatch::asyncMainOrNow(std::move(cancel));
}

// Takes the position and tag of the chosen item again after the menu changed. The caller holds
// menuLock_; selectedItemLock_ is taken second, the order used wherever both are held. With B
// chosen in A, B, C, removing A moves the index from 1 to 0.
void PopUpButtonUIObject::recountSelectionLocked() {
    int64_t position = 0;
    Item on;
    const bool found = buttonMenuRep_ && findItemThatIsOn(*buttonMenuRep_, position, on);
    std::unique_lock lk(selectedItemLock_);
    // The item that is on counts only if its title is still the chosen name. Otherwise index and
    // tag become -1, while the name and the displayed text stay, so the choice can be found again
    // by title. The test of found comes first because the item is null without a hit.
    const bool chosen = found && on->title() == lastSelectedItemName_;
    selectedItemIndex_ = chosen ? position : -1;
    selectedItemTag_ = chosen ? static_cast<int32_t>(on->tag()) : -1;
}

// Callers release menuLock_ before this, so the delegate can query or change the menu from its
// handler without deadlock.
void PopUpButtonUIObject::contentsChanged() {
    refreshInspectorTables();
    if (auto d = popUpDelegate()) d->buttonMenuContentsChanged(this);
}

PopUpButtonUIObject::Title PopUpButtonUIObject::itemDescription() const {
    std::string d = uiItemDescription();
    return d.empty() ? std::nullopt : Title(d);
}

// The pop-up owns its items and each item stores this action, so the action holds the pop-up
// weakly to avoid a cycle. A sender that is not a menu item is ignored; a real one is chosen with
// output.
KXMenuItemRep::Action PopUpButtonUIObject::itemAction() {
    WeakRef<PopUpButtonUIObject> weak = selfRef<PopUpButtonUIObject>();
    return [weak](Object* sender) {
        auto self = weak.lock();
        auto* item = dynamic_cast<KXMenuItemRep*>(sender);
        if (self && item) self->itemChosen(item->selfRef<KXMenuItemRep>(), true);
    };
}

// Connects an item to this pop-up. A plain item gets only target and action; an editable one also
// gets the delegate, through which its title and receiver changes come back, unless the caller
// declines that.
void PopUpButtonUIObject::adoptItem(const Ref<KXMenuItemRep>& item, bool delegate) {
    item->setTarget(shared_from_this());
    item->setAction(itemAction());
    if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item); editable && delegate)
        editable->setDelegate(shared_from_this());
}

Ref<PUBMenuItem> PopUpButtonUIObject::makeMenuItem(const Title& title, const Title& description) {
    Ref<PUBMenuItem> item = PUBMenuItem::createWithTitle(title);
    if (!item) {
        KXLog("\t\tERR: couldn't make item %s", "-[PopUpButtonUIObject addItemWithTitle:]");
        return nullptr;
    }
    item->setUIItemDescription(description);
    adoptItem(item, true);
    return item;
}

// ---- queries

Ref<KXMenuRep> PopUpButtonUIObject::buttonMenuRep() const {
    // The caller gets its own reference. setButtonMenuWithMenuRep() may replace the menu right
    // after the lock is released, and the caller then holds the previous one.
    std::shared_lock lk(menuLock_);
    return buttonMenuRep_;
}

int32_t PopUpButtonUIObject::indexOfSelectedItem() const {
    // A deleted pop-up answers 0 here, while selectedItemIndex() always gives the stored position.
    // In both, -1 means that nothing is chosen.
    if (deleted()) return 0;
    std::shared_lock lk(selectedItemLock_);
    return static_cast<int32_t>(selectedItemIndex_);
}

int32_t PopUpButtonUIObject::selectedItemIndex() const {
    std::shared_lock lk(selectedItemLock_);
    return static_cast<int32_t>(selectedItemIndex_);
}

int32_t PopUpButtonUIObject::selectedItemTag() const {
    std::shared_lock lk(selectedItemLock_);
    return selectedItemTag_;
}

std::string PopUpButtonUIObject::displayString() const {
    std::shared_lock lk(selectedItemLock_);
    return displayString_;
}

PopUpButtonUIObject::Title PopUpButtonUIObject::lastSelectedItemName() const {
    std::shared_lock lk(selectedItemLock_);
    return lastSelectedItemName_;
}

PopUpButtonUIObject::Item PopUpButtonUIObject::selectedItem() const {
    // The index is read and its lock released before menuLock_ is taken. Nested, the two would be
    // locked in the reverse of the usual menu-first order, which can deadlock against
    // chooseItem().
    int32_t index = selectedItemIndex();
    if (index < 0) return nullptr;
    std::shared_lock lk(menuLock_);
    return buttonMenuRep_ ? buttonMenuRep_->hierItemAtIndex(index) : nullptr;
}

int32_t PopUpButtonUIObject::indexOfItem(const Item& item) const {
    if (!item || menuItemCount() <= 0) return -1;
    std::shared_lock lk(menuLock_);
    long index = buttonMenuRep_ ? buttonMenuRep_->hierIndexOfItem(item) : kNotFound;
    // kNotFound is compared as a long, before the result is narrowed to 32 bits, and becomes the
    // -1 that callers expect.
    return index == kNotFound ? -1 : static_cast<int32_t>(index);
}

int32_t PopUpButtonUIObject::indexOfItemWithTitle(const Title& title) const {
    if (!title || menuItemCount() <= 0) return -1;
    std::shared_lock lk(menuLock_);
    long index = buttonMenuRep_ ? buttonMenuRep_->hierIndexOfItemWithTitle(title) : kNotFound;
    return index == kNotFound ? -1 : static_cast<int32_t>(index);
}

PopUpButtonUIObject::Item PopUpButtonUIObject::itemWithTitle(const Title& title) const {
    std::shared_lock lk(menuLock_);
    return buttonMenuRep_ ? buttonMenuRep_->hierItemWithTitle(title) : nullptr;
}

std::vector<std::string> PopUpButtonUIObject::allItemNames() const {
    std::shared_lock lk(menuLock_);
    return buttonMenuRep_ ? buttonMenuRep_->allItemNames() : std::vector<std::string>{};
}

std::vector<std::string> PopUpButtonUIObject::allItemNamesRecursively() const {
    std::shared_lock lk(menuLock_);
    return buttonMenuRep_ ? buttonMenuRep_->allItemNamesRecursively() : std::vector<std::string>{};
}

std::string PopUpButtonUIObject::customArrowImage() const {
    std::lock_guard lock(customArrowImageLock_);
    return customArrowImage_;
}

void PopUpButtonUIObject::setCustomArrowImage(const std::string& name) {
    {
        std::lock_guard lock(customArrowImageLock_);
        if (customArrowImage_ == name) return;
        customArrowImage_ = name;
    }
    // Outside the lock, so a view that reads customArrowImage() while being told doesn't block on
    // it. Setting the same name again returns earlier and causes no redraw.
    allViewsNeedRender();
}

void PopUpButtonUIObject::setUserEditableContents(bool flag) {
    userEditableContents_.store(flag);
    refreshInspector();
}

// ---- selection

template <class Lookup>
void PopUpButtonUIObject::chooseLookedUp(bool output, Lookup&& lookup) {
    // The lookup runs under the shared lock, which is released before itemChosen(), because
    // chooseItem() takes the same lock exclusively. A lookup that finds nothing passes null on, so
    // selecting an unknown title, tag or position clears the current choice.
    Item item;
    {
        std::shared_lock lk(menuLock_);
        if (buttonMenuRep_) item = lookup(*buttonMenuRep_);
    }
    itemChosen(item, output);
}

void PopUpButtonUIObject::selectItem(const Item& item, bool output) { itemChosen(item, output); }

void PopUpButtonUIObject::selectItemAtIndex(int32_t position, bool output) {
    chooseLookedUp(output, [&](const KXMenuRep& menu) -> Item {
        return position >= 0 && position < menuItemCount() ? menu.hierItemAtIndex(position) : nullptr;
    });
}

void PopUpButtonUIObject::selectItemWithTitle(const Title& title, bool output) {
    chooseLookedUp(output, [&](const KXMenuRep& menu) { return menu.hierItemWithTitle(title); });
}

void PopUpButtonUIObject::selectItemWithIndentedTitle(const Title& title, bool output) {
    chooseLookedUp(output, [&](const KXMenuRep& menu) { return menu.hierItemWithIndentedTitle(title); });
}

void PopUpButtonUIObject::selectItemWithTag(int32_t tag, bool output) {
    chooseLookedUp(output, [&](const KXMenuRep& menu) { return menu.hierItemWithTag(tag); });
}

void PopUpButtonUIObject::selectItemWithUserInfo(const Ref<Object>& info, bool output) {
    chooseLookedUp(output, [&](const KXMenuRep& menu) { return menu.hierItemWithUserInfo(info); });
}

void PopUpButtonUIObject::selectItemWithRepresentedObject(const Ref<Object>& object, bool output) {
    chooseLookedUp(output, [&](const KXMenuRep& menu) { return menu.hierItemWithRepresentedObject(object); });
}

void PopUpButtonUIObject::selectLastItem(bool output) {
    chooseLookedUp(output, [&](const KXMenuRep& menu) { return menu.hierItemAtIndex(menu.hierNumberOfItems() - 1); });
}

void PopUpButtonUIObject::setSelectedItemIndex(int32_t position) {
    {
        std::unique_lock lk(selectedItemLock_);
        selectedItemIndex_ = position;
    }
    selectItemAtIndex(position);
}

// The caller holds selectedItemLock_ exclusively, so readers see the four fields change together.
// The dash is the text shown for no choice.
void PopUpButtonUIObject::clearSelectionLocked() {
    displayString_ = "-";
    lastSelectedItemName_.reset();
    selectedItemIndex_ = -1;
    selectedItemTag_ = -1;
}

void PopUpButtonUIObject::itemChosen(const Item& item, bool output) { chooseItem(item, output, false); }

// Every choice ends up here, from a click, a lookup or a snapshot. It marks the item and stores
// name, position and tag under both locks, then tells views, listeners and inspector with the
// locks released. While the menu is open, choices are refused, so a click's own choice is taken
// only once menuEndTracking() has run.
void PopUpButtonUIObject::chooseItem(const Item& item, bool output, bool fromSnapshot) {
    // While a snapshot loads without output only its own choice is taken.
    if (deleted() || !enabled() || trackingMenu() || (!outputOnReceiverUpdate() && !fromSnapshot)) return;
    // A choice without output gives way while actionAwaitsMain() is true; one with output, or from
    // a snapshot, goes on.
    if (!output && !fromSnapshot && actionAwaitsMain()) return;
    if (!item) {
        clearChoice(nullptr);
        return;
    }
    Title title = item->title();
    // The choice is remembered and found again by title, so an item without one can't be chosen
    // and the previous choice stays.
    if (!title) {
        KXLog("\terr: item title was nil %s", "-[PopUpButtonUIObject itemChosen:andOutput:]");
        return;
    }
    // Only the displayed text loses its indentation: an item titled "  Delay" shows as "Delay".
    // The stored name keeps the spaces, since later lookups compare it with the item's full title.
    std::string display = strings::stringByDeletingPrependedWhitespaces(*title);
    {
        // Name and position change together (menu lock first), so a menu rebuilt on another
        // thread sees either the old choice or the new one. When the menu changed since the
        // lookup, the item of that title in the new menu is taken.
        std::unique_lock menu(menuLock_);
        Item chosen = item;
        long position = buttonMenuRep_ ? buttonMenuRep_->hierSelectItem(chosen) : kNotFound;
        if (position == kNotFound && buttonMenuRep_)
            if ((chosen = buttonMenuRep_->hierItemWithTitle(title))) position = buttonMenuRep_->hierSelectItem(chosen);
        std::unique_lock lk(selectedItemLock_);
        // Sameness goes by title, not by item. With two items titled "Off" at positions 0 and 3,
        // going from the first to the second moves the index to 3 but sends no output and redraws
        // nothing. The fields are stored before the return, so a moved item still gets its new
        // position.
        const bool same = lastSelectedItemName_ == title;
        displayString_ = display;
        lastSelectedItemName_ = title;
        selectedItemIndex_ = position == kNotFound ? -1 : position;
        selectedItemTag_ = position == kNotFound ? -1 : static_cast<int32_t>(chosen->tag());
        if (same) return;  // the same choice again is only marked again, quietly
    }
    // Both locks are released by now, because views, bang() and the inspector may ask the pop-up
    // for its selection. The local copy of the text is used, so another thread's newer choice
    // can't change it midway.
    forEachPopUpView([&](UIObjectViewProtocol& v, PopUpButtonViewProtocol& p) {
        if (v.drawsInGL()) p._setDisplayString(display);
    });
    allViewsNeedExtraRedraw();
    if (output) bang();
    if (inspected()) {
        // A choice made by a receiver refreshes the inspector but doesn't ask it to select the
        // item. The flag is good for one choice and is cleared below.
        if (!receiverChoseItem()) inspectorInstance().setItemNeedsSelection();
        inspectorInstance().setNeedsRefresh();
    }
    receiverChoseItem_.store(false);
    // Runs for each changed choice, also for one without output, where bang() was skipped.
    outputPass();
}

// Clears the choice (only while it is still the one of that title, when given).
void PopUpButtonUIObject::clearChoice(const Title* onlyIf) {
    {
        // Test and clearing happen under both locks, so a new choice made after the caller looked
        // up its title is not wiped: its name differs from the given one. With nothing chosen it
        // returns before any redraw.
        std::unique_lock menu(menuLock_);
        std::unique_lock lk(selectedItemLock_);
        if (selectedItemIndex_ == -1 || (onlyIf && lastSelectedItemName_ != *onlyIf)) return;
        clearSelectionLocked();
        if (buttonMenuRep_) buttonMenuRep_->hierSelectItem(nullptr);
    }
    forEachPopUpView([](UIObjectViewProtocol& v, PopUpButtonViewProtocol& p) {
        if (v.drawsInGL()) p._setDisplayString("-");
    });
    allViewsNeedExtraRedraw();
}

// After the menu changed, the choice of that title takes its item in the new menu, or goes when
// the title went; a choice made meanwhile on another thread is left alone.
void PopUpButtonUIObject::reselectAfterMenuChange(const Title& name) {
    // The same conditions as in chooseItem(). cancelTrackingIfNeeded() may close the menu later on
    // the main thread, so tracking can still be on here; index and tag then stay as
    // recountSelectionLocked() left them.
    if (deleted() || !enabled() || trackingMenu() || !outputOnReceiverUpdate()) return;
    Item item;
    {
        std::shared_lock lk(menuLock_);
        if (buttonMenuRep_) item = buttonMenuRep_->hierItemWithTitle(name);
    }
    if (item)
        remarkSelection(item);
    else
        clearChoice(&name);
}

void PopUpButtonUIObject::remarkSelection(const Item& item) {
    // The item may have moved (an update or a sort): its position is taken again, quietly. Both
    // locks are held (menu first), so a choice made meanwhile is neither undone nor unmarked.
    std::unique_lock menu(menuLock_);
    std::unique_lock lk(selectedItemLock_);
    // Compared again under the locks: if another title was chosen since the lookup, marking this
    // item would undo that choice.
    if (lastSelectedItemName_ != item->title()) return;
    const long position = buttonMenuRep_ ? buttonMenuRep_->hierSelectItem(item) : kNotFound;
    selectedItemIndex_ = position == kNotFound ? -1 : position;
    selectedItemTag_ = position == kNotFound ? -1 : static_cast<int32_t>(item->tag());
}

// ---- the open menu

Ref<ui::Menu> PopUpButtonUIObject::createNSMenuForUserInteraction() {
    // Builds a new real menu from the current items for each opening. An earlier one that is still
    // open is closed first, taken out under the lock and emptied after it. The result is null for
    // a deleted pop-up or one without a menu.
    if (deleted()) return nullptr;
    cancelTrackingIfNeeded();
    Ref<ui::Menu> old, menu;
    {
        std::unique_lock lk(menuLock_);
        old = std::move(buttonMenu_);
        if (buttonMenuRep_) menu = buttonMenuRep_->createNSMenuFromMe();
        if (menu) {
            // The tracker is made once and reused: it holds nothing but the weak pop-up reference,
            // so successive menus can share it.
            if (!menuObserver_) menuObserver_ = std::make_shared<PopUpMenuTracking>(selfRef<PopUpButtonUIObject>());
            menu->setDelegate(menuObserver_);
        }
        buttonMenu_ = menu;
    }
    if (old) old->removeAllItems();
    return menu;
}

bool PopUpButtonUIObject::trackingMenu() const {
    std::shared_lock lk(menuLock_);
    return trackingMenu_;
}

// While the flag is set, chooseItem() refuses choices, so the selection doesn't change under an
// open menu. The cancel function is kept for whatever has to close the menu early, such as an edit
// of its items.
void PopUpButtonUIObject::menuBeginTracking(std::function<void()> cancel) {
    if (deleted()) return;
    std::unique_lock lk(menuLock_);
    trackingMenu_ = true;
    cancelTracking_ = std::move(cancel);
}

void PopUpButtonUIObject::menuEndTracking() {
    if (deleted()) return;
    {
        std::unique_lock lk(menuLock_);
        trackingMenu_ = false;
        cancelTracking_ = nullptr;
    }
    forEachPopUpView([](UIObjectViewProtocol&, PopUpButtonViewProtocol& p) { p._setMouseIsDown(false); });
}

// ---- changing the items

void PopUpButtonUIObject::addItem(const Item& item) {
    // Only editable items are accepted; any other kind, or null, is ignored without a message.
    auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item);
    if (deleted() || !editable) return;
    cancelTrackingIfNeeded();
    {
        std::unique_lock lk(menuLock_);
        if (!buttonMenuRep_) return;
        buttonMenuRep_->addItem(editable);
        // Counted from the whole menu instead of adding one, because the item may bring a submenu
        // with several selectable items.
        menuItemCount_.store(static_cast<int32_t>(buttonMenuRep_->hierNumberOfItems()));
        recountSelectionLocked();
    }
    // A separator can't be chosen, so it gets no target, action or delegate.
    if (!editable->isSeparatorItem()) adoptItem(editable, true);
    contentsChanged();
}

Ref<PUBMenuItem> PopUpButtonUIObject::addItemWithTitle(const Title& title) {
    if (deleted() || !title) return nullptr;
    cancelTrackingIfNeeded();
    Ref<PUBMenuItem> item = makeMenuItem(title, itemDescription());
    if (!item) return nullptr;
    {
        std::unique_lock lk(menuLock_);
        if (!buttonMenuRep_) return nullptr;
        buttonMenuRep_->addItem(item);
        // A new titled item has no submenu and goes to the end, so it adds exactly one position
        // and moves no other. Neither a full count nor a recount of the selection is needed.
        menuItemCount_.fetch_add(1);
    }
    contentsChanged();
    return item;
}

void PopUpButtonUIObject::addItemsWithTitles(const std::vector<std::string>& titles) {
    if (deleted() || titles.empty()) return;
    cancelTrackingIfNeeded();
    // Read once, before the lock, for the whole batch. makeMenuItem() then runs under the
    // exclusive lock, so nothing it calls may take menuLock_. The delegate hears of the batch
    // once, at the end.
    Title description = itemDescription();
    {
        std::unique_lock lk(menuLock_);
        if (!buttonMenuRep_) return;
        for (const auto& title : titles) {
            if (auto item = makeMenuItem(title, description)) {
                buttonMenuRep_->addItem(item);
                menuItemCount_.fetch_add(1);
            }
        }
    }
    contentsChanged();
}

// Adds copies and leaves the given menu as it is. Without a target item they go to the top level;
// with one, they join its submenu or become it. Giving B two items in A, B, C makes B a folder:
// the count goes from 3 to 4 and C moves from position 2 to 3.
void PopUpButtonUIObject::addItemsFromMenuRep(const Ref<KXMenuRep>& menu, const Item& toItem) {
    if (deleted() || !menu) return;
    cancelTrackingIfNeeded();
    {
        std::unique_lock lk(menuLock_);
        Ref<KXMenuRep> copies = createMenuItemRepsForMenuRep(menu);
        if (copies && buttonMenuRep_) {
            if (!toItem)
                buttonMenuRep_->addItemsFromMenuRep(copies);
            else if (Ref<KXMenuRep> below = toItem->submenu())
                below->addItemsFromMenuRep(copies);
            else
                toItem->setSubmenu(copies);
            // Counted again: an item that takes a submenu stops being selectable itself.
            menuItemCount_.store(static_cast<int32_t>(buttonMenuRep_->hierNumberOfItems()));
            recountSelectionLocked();
        }
    }
    contentsChanged();
}

void PopUpButtonUIObject::addItemsFromMenuRepToItemWithTitle(const Ref<KXMenuRep>& menu, const Title& title) {
    if (Item item = itemWithTitle(title)) addItemsFromMenuRep(menu, item);
}

void PopUpButtonUIObject::removeItem(const Item& item) {
    if (deleted() || menuItemCount() <= 0 || !item) return;
    cancelTrackingIfNeeded();
    {
        std::unique_lock lk(menuLock_);
        if (!buttonMenuRep_) return;
        buttonMenuRep_->hierRemoveItem(item);
        // Removing a folder takes its leaves along, so the count is taken anew. If the chosen item
        // went, index and tag become -1, but its name and displayed text remain.
        menuItemCount_.store(static_cast<int32_t>(buttonMenuRep_->hierNumberOfItems()));
        recountSelectionLocked();
    }
    contentsChanged();
}

// The index is where the group starts once its items have been taken out. Moving A and B of A, B,
// C, D to index 2 leaves C, D and then gives C, D, A, B; 2 is also the highest index allowed, 4
// items minus 2 moved. The group keeps the order of the list given.
bool PopUpButtonUIObject::moveTopLevelItems(const std::vector<Item>& items, long index) {
    if (deleted() || items.empty() || index < 0) return false;
    cancelTrackingIfNeeded();
    {
        std::unique_lock lk(menuLock_);
        if (!buttonMenuRep_) return false;
        std::vector<Item> moved;
        // Null entries, repeats and items that are not on the top level are skipped. A repeat
        // would otherwise be inserted twice and distort the range test below.
        for (const Item& item : items)
            if (item && buttonMenuRep_->indexOfItem(item) >= 0 &&
                std::find(moved.begin(), moved.end(), item) == moved.end())
                moved.push_back(item);
        // Checked before anything is removed, so a refused move leaves the menu as it was.
        if (moved.empty() || index > buttonMenuRep_->numberOfItems() - long(moved.size())) return false;
        for (const Item& item : moved) buttonMenuRep_->removeItem(item);
        for (size_t i = 0; i < moved.size(); ++i) buttonMenuRep_->insertItem(moved[i], index + long(i));
        recountSelectionLocked();
    }
    contentsChanged();
    return true;
}

void PopUpButtonUIObject::removeItemAtIndex(int32_t position) {
    cancelTrackingIfNeeded();
    Item item;
    {
        // The shared lock ends with this block, since removeItem() takes the same lock
        // exclusively.
        std::shared_lock lk(menuLock_);
        if (buttonMenuRep_) item = buttonMenuRep_->hierItemAtIndex(position);
    }
    if (item) removeItem(item);
}

void PopUpButtonUIObject::removeItemWithTitle(const Title& title) {
    cancelTrackingIfNeeded();
    if (Item item = itemWithTitle(title)) removeItem(item);
}

void PopUpButtonUIObject::removeAllItems() {
    if (deleted()) return;
    cancelTrackingIfNeeded();
    {
        std::unique_lock lk(menuLock_);
        if (buttonMenuRep_) buttonMenuRep_->removeAllItems();
        menuItemCount_.store(0);
        // Drops index and tag but keeps the chosen name. If an item of that title is added and
        // chosen later, chooseItem() sees the same choice and only marks it, without output.
        recountSelectionLocked();
    }
    contentsChanged();
}

void PopUpButtonUIObject::refillWithTitles(const std::vector<std::string>& titles,
                                           const std::optional<std::string>& chosen) {
    std::vector<FillItem> items;
    for (const std::string& t : titles) items.push_back({t});
    refillKeepingItemSettings(items);
    // Chosen without output, and only if the refill hasn't already left that title selected. A
    // title that isn't in the list clears the choice.
    if (chosen && titleOfSelectedItem() != *chosen) selectItemWithTitle(*chosen, false);
}

// Refills the menu only when the entries differ, and returns whether it did. An unchanged list
// therefore costs one comparison and neither rebuilds items nor notifies the delegate.
bool PopUpButtonUIObject::refillKeepingItemSettings(const std::vector<FillItem>& items) {
    if (deleted()) return false;
    // The titled items in order, each beside the fill item at its place: one pass, and a title
    // listed twice compares each of its items.
    std::vector<Item> titled;
    {
        std::shared_lock lk(menuLock_);
        if (buttonMenuRep_)
            for (const Item& item : buttonMenuRep_->itemArray()->lockCreateArrayCopy())
                if (item->title()) titled.push_back(item);
    }
    // Items are compared place by place, so A, B against B, A counts as different. Only the top
    // level is looked at, and untitled items are left out. The size test comes first and keeps
    // titled[i] in range.
    bool same = titled.size() == items.size();
    for (size_t i = 0; same && i < items.size(); ++i) {
        const Item& item = titled[i];
        // Represented objects are compared by their description text, and only when the fill entry
        // has one; an entry without one accepts whatever the item holds.
        const Ref<Object> shown = item->representedObject();
        same = *item->title() == items[i].title && item->enabled() == items[i].enabled &&
               (!items[i].representedObject ||
                (shown && shown->description() == items[i].representedObject->description()));
    }
    if (same) return false;
    // Taken before the items go, as it carries the settings to the new ones. An empty menu has
    // nothing to keep, and the null value then skips the load below.
    const Value keep = menuItemCount() > 0 ? createSnapshot() : Value();
    removeAllItems();
    for (const FillItem& f : items)
        if (Ref<PUBMenuItem> item = addItemWithTitle(f.title)) {
            if (f.representedObject) item->setRepresentedObject(f.representedObject);
            if (!f.enabled) item->setEnabled(false);
        }
    // Loaded after the refill, when there are items again to receive the settings, and without
    // output.
    if (!keep.isNull()) loadSnapshotAndOutput(keep, false);
    return true;
}

void PopUpButtonUIObject::setButtonMenuWithMenuRep(const Ref<KXMenuRep>& source) {
    if (deleted()) return;
    cancelTrackingIfNeeded();
    {
        std::unique_lock lk(menuLock_);
        if (!buttonMenuRep_) return;
        // The given menu is copied, never adopted, so later changes to it don't reach the pop-up.
        // A null or empty source gives no copy, and a new empty menu takes its place, which keeps
        // buttonMenuRep_ usable.
        Ref<KXMenuRep> fresh = createMenuItemRepsForMenuRep(source);
        if (!fresh) fresh = newMenuRep("");
        fresh->setDelegate(shared_from_this());
        buttonMenuRep_ = fresh;
        menuItemCount_.store(static_cast<int32_t>(fresh->hierNumberOfItems()));
        recountSelectionLocked();
    }
    contentsChanged();
}

void PopUpButtonUIObject::updateButtonMenuRepWithContentsOfMenuRep(const Ref<KXMenuRep>& source) {
    if (deleted() || !source) return;
    cancelTrackingIfNeeded();
    Title name;
    {
        std::unique_lock lk(menuLock_);
        if (!buttonMenuRep_) return;
        name = lastSelectedItemName();  // choices take the menu lock: this is the current one
        // Merged in place, unlike setButtonMenuWithMenuRep(): an item with an equal in the source
        // stays the same object and only takes over settings, so references to it stay good.
        updateMenuRepAWithContentsOfMenuRepB(buttonMenuRep_, source);
        menuItemCount_.store(static_cast<int32_t>(buttonMenuRep_->hierNumberOfItems()));
        recountSelectionLocked();
    }
    // Needs menuLock_ released, as it takes the lock itself. The name is the one read before the
    // merge, which may have cleared the stored one.
    if (name) reselectAfterMenuChange(name);
    contentsChanged();
}

void PopUpButtonUIObject::shallowSortItemsWithComparator(const KXMenuRep::Comparator& comparator) {
    if (deleted() || !comparator) return;
    cancelTrackingIfNeeded();
    {
        std::unique_lock lk(menuLock_);
        if (buttonMenuRep_) buttonMenuRep_->shallowSortItemsWithComparator(comparator);
        // Sorting changes no count but can move the chosen item, so its position is taken again at
        // once. Only the top level is sorted.
        recountSelectionLocked();
    }
    if (Title name = lastSelectedItemName()) reselectAfterMenuChange(name);
    contentsChanged();
}

void PopUpButtonUIObject::resetAllMenuItemsToDefaultState() {
    std::shared_lock lk(menuLock_);
    if (!buttonMenuRep_) return;
    // This walks the top level; resetToDefault(true) goes down into submenus itself. The shared
    // lock is held throughout, so nothing a reset calls may take menuLock_ exclusively.
    buttonMenuRep_->itemArray()->lockForEach([](const Ref<KXMenuItemRep>& item) {
        if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item)) editable->resetToDefault(true);
    });
}

// ---- copies of other menus (the caller holds the menu write lock)

Ref<KXMenuRep> PopUpButtonUIObject::createMenuItemRepsForMenuRep(const Ref<KXMenuRep>& source) {
    // Null also for an empty menu: callers then attach no submenu, and an item whose source had an
    // empty one is copied as an ordinary item, not as an empty folder.
    if (!source || source->numberOfItems() == 0) return nullptr;
    Ref<KXMenuRep> copy = newMenuRep("ASDF");
    for (const auto& item : source->itemArray()->lockCreateArrayCopy())
        if (auto made = createPUBMenuItemForMenuItemRep(item, true)) copy->addItem(made);
    return copy;
}

Ref<PUBMenuItem> PopUpButtonUIObject::createPUBMenuItemForMenuItemRep(const Ref<KXMenuItemRep>& source,
                                                                      bool copySubmenu) {
    // Null only follows from a null source. The copy belongs to this pop-up: its description,
    // target, action and delegate are set here, over whatever came from the source. The merge
    // passes false for the submenu because it fills submenus itself.
    Ref<PUBMenuItem> copy = PUBMenuItem::createByCopyingItemRep(source);
    if (!copy) return nullptr;
    copy->setUIItemDescription(itemDescription());
    adoptItem(copy, true);
    if (copySubmenu)
        if (Ref<KXMenuRep> below = createMenuItemRepsForMenuRep(source->submenu())) {
            below->setTitle(source->title());
            copy->setSubmenu(below);
        }
    return copy;
}

void PopUpButtonUIObject::updateMenuRepAWithContentsOfMenuRepB(const Ref<KXMenuRep>& a, const Ref<KXMenuRep>& b) {
    if (deleted() || !a) return;
    // The choice goes after the arrays' locks are released (the choice's lock comes first elsewhere).
    if (mergeMenuRepItems(a, b)) {
        std::unique_lock lk(selectedItemLock_);
        clearSelectionLocked();
    }
}

// Makes A's items match B's in content and order while keeping the A items that have an equal. A
// must not be null; a null B counts as empty, so all of A's items leave. Returns true when a
// removed item, here or in a merged submenu, was itself on.
bool PopUpButtonUIObject::mergeMenuRepItems(const Ref<KXMenuRep>& a, const Ref<KXMenuRep>& b) {
    auto& arrayA = *a->itemArray();
    std::vector<Item> itemsB = b ? b->itemArray()->lockCreateArrayCopy() : std::vector<Item>{};
    bool chosenLeft = false;
    // Into an empty A, B's items are copied in order, each equal to the one at its place, when
    // every one of them has an equal (a separator or a title).
    const bool copyAll = std::all_of(itemsB.begin(), itemsB.end(), [](const Item& item) {
        if (!item) return false;
        // The underscored getters are called with the item's lock held by hand, so both values are
        // read under one locking.
        item->_lock();
        const bool comparable = item->_isSeparatorItem() || item->_title().has_value();
        item->_unlock();
        return comparable;
    });
    arrayA.writeLocked([&] {
        if (copyAll && arrayA.array().empty()) {
            for (const Item& source : itemsB) {
                // Not tested for null: this branch runs only when every item of B is non-null, and
                // a non-null source yields a copy.
                Ref<PUBMenuItem> copy = createPUBMenuItemForMenuItemRep(source, false);
                arrayA.addObject(copy);
                copy->copySettingsFromMenuItemRep(source);
                // Asked after the settings were copied, as that step gives the copy an empty
                // submenu when the source has one with items; the recursion fills it. The merge
                // stands before the || so that it runs even when chosenLeft is already true.
                if (Ref<KXMenuRep> below = copy->submenu())
                    chosenLeft = mergeMenuRepItems(below, source->submenu()) || chosenLeft;
            }
            return;
        }
        // Split: A's items without an equal in B leave; B's without an equal in A are copied in.
        std::vector<Item> itemsA = arrayA.createArrayCopy();
        // Each B item can be matched once, so repeats are paired one to one. With A holding
        // separator, X, separator and B holding X, separator, A's first separator and X find
        // partners and the second separator leaves.
        std::vector<bool> matchedB(itemsB.size(), false);
        for (const Item& itemA : itemsA) {
            bool common = false;
            for (size_t j = 0; j < itemsB.size() && !common; ++j)
                if (!matchedB[j] && itemA->isEqual(itemsB[j].get())) matchedB[j] = common = true;
            if (common) continue;
            chosenLeft = chosenLeft || itemA->state() == 1;
            // Removed by identity, because an equal item that found its partner may be in the
            // array too and has to stay.
            arrayA.removeIdenticalPtr(itemA);
        }
        for (size_t j = 0; j < itemsB.size(); ++j)
            if (!matchedB[j])
                if (auto copy = createPUBMenuItemForMenuItemRep(itemsB[j], false)) arrayA.addObject(copy);
        // Order A like B, then take B's settings and recurse into the submenus.
        auto& entries = arrayA.array();
        // Places before p are settled, so the search starts at p and the match is swapped in. For
        // B as X, Y, Z and A as Z, X, Y, the first step gives X, Z, Y and the second X, Y, Z. The
        // bound on entries matters when a null item in B produced no copy.
        for (size_t p = 0; p < itemsB.size() && p < entries.size(); ++p) {
            size_t found = p;
            while (found < entries.size() && !entries[found]->isEqual(itemsB[p].get())) ++found;
            if (found == entries.size()) {
                std::string listed;
                for (const Item& e : entries) listed += (listed.empty() ? "" : ", ") + e->description();
                KXLog("\t\tERR: couldn't find object %s in array (%s)", itemsB[p]->description().c_str(),
                      listed.c_str());
                found = p;
            } else if (found != p) {
                std::swap(entries[p], entries[found]);
            }
            // Done before the submenu is asked for, since copying the settings keeps, creates or
            // drops it depending on the source.
            entries[p]->copySettingsFromMenuItemRep(itemsB[p]);
            if (Ref<KXMenuRep> below = entries[p]->submenu())
                chosenLeft = mergeMenuRepItems(below, itemsB[p]->submenu()) || chosenLeft;
        }
    });
    return chosenLeft;
}

// ---- item callbacks

void PopUpButtonUIObject::menuItemUpdated() {
    refreshInspectorTables();
    allViewsNeedRender();
}

void PopUpButtonUIObject::menuItemTitleChangedFrom(const Title& oldTitle, const Title& newTitle) {
    if (!oldTitle || !newTitle) return;
    std::optional<std::string> display;
    {
        std::unique_lock lk(selectedItemLock_);
        // The choice follows the renamed item. With the old name left in place, the next
        // recountSelectionLocked() would find the item's title different and set the index to -1.
        if (lastSelectedItemName_ == oldTitle) lastSelectedItemName_ = newTitle;
        if (displayString_ == *oldTitle)
            display = displayString_ = strings::stringByDeletingPrependedWhitespaces(*newTitle);
    }
    // Set only when the displayed text changed, so renaming an item that isn't shown redraws
    // nothing. The views are told after the lock is released.
    if (display) {
        forEachPopUpView([&](UIObjectViewProtocol& v, PopUpButtonViewProtocol& p) {
            if (v.drawsInGL()) p._setDisplayString(*display);
        });
        allViewsSpritesNeedUpdate();
        refreshInspector();
    }
    // Told for any rename between two real titles, whether or not the item is the chosen one.
    if (auto d = popUpDelegate()) d->buttonMenuContentsChanged(this);
}
