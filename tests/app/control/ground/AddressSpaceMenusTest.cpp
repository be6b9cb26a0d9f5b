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
    for (const char* p : {"/Mouse/X", "/Mouse/Y", "/OSC/a/b", "/Hidden"}) tree->findNodeForAddress(p, true);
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
