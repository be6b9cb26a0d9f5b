/*
 * Implements the menu model: edits and lookups on the top-level list, walks over the whole tree,
 * and conversion to a platform menu. Title, flag and delegate sit behind varLock_ and the items
 * behind the array's own lock, so methods that need both finish with the first before touching the
 * second. Finding, counting and indexing across the tree go through findWalk, which takes a match
 * test and a choice of whether items with submenus may match. Selecting, inspecting and removing
 * have walks of their own because they act on the items they visit. Numbered walks share one
 * counter, passed by pointer down the submenus.
 */
#include "app/foundation/menus/KXMenuRep.h"

#include "app/foundation/additions/StringAdditions.h"
#include "platform/ui/Menu.h"

namespace {
using Item = KXMenuRep::Item;

// An item without a title matches nothing. The wanted title is dereferenced unchecked, so callers
// must turn away an absent one first, as the title lookups here do.
bool sameTitle(const Item& item, const KXMenuRep::Title& title) {
    KXMenuRep::Title own = item->title();
    return own && *own == *title;
}
}  // namespace

// The array object is made once here and no method replaces it, so the pointer can be read without
// varLock_. Its contents still need the array's own lock.
KXMenuRep::KXMenuRep() : itemArray_(MutLockArray<KXMenuItemRep>::make()) {}

Ref<KXMenuRep> KXMenuRep::make() { return makeObject<KXMenuRep>(); }

Ref<KXMenuRep> KXMenuRep::initWithTitle(const Title& title) {
    auto menu = make();
    menu->title_ = title;
    return menu;
}

Ref<KXMenuRep> KXMenuRep::copyWithZone() const {
    Ref<KXMenuRep> copy;
    {
        // The inner block ends before the array is locked, which keeps varLock_ out of the array
        // lock's scope. The copy's own fields are written without its lock because no other thread
        // can know the copy yet.
        std::lock_guard guard(varLock_);
        copy = initWithTitle(title_);
        copy->autoenablesItems_ = autoenablesItems_;
        copy->delegate_ = delegate_;
    }
    itemArray_->readLocked([&] {
        // The source stays read-locked for the whole loop, so the copy gets one consistent list
        // even if another thread is waiting to change it.
        copy->itemArray_->writeLocked([&] {
            for (const Item& item : itemArray_->array()) copy->itemArray_->addObject(item->copyWithZone());
        });
    });
    return copy;
}

std::string KXMenuRep::description() const {
    // title() takes and releases varLock_ by itself, before the array is read. A model with no
    // title and no items gives "<KXMenuRep: (null), ()>".
    Title name = title();
    std::string text = "<KXMenuRep: " + (name ? *name : std::string("(null)")) + ", (";
    bool first = true;
    for (const Item& item : itemArray_->lockCreateArrayCopy()) {
        text += (first ? "" : ", ") + item->description();
        first = false;
    }
    return text + ")>";
}

// ---- platform menu

Ref<ui::Menu> KXMenuRep::createNSMenuFromMe() {
    Ref<ui::Menu> menu;
    {
        std::lock_guard guard(varLock_);
        // The placeholder stands in for an absent title only; a title that is present but empty is
        // passed on as it is.
        menu = ui::Menu::initWithTitle(title_ ? *title_ : "ASDF");
        menu->setAutoenablesItems(autoenablesItems_);
        // The weak reference is resolved at this moment, so a delegate that has already gone away
        // gives the platform menu a null one.
        menu->setDelegate(delegate_.lock());
    }
    if (itemArray_->count() == 0) return menu;
    itemArray_->lockForEach([&](const Item& item) {
        // An item that yields no platform item is skipped, so later items then sit at a lower
        // index in the platform menu than in the model.
        if (auto platformItem = item->createNSMenuItemFromMe()) menu->addItem(platformItem);
    });
    return menu;
}

// ---- list

bool KXMenuRep::insertItem(const Item& item, long index) { return item && itemArray_->lockInsertObject(item, index); }

