// An element box in the running application: the crop page of a test-pattern layer's
// composition tab shows the crop element's box, its title over its four edge sliders, and a
// click on the right edge's slider crops the layer.

#include <gtest/gtest.h>

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

TEST(ElementBoxXvfbTest, TheCropPageShowsTheCropElementsBox) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    tab.view->compCropSizePosTabView()->selectTabViewItemAtIndex(1);
    const Ref<ElementBoxView>& box = tab.view->cropElementBox();
    ASSERT_TRUE(box);
    ASSERT_TRUE(app->runUntil([&] { return box->window() == tab.window.get(); }, 20));
    EXPECT_EQ(box->title(), "Crop to Rect:");
    const Ref<ElementBox> shown = box->element();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->vertFlag());
    EXPECT_EQ(box->contentView()->frame().height(), box->bounds().height() - ElementBoxView::kTitleHeight);
    const auto sliders = box->contentView()->subviews();
    ASSERT_EQ(sliders.size(), 4u);
    // The third slider is the right edge: a click at its middle puts the edge at the middle.
    auto right = std::dynamic_pointer_cast<SliderUIObjectControl>(sliders[2]);
    ASSERT_TRUE(right);
    const Ref<RectangleElement> element = tab.layer->compController()->rectElement();
    ASSERT_EQ(right->slider(), element->rightSlider());
    app->processEvents(0.2);
    const gfx::Rect B = right->bgSprite()->rect();
    shellxvfb::click(*tab.window, *right, {B.x() + B.width() / 2, B.midY()});
    EXPECT_NEAR(element->rect().maxX(), 0.5, 0.05);
    EXPECT_NEAR(tab.layer->compController()->compositee()->cropRect().maxX(), element->rect().maxX(), 1e-9);
    c->tearDown();
}
