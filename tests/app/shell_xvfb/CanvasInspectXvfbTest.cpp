// The canvas's own panels on a real X server: Workspace > Inspect Canvas shows the canvas's
// group tab and master effects in the workspace inspector's window; the typed size resizes
// "Main Output", the Invert effect from the master effects list inverts it, and a click on a
// layer's row swaps the canvas's panels for the layer's.

#include <gtest/gtest.h>

#include "../render/RenderTestSupport.h"
#include "app/effects/core/VidFXChain.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerGroupTab.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

using namespace shellxvfb;

namespace {
using rendertest::RGBA;
// "Main Output" as rendered last: its size and seven samples across its middle.
struct Output {
    gfx::Size size;
    std::vector<RGBA> samples;
};
Output mainOutput(Canvas& canvas) {
    const rendertest::Picture p = rendertest::readBuffer(canvas.sTap()->allocAndSafelyGetBuffer());
    if (p.width < 8 || p.height < 8) return {};
    Output out{{double(p.width), double(p.height)}, {}};
    for (int i = 1; i <= 7; ++i) out.samples.push_back(p.at(p.width * i / 8, p.height / 2));
    return out;
}
bool inverted(const std::vector<RGBA>& got, const std::vector<RGBA>& plain) {
    if (got.size() != plain.size() || got.empty()) return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (!rendertest::near(
                got[i], {uint8_t(255 - plain[i].r), uint8_t(255 - plain[i].g), uint8_t(255 - plain[i].b), plain[i].a},
                6))
            return false;
    return true;
}
}  // namespace

TEST(CanvasInspectXvfbTest, InspectCanvasShowsTheCanvasPanelsThatChangeMainOutput) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Canvas> canvas = Canvas::mainCanvas();
    ASSERT_TRUE(canvas);
    const gfx::Size sizeBefore = Canvas::canvasSize();
    CompositionTab pattern;
    ASSERT_TRUE(makeTestPatternLayer(*c, pattern));
    Ref<Layer> layer = pattern.layer;
    pattern.window->removeAllControllersAndClose();  // its panels show in the workspace inspector
    ASSERT_TRUE(openWorkspaceTab(*c, "Layers"));
    Ref<ui::Window> window = c->workspaceWindow();
    ASSERT_TRUE(window && app->runUntil([&] { return window->isExposed(); }, 20));

    // Workspace > Inspect Canvas.
    Ref<ui::MenuItem> workspaceMenu = c->menu()->itemWithTitle("Workspace");
    ASSERT_TRUE(workspaceMenu && workspaceMenu->submenu());
    Ref<ui::MenuItem> inspectCanvas = workspaceMenu->submenu()->itemWithTitle("Inspect Canvas");
    ASSERT_TRUE(inspectCanvas && inspectCanvas->isEnabled());
    inspectCanvas->performAction();
    Ref<LayerPanels> panels = LayerPanels::panelsForCanvas();
    ASSERT_TRUE(panels && panels->groupTab() && panels->fxTab());
    ASSERT_TRUE(app->runUntil(
        [&] {
            return shownInWorkspace(*c, LayerGroupControllerInspector::sharedInspector(), panels->groupTab()) &&
                   shownInWorkspace(*c, LayerFXControllerInspector::sharedInspector(), panels->fxTab());
        },
        20))
        << "the canvas's panels do not show in the workspace inspector";
    EXPECT_EQ(LayerGroupControllerInspector::sharedInspector()->name(), "Canvas/Main Output controls");
    EXPECT_EQ(LayerFXControllerInspector::sharedInspector()->name(), "Canvas/Main Output FX");
    EXPECT_FALSE(LayerSrcControllerInspector::sharedInspector()->firstInspectedObject());
    EXPECT_FALSE(CompositeeControllerInspector::sharedInspector()->firstInspectedObject());

    // Typed into the canvas's size fields, the size reaches "Main Output".
    Ref<LayerGroupTab> group = panels->groupTab();
    const RenderSizeFields& fields = group->sizeFields;
    ASSERT_TRUE(fields.width && fields.height && fields.width->window() == window.get());
    EXPECT_EQ(fields.width->intValue(), int(sizeBefore.width));
    click(*window, *fields.width, {fields.width->bounds().midX(), fields.width->bounds().midY()});
    fields.width->setStringValue("320");
    fields.height->setStringValue("180");
    fields.width->noteReturnPressed();
    EXPECT_EQ(Canvas::canvasSize(), (gfx::Size{320, 180}));
    Output out;
    ASSERT_TRUE(app->runUntil(
        [&] {
            out = mainOutput(*canvas);
            return out.size == gfx::Size{320, 180} && !(out.samples.front() == out.samples.back());
        },
        20))
        << "Main Output is " << out.size.width << "x" << out.size.height;
    const std::vector<RGBA> plain = out.samples;

    // The master effects list adds Invert, and the pattern inverts.
    ASSERT_TRUE(shellxvfb::chooseFromEffectList(*panels->fxTab(), window, "Invert"));
    EXPECT_EQ(canvas->fxController()->chain()->count(), 1);
    EXPECT_TRUE(app->runUntil([&] { return inverted((out = mainOutput(*canvas)).samples, plain); }, 20))
        << ::testing::PrintToString(out.samples) << " for " << ::testing::PrintToString(plain);

    // A click on the layer's row shows its panels instead; the canvas row brings the canvas's back.
    Ref<ProjLayers> layers = WorkspaceInspector::mainInstance()->projLayers();
    const Ref<KXNSOutlineView>& outline = layers->outlineView();
    auto clickRow = [&](long row) {
        const gfx::Rect r = outline->rectOfRow(row);
        click(*window, *outline, {r.midX(), r.midY()});
    };
    clickRow(outline->rowForItem(layer));
    Ref<LayerPanels> layerPanels = LayerPanels::existingPanelsForLayer(layer.get());
    ASSERT_TRUE(layerPanels);
    EXPECT_TRUE(app->runUntil([&] { return layerShownInWorkspace(*c, layerPanels); }, 20));
    EXPECT_FALSE(panels->groupTab()->inspected());
    clickRow(0);
    EXPECT_TRUE(app->runUntil(
        [&] { return shownInWorkspace(*c, LayerFXControllerInspector::sharedInspector(), panels->fxTab()); }, 20));
    EXPECT_FALSE(CompositeeControllerInspector::sharedInspector()->firstInspectedObject());

    canvas->fxController()->removeAllEffects();
    canvas->setCanvasSize(sizeBefore);
    c->tearDown();
}
