// An element box in the running application: the crop page of a test-pattern layer's
// composition tab shows the crop element's box, its title over its four edge sliders, and a
// click on the right edge's slider (up the right side of the preview) crops the layer.

#include <gtest/gtest.h>

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/elements/rectangle/RectangleUI.h"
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
    // The four edge sliders around the preview; the right edge's slider runs up the right side,
    // and a click at its middle puts the edge at the middle.
    const Ref<RectangleElement> element = tab.layer->compController()->rectElement();
    Ref<SliderUIObjectControl> right;
    int sliders = 0, previews = 0;
    for (const Ref<ui::View>& sub : box->contentView()->subviews()) {
        if (auto s = std::dynamic_pointer_cast<SliderUIObjectControl>(sub)) {
            ++sliders;
            if (s->slider() == element->rightSlider()) right = s;
        }
        if (std::dynamic_pointer_cast<RectangleUI>(sub)) ++previews;
    }
    EXPECT_EQ(sliders, 4);
    EXPECT_EQ(previews, 1);
    ASSERT_TRUE(right);
    EXPECT_GT(right->frame().height(), right->frame().width());
    app->processEvents(0.2);
    shellxvfb::click(*tab.window, *right, {right->bounds().midX(), right->bounds().midY()});
    EXPECT_NEAR(element->rect().maxX(), 0.5, 0.05);
    EXPECT_NEAR(tab.layer->compController()->compositee()->cropRect().maxX(), element->rect().maxX(), 1e-9);
    c->tearDown();
}