// The new item is handed back only if the list accepted it; a refused index gives nullptr and the
// item is dropped. An absent title is not refused here, unlike in addItemWithTitle.
Item KXMenuRep::insertItemWithTitle(const Title& title, long index) {
    Item item = KXMenuItemRep::initWithTitle(title);
    return insertItem(item, index) ? item : nullptr;
}

void KXMenuRep::addItem(const Item& item) {
    if (item) itemArray_->lockAddObject(item);
}

Item KXMenuRep::addItemWithTitle(const Title& title) {
    if (!title) return nullptr;
    Item item = KXMenuItemRep::initWithTitle(title);
    addItem(item);
    return item;
}

void KXMenuRep::addItemsWithTitles(const std::vector<std::string>& titles) {
    // Each string becomes a present title, so an empty string still adds an item.
    for (const auto& title : titles) addItemWithTitle(title);
}

Item KXMenuRep::addSeparatorItem() {
    Item item = KXMenuItemRep::initSeparator();
    addItem(item);
    return item;
}

void KXMenuRep::removeItem(const Item& item) {
    // Matches by identity: another item with the same title or tag is not removed in its place.
    if (item) itemArray_->lockRemoveIdenticalPtr(item);
}

void KXMenuRep::removeItemAtIndex(long index) { itemArray_->lockRemoveObjectAtIndex(index); }

void KXMenuRep::removeAllItems() { itemArray_->lockRemoveAllObjects(); }

Item KXMenuRep::itemAtIndex(long index) const { return itemArray_->objectAtIndex(index); }

long KXMenuRep::numberOfItems() const { return long(itemArray_->lockCount()); }

long KXMenuRep::indexOfItem(const Item& item) const {
    return item ? itemArray_->lockIndexOfIdenticalPtr(item) : kNotFound;
}

long KXMenuRep::indexOfItemWithTitle(const Title& title) const {
    if (!title) return kNotFound;
    // One read lock covers the whole scan, so positions cannot shift between comparing and
    // returning. The first of several equal titles wins.
    return itemArray_->readLocked([&] {
        const auto& items = itemArray_->array();
        for (size_t i = 0; i < items.size(); ++i)
            if (sameTitle(items[i], title)) return long(i);
        // Both returns have type long, as the lambda's deduced return type requires.
        return kNotFound;
    });
}

long KXMenuRep::indexOfItemWithTag(int64_t tag) const {
    return itemArray_->readLocked([&] {
        const auto& items = itemArray_->array();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->tag() == tag) return long(i);
        return kNotFound;
    });
}

Item KXMenuRep::itemWithTitle(const Title& title) const {
    long index = indexOfItemWithTitle(title);
    return index == kNotFound ? nullptr : itemArray_->lockObjectAtIndex(index);
}

Item KXMenuRep::itemWithTag(int64_t tag) const {
    long index = indexOfItemWithTag(tag);
    return index == kNotFound ? nullptr : itemArray_->lockObjectAtIndex(index);
}

void KXMenuRep::shallowSortItemsWithComparator(const Comparator& comparator) {
    // An empty std::function would throw when called, so no comparator means no sorting. Submenus
    // keep their order.
    if (comparator) itemArray_->lockSortUsingComparator(comparator);
}

// Items are taken from the front of the other list one by one and appended here until a null item
// signals that it is empty. Moving A, B onto a list holding X gives X, A, B, and the other model
// ends up empty.
void KXMenuRep::addItemsFromMenuRep(const Ref<KXMenuRep>& other) {
    // Moving a model into itself would never empty it.
    if (!other || other.get() == this) return;
    while (Item item = other->itemArray_->lockTakeObjectAtIndex(0)) addItem(item);
}

// Untitled items are left out, so positions in the result need not match item indexes: for "A", no
// title, "B", the name "B" is at 1 although its item is at 2.
std::vector<std::string> KXMenuRep::allItemNames() const {
    std::vector<std::string> names;
    for (const Item& item : itemArray_->lockCreateArrayCopy())
        if (auto title = item->title()) names.push_back(*title);
    return names;
}

std::vector<std::string> KXMenuRep::allItemNamesRecursively() const {
    std::vector<std::string> names;
    _allItemNamesRecursively(names);
    return names;
}

