/*
 * Builds menus from small address trees and checks that each item leads back to the address of its
 * node. Choosing an item runs the action given to the builder, which records the address read from
 * the sender, so the tests see both the menu's shape and what a choice delivers. The receiver menu
 * puts two fixed rows ahead of the node menu, and both builders give nothing for a null tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/control/ground/AddressSpaceMenus.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
class Target : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<Target> make() { return makeObject<Target>(); }
};
}  // namespace

TEST(AddressSpaceMenus, ItemsCarryTheirNodesAddress) {
    auto tree = OSCAddressSpace::make();
    // The second argument makes the missing nodes, parents included, so "/OSC/a/b" also yields
    // "/OSC" and "/OSC/a".
    for (const char* p : {"/Mouse/X", "/Mouse/Y", "/OSC/a/b", "/Hidden"}) tree->findNodeForAddress(p, true);
    // A hidden node stays in the tree but gets no item, which is why "Hidden" is missing from the
    // names below.
    tree->findNodeForAddress("/Hidden")->setHiddenInMenu(true);
    auto target = Target::make();
    std::vector<std::string> chosen;
    auto menu = addressspacemenus::makeMenuForNode(
        tree, target, [&](Object* sender) { chosen.push_back(addressspacemenus::addressOfItem(sender)); });
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->allItemNames(), (std::vector<std::string>{"Mouse", "OSC"}));
    auto mouse = menu->itemAtIndex(0)->submenu();
    ASSERT_TRUE(mouse);
    EXPECT_EQ(addressspacemenus::addressOfItem(mouse->itemAtIndex(1).get()), "/Mouse/Y");
    mouse->itemAtIndex(0)->NSMenuItemChosen(nullptr);
    EXPECT_EQ(chosen, std::vector<std::string>{"/Mouse/X"});
    EXPECT_EQ(menu->itemAtIndex(1)->submenu()->itemAtIndex(0)->submenu()->numberOfItems(), 1);
    EXPECT_FALSE(addressspacemenus::makeMenuForNode(nullptr, target, nullptr));
}

TEST(AddressSpaceMenus, TheReceiverMenuIsClearReceiverASeparatorAndTheNodeMenu) {
    struct Case {
        std::vector<const char*> nodes;
        std::vector<std::string> names;  // after "Clear Receiver" and the separator
    };
    // The last case creates OSC before Key, yet expects Key first: menu order is not creation
    // order.
    const Case cases[] = {
        {{}, {}},
        {{"/Mouse/X", "/Hidden"}, {"Mouse"}},
        {{"/OSC/b", "/OSC/a/c", "/Key/Up"}, {"Key", "OSC"}},
    };
    for (const Case& c : cases) {
        auto tree = OSCAddressSpace::make();
        for (const char* p : c.nodes) tree->findNodeForAddress(p, true);
        // Without the create argument the lookup gives null in the cases that have no such node.
        if (auto hidden = tree->findNodeForAddress("/Hidden")) hidden->setHiddenInMenu(true);
        auto target = Target::make();
        std::vector<std::string> chosen;
        auto menu = addressspacemenus::makeReceiverControllerMenuForNode(
            tree, target, [&](Object* sender) { chosen.push_back(addressspacemenus::addressOfItem(sender)); });
        ASSERT_TRUE(menu);
        // The two extra items are "Clear Receiver" and the separator, so node names start at index
        // 2.
        ASSERT_EQ(menu->numberOfItems(), long(c.names.size()) + 2) << c.nodes.size();
        auto clear = menu->itemAtIndex(0);
        EXPECT_EQ(clear->title(), std::optional<std::string>("Clear Receiver"));
        // With no represented object the item has no address, so addressOfItem gives the empty
        // string that the action records below.
        EXPECT_FALSE(clear->representedObject());
        EXPECT_EQ(clear->target(), target);
        EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
        for (size_t i = 0; i < c.names.size(); ++i) {
            auto item = menu->itemAtIndex(long(i) + 2);
            EXPECT_EQ(item->title(), std::optional<std::string>(c.names[i]));
            EXPECT_EQ(addressspacemenus::addressOfItem(item.get()), "/" + c.names[i]);
            EXPECT_EQ(item->target(), target);
        }
        clear->NSMenuItemChosen(nullptr);
        EXPECT_EQ(chosen, std::vector<std::string>{""}) << "the same action, with no address";
    }
    EXPECT_FALSE(addressspacemenus::makeReceiverControllerMenuForNode(nullptr, Target::make(), nullptr));
}
