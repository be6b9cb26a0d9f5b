// A UI builder's view shows its DMX receiver item as a box with the universe pop-up.

#include <gtest/gtest.h>

#include "DevicesTestSupport.h"

#include "app/devices/dmxreceiver/DMXReceiverElement.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/base/ElementBoxView.h"
#include "app/elements/taps/TapElementView.h"

// Builds a panel for a DMX receiver and a slider, then checks that the receiver's key yields a
// titled box whose pop-up control works on the builder's own pop-up model.
TEST(DMXReceiverViewUITest, ThePanelShowsTheUniversePopUp) {
    // With no target port given, the manager starts no threads.
    Ref<J5DMXManager> manager = devtest::loopbackDMXManager();
    manager->createNewDedicatedInput();
    // Installed before rebuildInterface, because without a maker the builder creates no receiver
    // element.
    UIBuilder::dmxReceiverMaker.install([manager](std::function<void()> updated) {
        return DMXReceiverElement::uiBuilderParts(std::move(updated), manager);
    });
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->rebuildInterface({{"dmx", UIBuilder::Kind::DMXReceiver}, {"gain", UIBuilder::Kind::Slider}});
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(builder, 300);
    auto box = std::dynamic_pointer_cast<ElementBoxView>(view->controlForKey("dmx"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->frame().height(), 27);
    EXPECT_EQ(box->title(), "Choose DMX Universe");
    Ref<PopUpButtonUIObjectControl> popUp = elementviews::popUpOfBox(box);
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->model<PopUpButtonUIObject>(), builder->dmxReceiverPopUpForKey("dmx"));
    // The maker is static and its lambda holds the manager, so it would otherwise carry over into
    // later tests.
    UIBuilder::dmxReceiverMaker.reset();
    builder->prepareToBeDeleted();
    manager->prepareToBeDeleted();
}
