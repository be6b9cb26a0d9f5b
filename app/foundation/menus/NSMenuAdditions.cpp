/*
 * Gives platform menus, menu items and pop-up buttons operations that match those of the menu
 * model, as free functions without locking. Lookups by title, tag, object or number build a match
 * test and pass it to findWalk, which searches depth-first and numbers the leaves. Selection,
 * removal, path tracing and name listing recurse by themselves. The functions without CarryIndex
 * start the count at zero, and the pop-up button helpers build on the tree lookups to select what
 * they find.
 */
#include "app/foundation/menus/NSMenuAdditions.h"

#include <algorithm>

#include "app/foundation/additions/AttributedStringAdditions.h"
#include "app/foundation/additions/StringAdditions.h"

namespace menus {
namespace {
using Match = std::function<bool(const ui::MenuItem&)>;

// The finding walk: the first match, tested before its own submenu; leaves advance index.
Item findWalk(const ui::Menu& menu, const Match& match, int32_t* index, bool leavesOnly) {
    for (const Item& item : menu.items()) {
        const Ref<ui::Menu>& sub = item->submenu();
        // An item with a submenu is tested before its contents unless only leaves may match;
        // either way the search goes on into the submenu.
        if ((!leavesOnly || !sub) && match(*item)) return item;
        if (sub) {
            if (Item found = findWalk(*sub, match, index, leavesOnly)) return found;
        } else {
            // Only leaves advance the counter, and only after being tested. For A, B with submenu
            // (C), D the numbers are A 0, C 1, D 2.
            ++*index;
        }
    }
    return nullptr;
}

int32_t indexWalk(const ui::Menu& menu, const Match& match, int32_t* index) {
    // The counter stands still at the match, so it is the answer. After a miss it has passed all
    // leaves of the menu, and the next menu can continue from there.
    return findWalk(menu, match, index, false) ? *index : -1;
}

bool sameRepresented(const ui::MenuItem& item, const Ref<Object>& object) { return item.representedObject() == object; }
}  // namespace

int32_t hierSelectItem(ui::Menu& menu, const Item& item) {
    int32_t index = 0;
    return hierSelectItemCarryIndex(menu, item, &index);
}

int32_t hierSelectItemCarryIndex(ui::Menu& menu, const Item& item, int32_t* index) {
    int32_t result = -1;
    // No early exit: the items after the match still have to be switched off. A null item turns
    // off everything and gives -1.
    for (const Item& member : menu.items()) {
        ui::ControlState wanted = member == item ? ui::ControlState::On : ui::ControlState::Off;
        // Taken before the descent, so an item with a submenu reports the number its next leaf
        // will take.
        if (member == item) result = *index;
        if (member->state() != wanted) member->setState(wanted);
        if (const Ref<ui::Menu>& sub = member->submenu()) {
            int32_t below = hierSelectItemCarryIndex(*sub, item, index);
            // Keeps a result already found from being replaced by the -1 of a later submenu.
            if (below != -1) result = below;
        } else {
            ++*index;
        }
    }
    return result;
}

void hierSelectItemAtIndex(ui::Menu& menu, int32_t target) {
    int32_t index = 0;
    hierSelectItemAtIndexCarryIndex(menu, target, &index);
}

void hierSelectItemAtIndexCarryIndex(ui::Menu& menu, int32_t target, int32_t* index) {
    for (const Item& member : menu.items()) {
        if (const Ref<ui::Menu>& sub = member->submenu()) {
            hierSelectItemAtIndexCarryIndex(*sub, target, index);
            // Items with submenus are passed over without touching their state or the count; only
            // leaves are switched on or off.
            continue;
        }
        ui::ControlState wanted = *index == target ? ui::ControlState::On : ui::ControlState::Off;
        if (member->state() != wanted) member->setState(wanted);
        ++*index;
    }
}

int32_t hierIndexOfItem(const ui::Menu& menu, const ui::MenuItem* item) {
    int32_t index = 0;
    return hierIndexOfItemCarryIndex(menu, item, &index);
}

int32_t hierIndexOfItemCarryIndex(const ui::Menu& menu, const ui::MenuItem* item, int32_t* index) {
    if (!item) return -1;
    // Compares addresses, so a different item with the same title does not count as found.
    return indexWalk(
        menu, [&](const ui::MenuItem& m) { return &m == item; }, index);
}

int32_t hierIndexOfItemWithTitle(const ui::Menu& menu, const std::string& title) {
    int32_t index = 0;
    return hierIndexOfItemWithTitleCarryIndex(menu, title, &index);
}

int32_t hierIndexOfItemWithTitleCarryIndex(const ui::Menu& menu, const std::string& title, int32_t* index) {
    // An empty title is searched for like any other and finds the first item whose title is empty.
    return indexWalk(
        menu, [&](const ui::MenuItem& m) { return m.title() == title; }, index);
}

Item hierItemAtIndex(const ui::Menu& menu, int32_t target) {
    int32_t index = 0;
    return hierItemAtIndexCarryIndex(menu, target, &index);
}

Item hierItemAtIndexCarryIndex(const ui::Menu& menu, int32_t target, int32_t* index) {
    // The test looks at the live counter. Were items with submenus allowed to match, one would be
    // returned in place of its first leaf, which has the same number.
    return findWalk(
        menu, [&](const ui::MenuItem&) { return *index == target; }, index, true);
}

Item hierItemWithTitle(const ui::Menu& menu, const std::string& title) {
    int32_t index = 0;
    return hierItemWithTitleCarryIndex(menu, title, &index);
}

Item hierItemWithTitleCarryIndex(const ui::Menu& menu, const std::string& title, int32_t* index) {
    return findWalk(
        menu, [&](const ui::MenuItem& m) { return m.title() == title; }, index, false);
}

Item hierItemWithIndentedTitle(const ui::Menu& menu, const std::string& title) {
    int32_t index = 0;
    return hierItemWithIndentedTitleCarryIndex(menu, title, &index);
}

Item hierItemWithIndentedTitleCarryIndex(const ui::Menu& menu, const std::string& title, int32_t* index) {
    // Only the item's title is stripped, so a wanted title that itself begins with a blank finds
    // nothing.
    return findWalk(
        menu, [&](const ui::MenuItem& m) { return strings::stringByDeletingPrependedWhitespaces(m.title()) == title; },
        index, false);
}

Item hierItemWithTag(const ui::Menu& menu, int32_t tag) {
    int32_t index = 0;
    return hierItemWithTagCarryIndex(menu, tag, &index);
}

Item hierItemWithTagCarryIndex(const ui::Menu& menu, int32_t tag, int32_t* index) {
    const int64_t wide = tag;  // widened with its sign
    return findWalk(
        menu, [&](const ui::MenuItem& m) { return int64_t(m.tag()) == wide; }, index, false);
}

Item hierItemWithRepresentedObject(const ui::Menu& menu, const Ref<Object>& object) {
    int32_t index = 0;
    return hierItemWithRepresentedObjectCarryIndex(menu, object, &index);
}

Item hierItemWithRepresentedObjectCarryIndex(const ui::Menu& menu, const Ref<Object>& object, int32_t* index) {
    // A null object would otherwise match the first item that represents nothing.
    if (!object) return nullptr;
    return findWalk(
        menu, [&](const ui::MenuItem& m) { return sameRepresented(m, object); }, index, false);
}

Item hierItemWithRepresentedObject(const ui::Menu& menu, const Value& value) {
    int32_t index = 0;
    return hierItemWithRepresentedObjectCarryIndex(menu, value, &index);
}

Item hierItemWithRepresentedObjectCarryIndex(const ui::Menu& menu, const Value& value, int32_t* index) {
    if (value.isNull()) return nullptr;
    // This overload compares the items' represented values, where the other one compares their
    // represented objects.
    return findWalk(
        menu, [&](const ui::MenuItem& m) { return m.representedValue() == value; }, index, false);
}

int32_t hierNumberOfItems(const ui::Menu& menu) {
    int32_t index = 0;
    return hierNumberOfItemsCarryIndex(menu, &index);
}

int32_t hierNumberOfItemsCarryIndex(const ui::Menu& menu, int32_t* index) {
    int32_t start = *index;
    // The test never succeeds, so the walk visits the whole tree for its counting alone.
    // Subtracting start leaves out leaves counted in earlier menus.
    findWalk(
        menu, [](const ui::MenuItem&) { return false; }, index, true);
    return *index - start;
}

bool hierRemoveItem(ui::Menu& menu, const Item& item) {
    if (!item) return false;
    for (const Item& member : menu.items()) {
        if (member == item) {
            // The list being iterated changes here, so the function must return at once instead of
            // continuing the loop. The same holds for the recursive call, whose success ends the
            // outer loops too.
            menu.removeItem(item);
            return true;
        }
        if (const Ref<ui::Menu>& sub = member->submenu(); sub && hierRemoveItem(*sub, item)) return true;
    }
    return false;
}

void addItemsFromNSMenu(ui::Menu& menu, const Ref<ui::Menu>& other) {
    if (!other || other.get() == &menu) return;
    while (other->numberOfItems() > 0) {
        // The local reference keeps the item alive between the two menus. It leaves the old menu
        // before it joins the new one, and taking index 0 each time preserves the order.
        Item first = other->itemAtIndex(0);
        other->removeItemAtIndex(0);
        menu.addItem(first);
    }
}

void applyTextAttribDictToAllMenuItems(ui::Menu& menu, const std::optional<TextAttribs>& attributes) {
    // Without attributes the titles stay as they are. With them, only titled items at the top
    // level are changed; submenus are not entered.
    if (!attributes) return;
    ui::TextAttributes text;
    text.font = attributes->font;
    text.foregroundColor = attributes->color;
    for (const Item& item : menu.items())
        if (!item->title().empty()) item->setAttributedTitle(attributedstrings::createWithString(item->title(), text));
}

void tracePathToMenuItem(const ui::Menu& menu, const Item& item, std::vector<Item>* path) {
    if (!item || !path || menu.numberOfItems() == 0) return;
    for (const Item& member : menu.items()) {
        // A top-level item has no parents, so the path is left as it was.
        if (member == item) return;
        if (menuitems::tracePathToMenuItem(*member, item, path)) {
            // The nested call has filled in the inner parents, so this outermost one goes in
            // front. For C inside B inside A, B is added first and then A, giving A, B.
            path->insert(path->begin(), member);
            return;
        }
    }
}

void hierNullifyTargetsAndActions(ui::Menu& menu) {
    for (const Item& item : menu.items()) {
        // A default-constructed ui::Action replaces the old one, on items with submenus as well as
        // on leaves.
        item->setAction(ui::Action());
        if (const Ref<ui::Menu>& sub = item->submenu()) hierNullifyTargetsAndActions(*sub);
    }
}

void shallowSortItemsWithComparator(ui::Menu& menu, const Comparator& comparator) {
    if (!comparator) return;
    // The copied list holds references, which keep the items alive while the menu is emptied and
    // refilled.
    std::vector<Item> sorted = menu.items();
    // Equal items keep their relative order. The three-way answer becomes the less-than test that
    // std::stable_sort needs, with 0 counting as not less.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Item& a, const Item& b) { return comparator(a, b) < 0; });
    menu.removeAllItems();
    for (const Item& item : sorted) menu.addItem(item);
}

std::vector<std::string> allItemNames(const ui::Menu& menu) {
    std::vector<std::string> names;
    // Separators are recognised by kind, not by an empty title, so an ordinary item without text
    // still contributes an empty string.
    for (const Item& item : menu.items())
        if (!item->isSeparatorItem()) names.push_back(item->title());
    return names;
}

std::vector<std::string> allItemNamesRecursively(const ui::Menu& menu) {
    std::vector<std::string> names;
    _allItemNamesRecursively(menu, names);
    return names;
}

// Adds to the vector passed in, each item's title ahead of the titles in its submenu.
void _allItemNamesRecursively(const ui::Menu& menu, std::vector<std::string>& names) {
    for (const Item& item : menu.items()) {
        if (!item->isSeparatorItem()) names.push_back(item->title());
        if (const Ref<ui::Menu>& sub = item->submenu()) _allItemNamesRecursively(*sub, names);
    }
}
}  // namespace menus