// Appends to the caller's vector without clearing it, which is how all levels end up in one list.
// An item's own title comes before those of its submenu.
void KXMenuRep::_allItemNamesRecursively(std::vector<std::string>& names) const {
    for (const Item& item : itemArray_->lockCreateArrayCopy()) {
        if (auto title = item->title()) names.push_back(*title);
        if (auto menu = item->submenu()) menu->_allItemNamesRecursively(names);
    }
}

void KXMenuRep::tracePathToMenuItem(const Item& item, std::vector<Item>* path) const {
    if (!item || !path || itemArray_->count() == 0) return;
    itemArray_->lockForEach([&](const Item& member) {
        // Returning false ends the walk. An item found at this level has no parent, so nothing is
        // added to the path.
        if (identical(member, item)) return false;
        if (member->tracePathToMenuItem(item, path)) {
            // Deeper levels have already added their part by now, so inserting at the front puts
            // this outer item ahead of them. Entries the caller left in the vector stay behind the
            // new ones.
            path->insert(path->begin(), member);
            return false;
        }
        return true;
    });
}

void KXMenuRep::hierNullifyTargetsAndActions() {
    itemArray_->lockForEach([](const Item& item) {
        item->setTarget(nullptr);
        item->setAction(nullptr);
        // The submenu is walked while this menu's read lock is held, following the nesting order
        // from a menu down to its submenus.
        if (auto menu = item->submenu()) menu->hierNullifyTargetsAndActions();
    });
}

void KXMenuRep::prepareToBeDeleted() {
    // The items are told before the base class runs its own teardown. This loop does not descend;
    // submenus are left to the items that hold them.
    itemArray_->lockForEach([](const Item& item) { item->prepareToBeDeleted(); });
    Object::prepareToBeDeleted();
}

// ---- properties

bool KXMenuRep::autoenablesItems() const {
    std::lock_guard guard(varLock_);
    return autoenablesItems_;
}

void KXMenuRep::setAutoenablesItems(bool flag) {
    std::lock_guard guard(varLock_);
    autoenablesItems_ = flag;
}

Ref<Object> KXMenuRep::delegate() const {
    std::lock_guard guard(varLock_);
    // Answers a strong reference, so the delegate stays alive while the caller uses it, or null
    // once it is gone.
    return delegate_.lock();
}

void KXMenuRep::setDelegate(const Ref<Object>& delegate) {
    std::lock_guard guard(varLock_);
    delegate_ = delegate;
}

KXMenuRep::Title KXMenuRep::title() const {
    std::lock_guard guard(varLock_);
    return title_;
}

void KXMenuRep::setTitle(const Title& title) {
    std::lock_guard guard(varLock_);
    title_ = title;
}

// ---- whole tree

Item KXMenuRep::findWalk(const Match& match, int64_t* index, bool leavesOnly) const {
    // The read lock is held during the match calls and the descent, so a match must not change the
    // list being walked. The return type is spelled out because the branches return an Item and
    // nullptr.
    return itemArray_->readLocked([&]() -> Item {
        for (const Item& item : itemArray_->array()) {
            Ref<KXMenuRep> menu = item->submenu();
            // With leavesOnly set, an item with a submenu is not tested but its submenu is still
            // searched.
            if ((!leavesOnly || !menu) && match(item)) return item;
            if (menu) {
                // Returning at once leaves the counter at the match's number, which the index
                // methods then read.
                if (Item found = menu->findWalk(match, index, leavesOnly)) return found;
            } else {
                // Counted after the test, so a leaf is matched against its own number. For A, B
                // with submenu (C, D), E the leaves are A 0, C 1, D 2, E 3, and finding B leaves
                // the counter at 1.
                ++*index;
            }
        }
        return nullptr;
    });
}

long KXMenuRep::hierSelectItem(const Item& item) {
    int64_t index = 0;
    return hierSelectItemCarryIndex(item, &index);
}

