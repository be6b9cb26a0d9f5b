/*
 * Puts a pop-up button model behind a control and adds a variant whose menu lists OSC nodes.
 * KXPopUpButton adopts a model of its own in generalInit, then forwards calls to the model popUp()
 * returns, which may be another owner's; without one a call does nothing or returns its fallback.
 * OSCKXPopUpButton builds a menu on mouse down, keeps it in oscMenu_ and shows it when the sprite
 * acts. A choice makes the address its single item and is reported to the delegate. Its delegate,
 * node types and menu are guarded by lock_.
 */
#include "app/uiviews/nib/KXPopUpButton.h"

#include "app/control/ground/AddressSpaceMenus.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Menu.h"

Ref<KXPopUpButton> KXPopUpButton::initWithFrame(const gfx::Rect& frame, const Ref<KXNibCell>& cell) {
    return KXSpriteView::makeView<KXPopUpButton>(frame, cell);
}

Ref<KXPopUpButton> KXPopUpButton::initWithCoder(const gfx::Rect& frame, const Value& archive) {
    return initWithFrame(frame, KXNibCell::initWithCoder(archive, {"key"}, {"triggerOnMain"}));
}

Ref<KXPopUpButton> KXPopUpButton::initShowing(const gfx::Rect& frame, const Ref<PopUpButtonUIObject>& model) {
    Ref<KXPopUpButton> p = initWithFrame(frame);
    // Dropped before the given model attaches, so the control is not left with two. With a null
    // model it shows none.
    p->deleteLocalPopUpButtonUIObject();
    if (model) model->addView(p->viewLink());
    return p;
}

void KXPopUpButton::generalInit() {
    PopUpButtonUIObjectControl::generalInit();
    // loadCoderDict gives up without a shown model, so settings take effect only if the model is
    // attached by the time adopt calls back.
    own_.adopt(*this, uiObjectClass(), cell_, [this](const Value& dict) { loadCoderDict(dict); });
}

void KXPopUpButton::prepareToBeDeleted() {
    if (deleted()) return;
    PopUpButtonUIObjectControl::prepareToBeDeleted();  // leaves the shown model
    if (Ref<PopUpButtonUIObject> own = popUpButtonUIObject()) own->prepareToBeDeleted();
}

Ref<PopUpButtonUIObject> KXPopUpButton::popUpButtonUIObject() const { return own_.get(); }

void KXPopUpButton::deleteLocalPopUpButtonUIObject() {
    if (!deleted()) own_.drop(*this);
}

void KXPopUpButton::loadCoderDict(const Value& dict) {
    Ref<PopUpButtonUIObject> m = popUp();
    if (!dict.isDictionary() || !m) return;
    // This setting goes to the own model and the key to the shown one, so when another owner's
    // model is shown only the key reaches it.
    if (const Value& v = dict["triggerOnMain"]; v.isNumber())
        if (Ref<PopUpButtonUIObject> own = popUpButtonUIObject()) own->setTriggerOnMain(v.toBool());
    if (const Value& v = dict["key"]; v.isString()) m->setKey(v.toString());
}

// ---- forwarded

#define KXPUB_MODEL(fallback)             \
    Ref<PopUpButtonUIObject> m = popUp(); \
    if (!m) return fallback

void KXPopUpButton::setTarget(const Ref<Object>& target) {
    // The macro declares m and leaves the method when no model is shown. Its argument is the value
    // returned then; left empty, it gives the bare return that void methods need. m is a strong
    // reference, so the model lives until the call is done.
    KXPUB_MODEL();
    m->setTarget(target);
}

void KXPopUpButton::setAction(KXUIObject::ActionFn action) {
    KXPUB_MODEL();
    m->setAction(std::move(action));
}

void KXPopUpButton::setAction(const ui::Action& action) {
    KXPUB_MODEL();
    // An action bound to no object (a closure) has the control as its target: the model fires
    // only with a live target.
    Ref<Object> target = action.target.lock();
    m->setTarget(target ? target : selfRef<Object>());
    m->setAction([action](const Ref<Object>&, const Ref<Object>& sender) { action.perform(sender.get()); });
}

void KXPopUpButton::resetToDefaultAndOutput(bool output) {
    KXPUB_MODEL();
    m->resetToDefaultAndOutput(output);
}

Value KXPopUpButton::createSnapshot() {
    KXPUB_MODEL(Value());
    return m->createSnapshot();
}
Value KXPopUpButton::createLocalSnapshot() {
    KXPUB_MODEL(Value());
    return m->createLocalSnapshot();
}
void KXPopUpButton::loadSnapshotAndOutput(const Value& snap, bool output) {
    KXPUB_MODEL();
    m->loadSnapshotAndOutput(snap, output);
}
void KXPopUpButton::loadLocalSnapshotAndOutput(const Value& snap, bool output) {
    KXPUB_MODEL();
    m->loadLocalSnapshotAndOutput(snap, output);
}

