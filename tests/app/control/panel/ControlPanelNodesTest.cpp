#include <gtest/gtest.h>

#include "app/control/panel/ControlPanel.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/control/ControlTestSupport.h"

// Where a panel's nodes stand: one a control below an untyped base, typed by the control's kind
// (a name holding a '/' below its own path), announced as they appear, so a receiver waiting
// for one binds; a new base takes them there and the emptied old base goes.
TEST(ControlPanelNodes, NodesStandBelowTheBaseAndFollowIt) {
    using controltest::FakeSlider;
    using Kind = ControlDescription::Kind;
    std::vector<double> set;
    auto numbers = [&](const std::vector<double>& v) { set.insert(set.end(), v.begin(), v.end()); };
    auto panel = ControlPanel::make({{.name = "Opacity", .setNumbers = numbers},
                                     {.name = "Title", .kind = Kind::Text, .setText = [](const std::string&) {}},
                                     {.name = "Size Mode", .kind = Kind::Menu, .setNumbers = numbers}});
    const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
    const std::string base = controltest::uniquePath("/PanelNodesTest") + "/Composition";
    auto slider = FakeSlider::make();
    auto waiting = FloatNodeReceiver::createWithSrc(base + "/Opacity", true);
    waiting->setDelegate(slider);
    ASSERT_FALSE(waiting->srcNode());

    panel->setBaseAddress(base);
    struct Case {
        const char* control;
        int32_t type;
    };
    for (const Case& c : {Case{"Opacity", kOSCNodeTypeNumber}, Case{"Title", kOSCNodeTypeString},
                          Case{"Size Mode", kOSCNodeTypeNumber}}) {
        Ref<OSCNode> node = space->findNodeForAddress(base + "/" + c.control);
        ASSERT_TRUE(node) << c.control;
        EXPECT_EQ(node, panel->nodeNamed(c.control)) << c.control;
        EXPECT_EQ(node->nodeType(), c.type) << c.control;
    }
    ASSERT_TRUE(space->findNodeForAddress(base));
    EXPECT_EQ(space->findNodeForAddress(base)->nodeType(), kOSCNodeTypeUntyped);
    EXPECT_EQ(waiting->srcNode(), panel->nodeNamed("Opacity"));
    space->dispatchMessage(controltest::message(base + "/Opacity", {controltest::f(0.5)}));
    EXPECT_EQ(set, std::vector<double>{0.5});
    EXPECT_TRUE(controltest::waitFor([&] { return !slider->received().empty(); }));

    const std::string moved = controltest::uniquePath("/PanelNodesTest") + "/Composition";
    panel->setBaseAddress(moved);
    EXPECT_FALSE(space->findNodeForAddress(base));
    EXPECT_TRUE(space->findNodeForAddress(moved + "/Size Mode"));
    EXPECT_EQ(panel->nodeNamed("Title")->fullName(), moved + "/Title");
    panel->setBaseAddress("");
    EXPECT_FALSE(space->findNodeForAddress(moved));
    waiting->prepareToBeDeleted();
    panel->prepareToBeDeleted();
}

// A control whose name holds a '/' stands at its own path below the base.
TEST(ControlPanelNodes, ANameWithASlashStandsAtItsPath) {
    auto panel = ControlPanel::make({{.name = "Crop/Left"}, {.name = "Crop/Right"}});
    const std::string base = controltest::uniquePath("/PanelNodesTest");
    panel->setBaseAddress(base);
    const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
    for (const char* name : {"Crop/Left", "Crop/Right"}) {
        Ref<OSCNode> node = space->findNodeForAddress(base + "/" + name);
        ASSERT_TRUE(node) << name;
        EXPECT_EQ(node, panel->nodeNamed(name)) << name;
    }
    panel->prepareToBeDeleted();
}
