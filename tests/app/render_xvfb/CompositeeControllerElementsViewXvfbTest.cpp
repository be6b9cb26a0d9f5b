// The composition tab's crop fields and preset controls in a real window: a typed crop goes
// through the crop element to "Main Output", and presets saved, recalled, renamed and deleted
// through the controls change the frame.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/app/render/RenderTestSupport.h"

namespace {
using namespace rendertest;

constexpr RGBA kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255}, kHalfBlue{0, 0, 128, 255};

class CompositionElementsXvfb : public CanvasTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        app = ui::Application::sharedApplication();
        CanvasTest::SetUp();
        layer = colorLayer("Elements", {64, 48}, kBlue);
        c->insertLayers({layer}, 0, nullptr);
        controller = layer->compController();
        view = controller->tabView();
        ASSERT_TRUE(view);
        window = ui::Window::initWithContentRect(
            gfx::Rect(100, 100, CompositeeControllerView::kWidth, CompositeeControllerView::kHeight),
            ui::kTitledWindowMask);
        window->setContentView(view);
        window->orderFront();
        ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 30)) << "window never exposed";
    }
    void TearDown() override {
        if (window) window->close();
        if (c) CanvasTest::TearDown();
    }
    void typeCrop(int field, const char* text) {
        view->cropField(field)->setStringValue(text);
        view->cropFieldUsed();
    }
    void savePreset(const char* name) {
        view->presetNameField()->setStringValue(name);
        view->presetSaveButton()->performClick();
    }
    void choosePreset(const std::string& name) {
        const auto titles = view->presetPopUpButton()->itemTitles();
        const auto at = std::find(titles.begin(), titles.end(), name);
        ASSERT_NE(at, titles.end()) << name;
        view->presetPopUpButton()->noteActivated(int(at - titles.begin()));
    }
    Ref<ui::Application> app;
    Ref<Layer> layer;
    Ref<CompositeeController> controller;
    Ref<CompositeeControllerView> view;
    Ref<ui::Window> window;
};
}  // namespace

TEST_F(CompositionElementsXvfb, ATypedCropGoesThroughTheCropElementToMainOutput) {
    EXPECT_TRUE(near(renderMainOutput().at(4, 24), kBlue));
    typeCrop(2, "0.5");
    EXPECT_EQ(controller->rectElement()->rect(), gfx::Rect(0, 0, 0.5, 1));
    EXPECT_DOUBLE_EQ(controller->rectElement()->rightSlider()->value(), 0.5);
    EXPECT_EQ(controller->compositee()->cropRect().width(), 0.5);
    // The cropped half-width source is fitted at its own aspect, centred: black at the sides.
    Picture out = renderMainOutput();
    EXPECT_TRUE(near(out.at(4, 24), kBlack)) << out.at(4, 24);
    EXPECT_TRUE(near(out.at(32, 24), kBlue)) << out.at(32, 24);

    // A crop without area is refused by the element; the fields show the crop in use again.
    typeCrop(3, "0");
    EXPECT_EQ(controller->rectElement()->rect(), gfx::Rect(0, 0, 0.5, 1));
    EXPECT_TRUE(app->runUntil([&] { return view->cropField(3)->stringValue() == "1"; }, 30));

    // The element's own edge, moved as a receiver would, shows in the fields.
    controller->rectElement()->rightSlider()->setDoubleValue(1.0, true);
    EXPECT_EQ(controller->compositee()->cropRect().width(), 1);
    EXPECT_TRUE(app->runUntil([&] { return view->cropField(2)->stringValue() == "1"; }, 30));
    EXPECT_TRUE(near(renderMainOutput().at(4, 24), kBlue));
}

TEST_F(CompositionElementsXvfb, PresetsSavedAndRecalledThroughTheControlsChangeTheFrame) {
    savePreset("Full");
    view->alphaSlider()->noteMoved(0.5, true);
    typeCrop(2, "0.5");
    savePreset("Dim");
    EXPECT_EQ(view->presetPopUpButton()->itemTitles(), (std::vector<std::string>{"Full", "Dim"}));
    EXPECT_EQ(view->presetPopUpButton()->titleOfSelectedItem(), "Dim");
    Picture out = renderMainOutput();
    EXPECT_TRUE(near(out.at(4, 24), kBlack)) << out.at(4, 24);
    EXPECT_TRUE(near(out.at(32, 24), kHalfBlue)) << out.at(32, 24);

    choosePreset("Full");
    out = renderMainOutput();
    EXPECT_TRUE(near(out.at(4, 24), kBlue)) << out.at(4, 24);
    EXPECT_EQ(controller->rectElement()->rect(), gfx::Rect(0, 0, 1, 1)) << "the crop came back with it";
    EXPECT_TRUE(app->runUntil([&] { return view->alphaSlider()->value() == 1; }, 30));

    choosePreset("Dim");
    out = renderMainOutput();
    EXPECT_TRUE(near(out.at(32, 24), kHalfBlue)) << out.at(32, 24);
    EXPECT_TRUE(near(out.at(4, 24), kBlack)) << out.at(4, 24);

    // Rename refuses a name in use; delete takes the chosen preset.
    view->presetNameField()->setStringValue("Full");
    view->presetRenameButton()->performClick();
    EXPECT_EQ(controller->localPresetNames(), (std::vector<std::string>{"Full", "Dim"}));
    view->presetNameField()->setStringValue("Half");
    view->presetRenameButton()->performClick();
    EXPECT_EQ(view->presetPopUpButton()->itemTitles(), (std::vector<std::string>{"Full", "Half"}));
    choosePreset("Full");
    view->presetDeleteButton()->performClick();
    EXPECT_EQ(view->presetPopUpButton()->itemTitles(), (std::vector<std::string>{"Half"}));
    EXPECT_EQ(view->presetPopUpButton()->indexOfSelectedItem(), kNotFound);

    // Save without a name takes the first free number.
    savePreset("");
    EXPECT_EQ(controller->localPresetNames(), (std::vector<std::string>{"Half", "1"}));
}
