// The node menu of the colour items' context menu and the position pad's: only the nodes of
// their value kind (and the folders that lead to one), and a choice binds the first receiver.

#include <gtest/gtest.h>

#include "app/control/ground/AddressSpaceMenus.h"
#include "app/elements/color/ColorUIControl.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
// Gives null both for a null menu and for a title that is not found, so EXPECT_FALSE on the result
// cannot tell a missing menu from a missing item. The loop walks a copy of the item array, and the
// first item with the title wins.
Ref<KXMenuItemRep> itemTitled(const Ref<KXMenuRep>& menu, const std::string& title) {
    if (!menu) return nullptr;
    for (const Ref<KXMenuItemRep>& item : menu->itemArray()->lockCreateArrayCopy())
        if (item->title() == title) return item;
    return nullptr;
}

TEST(ColorSourceMenu, ListsOnlyColourNodesAndAChoiceBindsTheFirstReceiver) {
    const auto space = OSCAddressSpace::mainAddressSpace();
    const struct {
        const char* name;
        int type;
    } nodes[] = {{"tint", kOSCNodeTypeColor},
                 {"level", kOSCNodeTypeNumber},
                 {"point", kOSCNodeType2DPoint},
                 {"label", kOSCNodeTypeString}};
    // The four addresses share one folder, so it holds one colour node among three nodes of other
    // kinds.
    for (const auto& n : nodes)
        space->findNodeForAddress(std::string("/swatchMenu/") + n.name, true)->setNodeType(n.type);
    // This folder's one node is a number, so the menu must drop the folder itself and not list it
    // empty.
    space->findNodeForAddress("/swatchMenuNoColour/level", true)->setNodeType(kOSCNodeTypeNumber);

    Ref<ColorUI> swatch = ColorUI::make();
    const Ref<KXMenuRep> menu = ColorUIControl::sourceNodeMenu(swatch);
    EXPECT_FALSE(itemTitled(menu, "swatchMenuNoColour")) << "a folder without a colour node";
    const Ref<KXMenuItemRep> folder = itemTitled(menu, "swatchMenu");
    ASSERT_TRUE(folder);
    const Ref<KXMenuRep> sub = folder->submenu();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->itemArray()->lockCount(), 1u) << "the colour node only";
    const Ref<KXMenuItemRep> tint = itemTitled(sub, "tint");
    ASSERT_TRUE(tint);

    // Runs the item's action directly, as choosing it would, with the item as the sender.
    tint->action()(tint.get());
    const Ref<KXNodeReceiver> r = swatch->receiverArray()->lockFirstObject();
    ASSERT_TRUE(r) << "a receiver is made for the choice";
    EXPECT_EQ(r->srcString(), "/swatchMenu/tint");
    EXPECT_TRUE(r->enabled());
    swatch->prepareToBeDeleted();
    // The nodes live in the main address space, which outlives the test, so both folders are taken
    // out again.
    for (const char* folder : {"swatchMenu", "swatchMenuNoColour"})
        if (Ref<OSCNode> n = space->findLocalNodeNamed(std::string_view(folder))) space->removeLocalNode(n);
}
}  // namespace