void KXPopUpButton::updateButtonMenuRepWithContentsOfMenuRep(const Ref<KXMenuRep>& menu) {
    KXPUB_MODEL();
    m->updateButtonMenuRepWithContentsOfMenuRep(menu);
}
void KXPopUpButton::setButtonMenuWithMenuRep(const Ref<KXMenuRep>& menu) {
    // A null menu is ignored here, so it cannot clear the current one.
    if (!menu) return;
    KXPUB_MODEL();
    m->setButtonMenuWithMenuRep(menu);
}
void KXPopUpButton::removeAllItems() {
    KXPUB_MODEL();
    m->removeAllItems();
}
void KXPopUpButton::removeItemWithTitle(const Title& title) {
    // An absent title means there is nothing to remove; an empty string still counts as a title
    // and is passed on.
    if (!title) return;
    KXPUB_MODEL();
    m->removeItemWithTitle(title);
}
Ref<PUBMenuItem> KXPopUpButton::addItemWithTitle(const Title& title) {
    KXPUB_MODEL(nullptr);
    return m->addItemWithTitle(title);
}
void KXPopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
    KXPUB_MODEL();
    m->addItemsWithTitles(titles);
}
void KXPopUpButton::addItemsFromMenuRep(const Ref<KXMenuRep>& menu, const Item& toItem) {
    KXPUB_MODEL();
    m->addItemsFromMenuRep(menu, toItem);
}
long KXPopUpButton::indexOfSelectedItem() const { return selectedItemIndex(); }
int32_t KXPopUpButton::selectedItemIndex() const {
    KXPUB_MODEL(-1);
    return m->selectedItemIndex();
}
void KXPopUpButton::setSelectedItemIndex(int32_t index) {
    KXPUB_MODEL();
    m->setSelectedItemIndex(index);
}
std::string KXPopUpButton::titleOfSelectedItem() const {
    KXPUB_MODEL("");
    return m->titleOfSelectedItem();
}
KXPopUpButton::Item KXPopUpButton::selectedItem() const {
    KXPUB_MODEL(nullptr);
    return m->selectedItem();
}
KXPopUpButton::Item KXPopUpButton::itemWithTitle(const Title& title) const {
    KXPUB_MODEL(nullptr);
    return m->itemWithTitle(title);
}
int64_t KXPopUpButton::indexOfItemWithTitle(const Title& title) const {
    KXPUB_MODEL(kNotFound);
    const int32_t index = m->indexOfItemWithTitle(title);
    // The model signals a miss with a negative index, which becomes kNotFound, while an index such
    // as 3 is only widened to 64 bits.
    return index < 0 ? kNotFound : index;
}
KXPopUpButton::Title KXPopUpButton::lastSelectedItemName() const {
    KXPUB_MODEL(std::nullopt);
    return m->lastSelectedItemName();
}
int32_t KXPopUpButton::selectedItemTag() const {
    KXPUB_MODEL(-1);
    return m->selectedItemTag();
}
int32_t KXPopUpButton::menuItemCount() const {
    KXPUB_MODEL(0);
    return m->menuItemCount();
}
void KXPopUpButton::shallowSortItemsWithComparator(const KXMenuRep::Comparator& comparator) {
    KXPUB_MODEL();
    m->shallowSortItemsWithComparator(comparator);
}
std::vector<std::string> KXPopUpButton::allItemNames() const {
    // An empty list can mean no model as well as no items. InspectorPopUpButton::setItemTitles
    // compares against this list before it changes anything.
    KXPUB_MODEL({});
    return m->allItemNames();
}
std::vector<std::string> KXPopUpButton::allItemNamesRecursively() const {
    KXPUB_MODEL({});
    return m->allItemNamesRecursively();
}

void KXPopUpButton::selectItem(const Item& item, bool output) {
    // output is handed on unchanged, here and in the select methods below.
    KXPUB_MODEL();
    m->selectItem(item, output);
}
void KXPopUpButton::selectItemWithTitle(const Title& title, bool output) {
    KXPUB_MODEL();
    m->selectItemWithTitle(title, output);
}
void KXPopUpButton::selectItemWithIndentedTitle(const Title& title, bool output) {
    KXPUB_MODEL();
    m->selectItemWithIndentedTitle(title, output);
}
void KXPopUpButton::selectItemWithTag(int32_t tag, bool output) {
    KXPUB_MODEL();
    m->selectItemWithTag(tag, output);
}
void KXPopUpButton::selectItemWithUserInfo(const Ref<Object>& info, bool output) {
    KXPUB_MODEL();
    m->selectItemWithUserInfo(info, output);
}
void KXPopUpButton::selectItemWithRepresentedObject(const Ref<Object>& object, bool output) {
    KXPUB_MODEL();
    m->selectItemWithRepresentedObject(object, output);
}
void KXPopUpButton::selectItemAtIndex(int32_t index, bool output) {
    KXPUB_MODEL();
    m->selectItemAtIndex(index, output);
}
void KXPopUpButton::selectLastItem(bool output) {
    KXPUB_MODEL();
    m->selectLastItem(output);
}