namespace menuitems {
void removeAllItems(ui::MenuItem& item) {
    // The submenu stays attached to the item and is merely emptied; an item without one is
    // unaffected.
    if (const Ref<ui::Menu>& sub = item.submenu()) sub->removeAllItems();
}

bool tracePathToMenuItem(const ui::MenuItem& self, const menus::Item& item, std::vector<menus::Item>* path) {
    // Reaching the item itself answers true without adding it, because the path holds its parents
    // only.
    if (item.get() == &self) return true;
    const Ref<ui::Menu>& sub = self.submenu();
    if (!item || !path || !sub || sub->numberOfItems() == 0) return false;
    for (const menus::Item& member : sub->items()) {
        // A direct child leaves the path unchanged here; the caller adds self on seeing true.
        if (member == item) return true;
        if (tracePathToMenuItem(*member, item, path)) {
            path->insert(path->begin(), member);
            return true;
        }
    }
    return false;
}
}  // namespace menuitems

namespace popupbuttons {
namespace {
menus::Item selectFound(ui::PopUpButton& button, menus::Item found) {
    // A failed search leaves the button's current selection alone.
    if (found) button.selectItem(found);
    return found;
}
}  // namespace

menus::Item selectItemWithRepresentedObject(ui::PopUpButton& button, const Ref<Object>& object) {
    const Ref<ui::Menu>& menu = button.menu();
    // The lookup covers submenus too. A button without a menu answers nullptr.
    return menu ? selectFound(button, menus::hierItemWithRepresentedObject(*menu, object)) : nullptr;
}

menus::Item selectItemWithRepresentedObject(ui::PopUpButton& button, const Value& value) {
    const Ref<ui::Menu>& menu = button.menu();
    return menu ? selectFound(button, menus::hierItemWithRepresentedObject(*menu, value)) : nullptr;
}
}  // namespace popupbuttons
