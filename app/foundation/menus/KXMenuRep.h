#pragma once
// A menu model: an ordered, lock-guarded list of menu item models with a title, an
// auto-enable flag and a weakly held delegate. Any thread may build and change it; the code
// that shows a menu asks for a fresh platform menu on the main thread (createNSMenuFromMe),
// whose choices are relayed back through the model items.
//
// Items may carry submenu models. The "hier" operations work on the whole tree, numbering
// its leaves depth-first in list order from a running counter (an item with a submenu takes
// no number and reports the number the next leaf takes); each has a ...CarryIndex form that
// continues a caller's counter, so several menus can be numbered as one.
//
// Lock order: varLock_ is never held while an array lock is taken; array read locks nest
// from a menu down to its submenus, and item locks are taken below them.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/menus/KXMenuItemRep.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Object.h"

namespace ui {
class Menu;
}

class KXMenuRep : public Object {
public:
    using Item = Ref<KXMenuItemRep>;
    using Title = KXMenuItemRep::Title;
    // Answers -1 when a orders before b, 0 when the same, 1 after.
    using Comparator = std::function<int(const Item& a, const Item& b)>;

    static Ref<KXMenuRep> make();
    static Ref<KXMenuRep> initWithTitle(const Title& title);
    // A deep copy: same title, flag and delegate; every item copied (same targets and
    // represented objects).
    Ref<KXMenuRep> copyWithZone() const;
    std::string description() const override;

    // A new platform menu (main thread) titled like the model ("ASDF" without a title).
    Ref<ui::Menu> createNSMenuFromMe();

    // Top-level list.
    bool insertItem(const Item& item, long index);
    Item insertItemWithTitle(const Title& title, long index);
    void addItem(const Item& item);
    Item addItemWithTitle(const Title& title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    Item addSeparatorItem();
    void removeItem(const Item& item);
    void removeItemAtIndex(long index);
    void removeAllItems();
    // Read without the array's lock; callers that need a stable answer lock itemArray().
    Item itemAtIndex(long index) const;
    long numberOfItems() const;
    const Ref<MutLockArray<KXMenuItemRep>>& itemArray() const { return itemArray_; }
    long indexOfItem(const Item& item) const;
    long indexOfItemWithTitle(const Title& title) const;
    long indexOfItemWithTag(int64_t tag) const;
    Item itemWithTitle(const Title& title) const;
    Item itemWithTag(int64_t tag) const;
    void shallowSortItemsWithComparator(const Comparator& comparator);
    // Moves the other model's items, in order, to the end of this one.
    void addItemsFromMenuRep(const Ref<KXMenuRep>& other);
    std::vector<std::string> allItemNames() const;
    std::vector<std::string> allItemNamesRecursively() const;
    void _allItemNamesRecursively(std::vector<std::string>& names) const;
    // Fills path, outermost first, with the items from the top level down to the parent of item.
    void tracePathToMenuItem(const Item& item, std::vector<Item>* path) const;
    void hierNullifyTargetsAndActions();
    // Passes the teardown to the top-level items; the model stays usable.
    void prepareToBeDeleted() override;

    bool autoenablesItems() const;
    void setAutoenablesItems(bool flag);
    Ref<Object> delegate() const;
    void setDelegate(const Ref<Object>& delegate);
    Title title() const;
    void setTitle(const Title& title);

    // Whole tree. Not found is kNotFound or nullptr.
    long hierSelectItem(const Item& item);
    long hierSelectItemCarryIndex(const Item& item, int64_t* index);
    void hierSelectItemAtIndex(int64_t target);
    void hierSelectItemAtIndexCarryIndex(int64_t target, int64_t* index);
    void hierInspectItemAtIndex(int64_t target);
    void hierInspectItemAtIndexCarryIndex(int64_t target, int64_t* index);
    long hierIndexOfItem(const Item& item) const;
    long hierIndexOfItemCarryIndex(const Item& item, int64_t* index) const;
    long hierIndexOfItemWithTitle(const Title& title) const;
    long hierIndexOfItemWithTitleCarryIndex(const Title& title, int64_t* index) const;
    Item hierItemAtIndex(int64_t target) const;
    Item hierItemAtIndexCarryIndex(int64_t target, int64_t* index) const;
    Item hierItemWithTitle(const Title& title) const;
    Item hierItemWithTitleCarryIndex(const Title& title, int64_t* index) const;
    // Titles compared with their leading blanks and tabs removed; the argument is not trimmed.
    Item hierItemWithIndentedTitle(const Title& title) const;
    Item hierItemWithIndentedTitleCarryIndex(const Title& title, int64_t* index) const;
    Item hierItemWithTag(int64_t tag) const;
    Item hierItemWithTagCarryIndex(int64_t tag, int64_t* index) const;
    Item hierItemWithUserInfo(const Ref<Object>& info) const;
    Item hierItemWithUserInfoCarryIndex(const Ref<Object>& info, int64_t* index) const;
    Item hierItemWithRepresentedObject(const Ref<Object>& object) const;
    Item hierItemWithRepresentedObjectCarryIndex(const Ref<Object>& object, int64_t* index) const;
    // The number of leaves.
    long hierNumberOfItems() const;
    long hierNumberOfItemsCarryIndex(int64_t* index) const;
    bool hierContainsItem(const Item& item) const;
    bool hierRemoveItem(const Item& item);

protected:
    KXMenuRep();
    friend struct ::ObjectFactory;

private:
    using Match = std::function<bool(const Item&)>;
    // The finding walk: the first match, tested before its own submenu; leaves advance index.
    Item findWalk(const Match& match, int64_t* index, bool leavesOnly) const;

    mutable std::mutex varLock_;  // guards autoenablesItems_, delegate_ and title_
    bool autoenablesItems_ = true;
    WeakRef<Object> delegate_;
    Title title_;
    Ref<MutLockArray<KXMenuItemRep>> itemArray_;
};