long KXMenuRep::hierSelectItemCarryIndex(const Item& item, int64_t* index) {
    long result = kNotFound;
    // The walk goes on past the match, because each other item, including those with submenus,
    // must be switched off. A null item therefore clears the whole tree and answers kNotFound.
    itemArray_->lockForEach([&](const Item& member) {
        int64_t wanted = identical(member, item) ? 1 : 0;
        // Recorded before the descent moves the counter, so an item with a submenu reports the
        // number of the next leaf.
        if (wanted) result = long(*index);
        if (member->state() != wanted) member->setState(wanted);
        if (Ref<KXMenuRep> menu = member->submenu()) {
            long below = menu->hierSelectItemCarryIndex(item, index);
            // A submenu that lacks the item must not overwrite a result found earlier.
            if (below != kNotFound) result = below;
        } else {
            ++*index;
        }
    });
    return result;
}

void KXMenuRep::hierSelectItemAtIndex(int64_t target) {
    int64_t index = 0;
    hierSelectItemAtIndexCarryIndex(target, &index);
}

void KXMenuRep::hierSelectItemAtIndexCarryIndex(int64_t target, int64_t* index) {
    // Only leaves are switched here; items with submenus keep their state, unlike in
    // hierSelectItem. A target outside the numbering, such as -1, turns off all leaves.
    itemArray_->lockForEach([&](const Item& member) {
        if (Ref<KXMenuRep> menu = member->submenu()) {
            menu->hierSelectItemAtIndexCarryIndex(target, index);
            return;
        }
        int64_t wanted = *index == target ? 1 : 0;
        if (member->state() != wanted) member->setState(wanted);
        ++*index;
    });
}

void KXMenuRep::hierInspectItemAtIndex(int64_t target) {
    int64_t index = 0;
    hierInspectItemAtIndexCarryIndex(target, &index);
}

void KXMenuRep::hierInspectItemAtIndexCarryIndex(int64_t target, int64_t* index) {
    itemArray_->lockForEach([&](const Item& member) {
        if (Ref<KXMenuRep> menu = member->submenu()) {
            menu->hierInspectItemAtIndexCarryIndex(target, index);
            return;
        }
        auto receiver = member->receiver();
        if (*index == target) {
            // The target leaf gets a receiver on demand. Creation may yield none, hence the second
            // check before inspecting.
            if (!receiver) receiver = member->createReceiver();
            if (receiver && !receiver->inspected()) receiver->inspectThisObject();
        } else if (receiver) {
            // A receiver on another leaf is discarded only if it is in its default state and not
            // inspected. One that is inspected, or has left its default state, is kept and just
            // uninspected.
            if (receiver->defaultState() && !receiver->inspected())
                member->destroyReceiver();
            else
                receiver->uninspectThisObject();
        }
        ++*index;
    });
}

long KXMenuRep::hierIndexOfItem(const Item& item) const {
    int64_t index = 0;
    return hierIndexOfItemCarryIndex(item, &index);
}

long KXMenuRep::hierIndexOfItemCarryIndex(const Item& item, int64_t* index) const {
    if (!item) return kNotFound;
    // After a miss the counter has moved past all leaves of this menu, ready for the next one:
    // with three leaves here, the first leaf of the following menu gets 3.
    return findWalk([&](const Item& m) { return identical(m, item); }, index, false) ? long(*index) : kNotFound;
}

long KXMenuRep::hierIndexOfItemWithTitle(const Title& title) const {
    int64_t index = 0;
    return hierIndexOfItemWithTitleCarryIndex(title, &index);
}

long KXMenuRep::hierIndexOfItemWithTitleCarryIndex(const Title& title, int64_t* index) const {
    if (!title) return kNotFound;
    return findWalk([&](const Item& m) { return sameTitle(m, title); }, index, false) ? long(*index) : kNotFound;
}

Item KXMenuRep::hierItemAtIndex(int64_t target) const {
    int64_t index = 0;
    return hierItemAtIndexCarryIndex(target, &index);
}

Item KXMenuRep::hierItemAtIndexCarryIndex(int64_t target, int64_t* index) const {
    // The test reads the same counter that the walk advances. Leaves only, because an item with a
    // submenu sees the number of its first leaf: for A, B with submenu (C), target 1 must give C,
    // not B.
    return findWalk([&](const Item&) { return *index == target; }, index, true);
}

