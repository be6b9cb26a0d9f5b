#pragma once
// Whole-tree operations on platform menus, numbered like the menu model's (KXMenuRep): leaves
// and separators take numbers depth-first in list order, an item with a submenu takes none
// and reports the number its first leaf takes; an item is tested before its submenu, and a
// submenu that does not hold what is sought lets the search go on after its item. Numbers
// are 32-bit; not found is -1 or nullptr. Main thread, no locks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ground/FormatSupplier.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"

namespace menus {
using Item = Ref<ui::MenuItem>;
// Answers -1 when a orders before b, 0 when the same, 1 after.
using Comparator = std::function<int(const Item& a, const Item& b)>;

// Turns the item on and every other item of the tree off (writing only changed states);
// answers the item's number.
int32_t hierSelectItem(ui::Menu& menu, const Item& item);
int32_t hierSelectItemCarryIndex(ui::Menu& menu, const Item& item, int32_t* index);
// Turns the leaf with the number on and every other leaf off.
void hierSelectItemAtIndex(ui::Menu& menu, int32_t target);
void hierSelectItemAtIndexCarryIndex(ui::Menu& menu, int32_t target, int32_t* index);
int32_t hierIndexOfItem(const ui::Menu& menu, const ui::MenuItem* item);
int32_t hierIndexOfItemCarryIndex(const ui::Menu& menu, const ui::MenuItem* item, int32_t* index);
int32_t hierIndexOfItemWithTitle(const ui::Menu& menu, const std::string& title);
int32_t hierIndexOfItemWithTitleCarryIndex(const ui::Menu& menu, const std::string& title, int32_t* index);
Item hierItemAtIndex(const ui::Menu& menu, int32_t target);
Item hierItemAtIndexCarryIndex(const ui::Menu& menu, int32_t target, int32_t* index);
Item hierItemWithTitle(const ui::Menu& menu, const std::string& title);
Item hierItemWithTitleCarryIndex(const ui::Menu& menu, const std::string& title, int32_t* index);
// Titles compared with their leading blanks and tabs removed.
Item hierItemWithIndentedTitle(const ui::Menu& menu, const std::string& title);
Item hierItemWithIndentedTitleCarryIndex(const ui::Menu& menu, const std::string& title, int32_t* index);
Item hierItemWithTag(const ui::Menu& menu, int32_t tag);
Item hierItemWithTagCarryIndex(const ui::Menu& menu, int32_t tag, int32_t* index);
// The same represented object, or an equal represented value.
Item hierItemWithRepresentedObject(const ui::Menu& menu, const Ref<Object>& object);
Item hierItemWithRepresentedObjectCarryIndex(const ui::Menu& menu, const Ref<Object>& object, int32_t* index);
Item hierItemWithRepresentedObject(const ui::Menu& menu, const Value& value);
Item hierItemWithRepresentedObjectCarryIndex(const ui::Menu& menu, const Value& value, int32_t* index);
int32_t hierNumberOfItems(const ui::Menu& menu);
int32_t hierNumberOfItemsCarryIndex(const ui::Menu& menu, int32_t* index);
// Removes the first occurrence anywhere in the tree; true when removed.
bool hierRemoveItem(ui::Menu& menu, const Item& item);

// Moves every item of the other menu, in order, to the end of this one.
void addItemsFromNSMenu(ui::Menu& menu, const Ref<ui::Menu>& other);
// Every top-level item with a title gets an attributed title of that title in the font and
// colour given; submenus keep plain titles. Nothing without attributes.
void applyTextAttribDictToAllMenuItems(ui::Menu& menu, const std::optional<TextAttribs>& attributes);
// Fills path, outermost first, with the items from the top level down to the parent of item.
void tracePathToMenuItem(const ui::Menu& menu, const Item& item, std::vector<Item>* path);
// No target and no action anywhere in the tree (so a pop-up button's own action handles choices).
void hierNullifyTargetsAndActions(ui::Menu& menu);
// Sorts the top-level items; submenus keep their order.
void shallowSortItemsWithComparator(ui::Menu& menu, const Comparator& comparator);
std::vector<std::string> allItemNames(const ui::Menu& menu);
std::vector<std::string> allItemNamesRecursively(const ui::Menu& menu);
void _allItemNamesRecursively(const ui::Menu& menu, std::vector<std::string>& names);
}  // namespace menus

namespace menuitems {
// Empties the item's submenu; an item without one is left alone.
void removeAllItems(ui::MenuItem& item);
// True when item is this one or lies in its submenu tree; path gets the items in between.
bool tracePathToMenuItem(const ui::MenuItem& self, const menus::Item& item, std::vector<menus::Item>* path);
}  // namespace menuitems

namespace popupbuttons {
// Selects the item holding the object (or an equal value) and answers it; nullptr changes nothing.
menus::Item selectItemWithRepresentedObject(ui::PopUpButton& button, const Ref<Object>& object);
menus::Item selectItemWithRepresentedObject(ui::PopUpButton& button, const Value& value);
}  // namespace popupbuttons