#undef KXPUB_MODEL

// ---- the address-space pop-up

Ref<OSCKXPopUpButton> OSCKXPopUpButton::initWithFrame(const gfx::Rect& frame, const Ref<KXNibCell>& cell) {
    return KXSpriteView::makeView<OSCKXPopUpButton>(frame, cell);
}

Ref<OSCKXPopUpButton> OSCKXPopUpButton::initWithCoder(const gfx::Rect& frame, const Value& archive) {
    Ref<OSCKXPopUpButton> b = initWithFrame(frame, KXNibCell::initWithCoder(archive, {"key"}, {"triggerOnMain"}));
    // Set only on this path; initWithFrame leaves click inspection as it is.
    b->setPreventClickInspect(true);
    return b;
}

void OSCKXPopUpButton::setDelegate(const Ref<Object>& delegate) {
    std::lock_guard lk(lock_);
    // Held weakly, so the control does not keep its delegate alive and delegate() can return null.
    delegate_ = delegate;
}
Ref<Object> OSCKXPopUpButton::delegate() const {
    std::lock_guard lk(lock_);
    return delegate_.lock();
}
std::set<int> OSCKXPopUpButton::nodeTypeIndexes() const {
    std::lock_guard lk(lock_);
    return nodeTypeIndexes_;
}
void OSCKXPopUpButton::setNodeTypeIndexes(std::set<int> types) {
    std::lock_guard lk(lock_);
    nodeTypeIndexes_ = std::move(types);
}
Ref<KXMenuRep> OSCKXPopUpButton::oscMenu() const {
    std::lock_guard lk(lock_);
    return oscMenu_;
}

void OSCKXPopUpButton::mouseDown(const ui::Event& e) {
    if (deleted()) return;
    // oscMenu_ holds the menu, so a callback in it that owned the control would let the two keep
    // each other alive.
    WeakRef<OSCKXPopUpButton> weak = selfRef<OSCKXPopUpButton>();
    Ref<OSCNode> root = OSCAddressSpace::mainAddressSpace();
    // Built anew for each press, so it follows the current nodes and type filter. Without an
    // address space the menu is null, and actionBgSprite then shows nothing.
    Ref<KXMenuRep> menu = root ? addressspacemenus::makeMenuForNode(root, nodeTypeIndexes(), shared_from_this(),
                                                                    [weak](Object* item) {
                                                                        if (Ref<OSCKXPopUpButton> self = weak.lock())
                                                                            self->oscNodeChosen(item);
                                                                    })
                               : nullptr;
    {
        // Locked just for the store; nodeTypeIndexes() takes lock_ itself, so building the menu
        // under it would lock twice.
        std::lock_guard lk(lock_);
        oscMenu_ = menu;
    }
    // Comes after the store, so that a sprite action set off by this press finds the new menu.
    KXPopUpButton::mouseDown(e);
}

void OSCKXPopUpButton::actionBgSprite(const Ref<KXSprite>& sprite) {
    Ref<PopUpButtonUIObject> m = popUp();
    Ref<KXMenuRep> menu = oscMenu();
    if (!sprite || !m || !m->enabled() || !menu) return;
    // Only the press opens the menu; other actions just ask for a sprite update.
    if (sprite->lastActionType() != kKXSpriteMouseDown) {
        setSpritesNeedUpdate(true);
        return;
    }
    setNeedsExtraRedraw(false);
    if (Ref<ui::Menu> shown = menu->createNSMenuFromMe()) shown->popUpContextMenu(lastMouseEvent(), this);
}

void OSCKXPopUpButton::oscNodeChosen(Object* item) {
    const std::string address = addressspacemenus::addressOfItem(item);
    // An item without an address changes nothing, and the delegate is not told.
    if (address.empty()) return;
    // The closed pop-up shows the address chosen.
    removeAllItems();
    addItemWithTitle(address);
    // After a choice of /a/b the pop-up holds that one item, selected with output off; the choice
    // is reported through the delegate call below.
    selectItemWithTitle(address, false);
    // d owns the delegate for the length of the call; an object that does not implement the
    // protocol is skipped.
    if (auto d = std::dynamic_pointer_cast<OSCKXPopUpButtonDelegateProtocol>(delegate())) d->oscNodeChosen(address);
}