Item KXMenuRep::hierItemWithTitle(const Title& title) const {
    int64_t index = 0;
    return hierItemWithTitleCarryIndex(title, &index);
}

Item KXMenuRep::hierItemWithTitleCarryIndex(const Title& title, int64_t* index) const {
    if (!title) return nullptr;
    return findWalk([&](const Item& m) { return sameTitle(m, title); }, index, false);
}

Item KXMenuRep::hierItemWithIndentedTitle(const Title& title) const {
    int64_t index = 0;
    return hierItemWithIndentedTitleCarryIndex(title, &index);
}

Item KXMenuRep::hierItemWithIndentedTitleCarryIndex(const Title& title, int64_t* index) const {
    // An absent title is refused here because the test below dereferences it.
    if (!title) return nullptr;
    return findWalk(
        [&](const Item& m) {
            Title own = m->title();
            // Only the item's side is trimmed: an item titled "  Copy" is found by "Copy", not by
            // "  Copy".
            return own && strings::stringByDeletingPrependedWhitespaces(*own) == *title;
        },
        index, false);
}

Item KXMenuRep::hierItemWithTag(int64_t tag) const {
    int64_t index = 0;
    return hierItemWithTagCarryIndex(tag, &index);
}

Item KXMenuRep::hierItemWithTagCarryIndex(int64_t tag, int64_t* index) const {
    return findWalk([&](const Item& m) { return m->tag() == tag; }, index, false);
}

Item KXMenuRep::hierItemWithUserInfo(const Ref<Object>& info) const {
    int64_t index = 0;
    return hierItemWithUserInfoCarryIndex(info, &index);
}

Item KXMenuRep::hierItemWithUserInfoCarryIndex(const Ref<Object>& info, int64_t* index) const {
    // Without this check a null argument could match the first item that has no user info.
    if (!info) return nullptr;
    return findWalk([&](const Item& m) { return identical(m->userInfo(), info); }, index, false);
}

Item KXMenuRep::hierItemWithRepresentedObject(const Ref<Object>& object) const {
    int64_t index = 0;
    return hierItemWithRepresentedObjectCarryIndex(object, &index);
}

Item KXMenuRep::hierItemWithRepresentedObjectCarryIndex(const Ref<Object>& object, int64_t* index) const {
    // Null is refused for the same reason as with user info: items without a represented object
    // would match it.
    if (!object) return nullptr;
    return findWalk([&](const Item& m) { return identical(m->representedObject(), object); }, index, false);
}

long KXMenuRep::hierNumberOfItems() const {
    int64_t index = 0;
    return hierNumberOfItemsCarryIndex(&index);
}

long KXMenuRep::hierNumberOfItemsCarryIndex(int64_t* index) const {
    int64_t start = *index;
    // A test that never matches drives the walk over the whole tree, so it serves purely to
    // advance the counter. Starting from 5 with three leaves, the counter ends at 8 and the answer
    // is 3.
    findWalk([](const Item&) { return false; }, index, true);
    return long(*index - start);
}

bool KXMenuRep::hierContainsItem(const Item& item) const {
    // The walk writes through its index pointer, so it needs a counter even though the number is
    // not wanted.
    int64_t unused = 0;
    return item && findWalk([&](const Item& m) { return identical(m, item); }, &unused, false);
}

bool KXMenuRep::hierRemoveItem(const Item& item) {
    if (!item) return false;
    bool atTop = false, below = false;
    // Under the read lock this level only notes the match and stops. A submenu does its own
    // removal inside the recursive call, after releasing its own read lock, so the outer level has
    // nothing left to remove.
    itemArray_->lockForEach([&](const Item& member) {
        if (identical(member, item)) {
            atTop = true;
            return false;
        }
        if (Ref<KXMenuRep> menu = member->submenu(); menu && menu->hierRemoveItem(item)) {
            below = true;
            return false;
        }
        return true;
    });
    // The read lock is released before the write lock is taken.
    if (atTop) removeItem(item);
    return atTop || below;
}
