// Corner pins edited on the output window, driven through the windows: a test-pattern layer on a
// quad, Output > Output Setup > Windowed, and the canvas's group tab (Workspace > Inspect Canvas)
// with its "Show Handles" button: the handles show on the output window at the quad's corners, a
// corner dragged there warps the layer, a Shift-drag of a resize handle keeps the box's ratio, a
// drag in the tab's own editor view moves the same quad, the button off takes the handles away
// and lets the window's drags alone, and File > Save, a relaunch and File > Open... bring the
// warped quad back, its handles at the moved corners.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../render/RenderTestSupport.h"
#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/outputs/editors/LayerGroupSpriteView.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/windows/CanvasWindow.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/panels/LayerGroupTab.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/Button.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

using rendertest::RGBA;
using namespace shellxvfb;

namespace {
constexpr gfx::Size kCanvas{640, 480};
// The free quad's first corners on a 640 x 480 canvas; the top-left one is dragged inward.
constexpr gfx::Point kTopLeft{50, 480}, kTopRight{640, 430}, kBottomLeft{0, 50}, kBottomRight{590, 0};
constexpr gfx::Point kNewTopLeft{224, 360}, kNewTopRight{512, 384};
// Inside the first quad near its top-left corner (the pattern's white bar), outside the warped
// one; and inside the warped quad just below its new top-left corner.
constexpr gfx::Point kOldCorner{70, 440}, kNewCorner{232, 348};

bool isRed(const RGBA& p) { return p.r > 160 && p.g < 90 && p.b < 90; }
bool isWhite(const RGBA& p) { return p.r > 200 && p.g > 200 && p.b > 200; }
bool isBlack(const RGBA& p) { return p.r < 40 && p.g < 40 && p.b < 40; }

RGBA rgba(uint32_t p) { return RGBA{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255}; }

// The canvas's output window once it is on screen and drawing.
Ref<CanvasWindowGLView> drawingOutputView() {
    Ref<CanvasWindowGLView> view;
    Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
        if (auto w = d->windowArray()->lockFirstObject())
            if (auto win = std::dynamic_pointer_cast<CanvasWindow>(w->window())) view = win->canvasView();
    });
    return view && view->window() && view->window()->isExposed() && view->framesDrawn() > 0 ? view : nullptr;
}

// Where a canvas point shows in the output view (its points, y up).
gfx::Point inOutputView(CanvasWindowGLView& view, gfx::Point canvas) {
    Ref<CanvasWindowPtr> model = view.windowPtr();
    const gfx::Rect src = model->sourceRect(), dst = model->destinationRectInBounds(view.bounds());
    return {dst.minX() + (canvas.x - src.minX()) * dst.width() / src.width(),
            dst.minY() + (canvas.y - src.minY()) * dst.height() / src.height()};
}

// The output view's pixels from the screen (rows from the top), with its size.
struct Shown {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    bool valid() const { return w > 0 && h > 0 && px.size() == size_t(w) * size_t(h); }
    RGBA at(int x, int yUp) const {
        x = std::clamp(x, 0, w - 1);
        const int row = std::clamp(h - 1 - yUp, 0, h - 1);
        return rgba(px[size_t(row) * size_t(w) + size_t(x)]);
    }
};
Shown shown(CanvasWindowGLView& view) {
    return {onScreen(view), int(view.bounds().width()), int(view.bounds().height())};
}

// What the X server shows at a canvas point of the output window.
RGBA shownAt(CanvasWindowGLView& view, gfx::Point canvas) {
    const Shown s = shown(view);
    if (!s.valid()) return {};
    const gfx::Point p = inOutputView(view, canvas);
    return s.at(int(p.x), int(p.y));
}

// Whether a red handle pixel shows within a few points of a canvas point of the output window.
bool redNear(CanvasWindowGLView& view, gfx::Point canvas) {
    const Shown s = shown(view);
    if (!s.valid()) return false;
    const gfx::Point p = inOutputView(view, canvas);
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const int x = int(p.x) + dx, y = int(p.y) + dy;
            if (x >= 0 && y >= 0 && x < s.w && y < s.h && isRed(s.at(x, y))) return true;
        }
    return false;
}

// Whether a handle shows inside the output window near where a canvas point shows: a 3 x 3
// block of red pixels (no outline line makes one) at least 3 pixels inside the window's edges,
// within 8 pixels of the point.
bool redBlockInside(CanvasWindowGLView& view, gfx::Point canvas) {
    const Shown s = shown(view);
    if (!s.valid()) return false;
    const gfx::Point p = inOutputView(view, canvas);
    auto redAt = [&](int x, int y) { return x >= 3 && y >= 3 && x < s.w - 3 && y < s.h - 3 && isRed(s.at(x, y)); };
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx) {
            const int x = int(p.x) + dx, y = int(p.y) + dy;
            bool block = true;
            for (int by = -1; by <= 1 && block; ++by)
                for (int bx = -1; bx <= 1 && block; ++bx) block = redAt(x + bx, y + by);
            if (block) return true;
        }
    return false;
}

// A press at one canvas point of the output window, drags and a release at another.
void dragOnOutput(CanvasWindowGLView& view, gfx::Point from, gfx::Point to, uint32_t modifiers = 0) {
    ui::Window& window = *view.window();
    const gfx::Point a = view.convertPointToView(inOutputView(view, from), nullptr);
    const gfx::Point b = view.convertPointToView(inOutputView(view, to), nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, a, modifiers));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {(a.x + b.x) / 2, (a.y + b.y) / 2}));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, b));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, b));
}

void clickOnOutput(CanvasWindowGLView& view, gfx::Point at, uint32_t modifiers = 0) {
    ui::Window& window = *view.window();
    const gfx::Point p = view.convertPointToView(inOutputView(view, at), nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, p, modifiers));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, p, modifiers));
}

gfx::Point pointOf(const Ref<CompositeeQuadVertex>& v) { return v ? v->point() : gfx::Point{-1, -1}; }

bool near(gfx::Point a, gfx::Point b, double tolerance = 1.5) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

std::string str(gfx::Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// A test pattern on its quad, the canvas's group tab and the windowed output showing the pattern.
struct PinnedPattern {
    Ref<AppController> c;
    gfx::Size sizeBefore;  // the canvas's size at launch
    Ref<Layer> layer;
    Ref<CompositeeController> comp;
    Ref<CompositeeQuad> quad;
    Ref<ui::Window> workspace;
    Ref<LayerPanels> panels;
    Ref<LayerGroupTab> tab;
    Ref<LayerGroupSpriteView> editorView;
    Ref<LayerGroupController> group;
    Ref<CanvasWindowGLView> out;
};

void launchWithPinnedPatternOnOutput(PinnedPattern& s) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project
    s.c = launchWithNoLayers();
    s.sizeBefore = Canvas::canvasSize();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    AppController* c = s.c.get();
    // A test pattern on its quad ("Use Quad" in its composition tab).
    CompositionTab pattern = openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(pattern.view);
    s.layer = pattern.layer;
    pattern.view->useQuadButton()->performClick();
    s.comp = s.layer->compController();
    ASSERT_TRUE(s.comp->compositee()->glQuadFlag());
    s.quad = s.comp->compQuadQuad();
    pattern.window->removeAllControllersAndClose();

    // Workspace > Inspect Canvas: the group tab; the canvas typed to 640 x 480.
    ASSERT_TRUE(openWorkspaceTab(*c, "Layers"));
    Ref<ui::Window> workspace = s.workspace = c->workspaceWindow();
    ASSERT_TRUE(workspace && app->runUntil([&] { return workspace->isExposed(); }, 20));
    Ref<ui::MenuItem> workspaceMenu = c->menu()->itemWithTitle("Workspace");
    ASSERT_TRUE(workspaceMenu && workspaceMenu->submenu());
    workspaceMenu->submenu()->itemWithTitle("Inspect Canvas")->performAction();
    s.panels = LayerPanels::panelsForCanvas();
    ASSERT_TRUE(s.panels && s.panels->groupTab());
    Ref<LayerGroupTab> tab = s.tab = s.panels->groupTab();
    ASSERT_TRUE(
        app->runUntil([&] { return shownInWorkspace(*c, LayerGroupControllerInspector::sharedInspector(), tab); }, 20));
    tab->sizeFields.width->setStringValue("640");
    tab->sizeFields.height->setStringValue("480");
    tab->sizeFields.width->noteReturnPressed();
    ASSERT_EQ(Canvas::canvasSize(), kCanvas);
    ASSERT_TRUE(tab->showHandlesToggle && tab->zoomInButton && tab->sublayerSpriteView);
    EXPECT_EQ(tab->showHandlesToggle->title(), "Show Handles");
    s.editorView = std::dynamic_pointer_cast<LayerGroupSpriteView>(tab->sublayerSpriteView);
    ASSERT_TRUE(s.editorView);
    s.group = tab->controller();

    // Output > Output Setup > Windowed.
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    output->submenu()->itemWithTitle("Output Setup")->performAction();
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup && setup->window());
    Ref<ui::Button> windowed =
        findSubview<ui::Button>(setup->window()->contentView(), [](ui::Button& b) { return b.title() == "Windowed"; });
    ASSERT_TRUE(windowed);
    windowed->performClick();  // a native widget: synthetic mouse events do not reach it
    ASSERT_TRUE(setup->showsWindowedOutput());
    Ref<CanvasWindowGLView> out;
    ASSERT_TRUE(app->runUntil([&] { return bool(out = drawingOutputView()); }, 20)) << "no output window drawing";
    s.out = out;
    out->window()->orderFront();
    ASSERT_TRUE(app->runUntil([&] { return isWhite(shownAt(*out, kOldCorner)); }, 20))
        << "the pattern's corner shows " << shownAt(*out, kOldCorner);
}

// A click on the group tab's handles switch.
void clickHandlesSwitch(PinnedPattern& s) {
    Ref<ButtonUIObjectControl> toggle = s.tab->showHandlesToggle;
    const gfx::Point mid{toggle->bounds().midX(), toggle->bounds().midY()};
    ASSERT_TRUE(scrollIntoReach(*s.workspace, *toggle, mid));
    click(*s.workspace, *toggle, mid);
}
}  // namespace

TEST(CornerPinOutputXvfbTest, HandlesOnTheOutputWindowEditTheQuadAndItIsSaved) {
    PinnedPattern pinned;
    launchWithPinnedPatternOnOutput(pinned);
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const gfx::Size sizeBefore = pinned.sizeBefore;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Ref<AppController>& c = pinned.c;
    Ref<Layer>& layer = pinned.layer;
    const Ref<CompositeeController>& comp = pinned.comp;
    const Ref<CompositeeQuad>& quad = pinned.quad;
    Ref<ui::Window>& workspace = pinned.workspace;
    Ref<LayerPanels>& panels = pinned.panels;
    Ref<LayerGroupTab>& tab = pinned.tab;
    Ref<LayerGroupSpriteView>& editorView = pinned.editorView;
    const Ref<LayerGroupController>& group = pinned.group;
    Ref<CanvasWindowGLView>& out = pinned.out;
    Ref<ui::MenuItem> workspaceMenu, output;
    Ref<ProjCanvas> setup;
    Ref<ui::Button> windowed;
    EXPECT_FALSE(redNear(*out, {kTopLeft.x, kTopLeft.y - 2})) << "no handles before the switch";

    // The handles switch, a button control in the group tab: the handles show at the corners.
    Ref<ButtonUIObjectControl> toggle = tab->showHandlesToggle;
    const gfx::Point toggleMid{toggle->bounds().midX(), toggle->bounds().midY()};
    ASSERT_TRUE(scrollIntoReach(*workspace, *toggle, toggleMid));
    click(*workspace, *toggle, toggleMid);
    ASSERT_TRUE(group->showHandles()) << "the click did not switch the handles on";
    auto editor = std::dynamic_pointer_cast<LayerGroupSpriteManager>(group->canvasSpriteManager());
    ASSERT_TRUE(editor);
    out->window()->orderFront();
    EXPECT_TRUE(app->runUntil(
        [&] {
            return redNear(*out, {kTopLeft.x, kTopLeft.y - 2}) && redNear(*out, {kBottomRight.x, 1});
        },
        20))
        << "no handles on the output window";
    EXPECT_TRUE(saveScreenshot(*out, "cornerpin-1-handles"));
    // The pointer over a handle names it (the window tracks moves without a button down).
    EXPECT_TRUE(out->trackingOptions() & ui::kTrackingMouseMoved);
    // Moves keep coming as a pointer rests on the handle: the window may still be taking its
    // place on a loaded X server when the first arrives.
    EXPECT_TRUE(app->runUntil(
        [&] {
            out->window()->sendEvent(ui::Event::mouseEvent(
                ui::EventType::MouseMoved,
                out->convertPointToView(inOutputView(*out, {kTopLeft.x, kTopLeft.y - 2}), nullptr)));
            return editor->mouseoverText() == layer->layerNameString() + " TL";
        },
        10))
        << editor->mouseoverText().value_or("(none)");

    // A corner dragged on the output window warps the layer there.
    // Grabbed 2 points inside the canvas, the corner follows the pointer by the same offset.
    dragOnOutput(*out, {kTopLeft.x, kTopLeft.y - 2}, {kNewTopLeft.x, kNewTopLeft.y - 2});
    EXPECT_TRUE(near(pointOf(quad->topLeft()), kNewTopLeft)) << str(pointOf(quad->topLeft()));
    EXPECT_TRUE(
        app->runUntil([&] { return isBlack(shownAt(*out, kOldCorner)) && isWhite(shownAt(*out, kNewCorner)); }, 20))
        << "old corner " << shownAt(*out, kOldCorner) << ", new corner " << shownAt(*out, kNewCorner);
    // The dragged corner is selected (drawn near white over the white bar): a click on empty
    // background clears the selection, and its handle shows red at the new place.
    clickOnOutput(*out, {600, 470});
    EXPECT_FALSE(quad->topLeft()->inspected());
    EXPECT_TRUE(app->runUntil([&] { return redNear(*out, kNewTopLeft); }, 20)) << "the handle follows the corner";
    EXPECT_TRUE(saveScreenshot(*out, "cornerpin-2-warped"));
    shellxvfb::guideShot(*out->window(), "guide-07-corner-pin");

    // Three corners selected (a click, two Shift-clicks) and the top-right resize handle
    // Shift-dragged: the box grows and keeps its ratio.
    dragOnOutput(*out, {kTopRight.x - 2, kTopRight.y}, {kNewTopRight.x - 2, kNewTopRight.y});
    ASSERT_TRUE(near(pointOf(quad->topRight()), kNewTopRight)) << str(pointOf(quad->topRight()));
    clickOnOutput(*out, kNewTopLeft);
    clickOnOutput(*out, kNewTopRight, ui::kShiftKeyMask);
    clickOnOutput(*out, {kBottomLeft.x + 2, kBottomLeft.y}, ui::kShiftKeyMask);
    const gfx::Rect box = editor->resizeRect();
    ASSERT_TRUE(near(box.origin, {0, 50}) && near({box.width(), box.height()}, {512, 334}))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    ASSERT_TRUE(app->runUntil([&] { return editor->resizeSprites()[1] != nullptr; }, 10)) << "no resize handles";
    const gfx::Rect handle = editor->resizeSprites()[1]->rect();  // top right
    const gfx::Point grip{handle.midX(), handle.midY()};
    dragOnOutput(*out, grip, {grip.x + 40, grip.y + 4}, ui::kShiftKeyMask);
    const gfx::Rect grown = editor->resizeRect();
    EXPECT_GT(grown.width(), box.width() + 20);
    EXPECT_NEAR(grown.width() / grown.height(), box.width() / box.height(), 1e-9)
        << grown.width() << " x " << grown.height();
    EXPECT_NEAR(pointOf(quad->topRight()).x, grown.maxX(), 1e-6);
    EXPECT_NEAR(pointOf(quad->topRight()).y, grown.maxY(), 1e-6);
    EXPECT_TRUE(near(pointOf(quad->botRight()), kBottomRight)) << "an unselected corner stays";

    // The same quad in the group tab's editor view: a drag of its bottom-right handle there moves
    // the corner, and the output window's handle goes with it (the selection, and with it the
    // resize box, cleared first on the output window).
    clickOnOutput(*out, {600, 470});
    ASSERT_FALSE(quad->topRight()->inspected());
    editorView->updateSprites();
    auto sprites = editorView->groupManager()->quadSpriteArrayForLayer(layer->layerNameString());
    ASSERT_TRUE(sprites && sprites->count() == 5);
    const gfx::Rect br = sprites->lockObjectAtIndex(2)->rect();
    const gfx::Point from{br.midX(), br.midY()};
    ASSERT_TRUE(editorView->groupManager()->trans());
    const gfx::Point to = editorView->groupManager()->trans()->apply({560, 40});
    ASSERT_TRUE(scrollIntoReach(*workspace, *editorView, from));
    const gfx::Point a = editorView->convertPointToView(from, nullptr), b = editorView->convertPointToView(to, nullptr);
    workspace->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, a));
    workspace->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {(a.x + b.x) / 2, (a.y + b.y) / 2}));
    workspace->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, b));
    workspace->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, b));
    EXPECT_TRUE(near(pointOf(quad->botRight()), {560, 40}, 2.5))
        << str(pointOf(quad->botRight())) << " after a drag from " << str(a) << " to " << str(b) << " in a view of "
        << describe(editorView->frame()) << " in " << describe(workspace->frame()) << ", hit "
        << (workspace->contentView()->hitTest(a) ? workspace->contentView()->hitTest(a)->className() : "nothing");
    EXPECT_TRUE(quad->botRight()->inspected()) << "one selection for both editors";
    clickOnOutput(*out, {600, 470});
    EXPECT_FALSE(quad->botRight()->inspected());
    out->window()->orderFront();
    EXPECT_TRUE(app->runUntil([&] { return redNear(*out, pointOf(quad->botRight())); }, 20))
        << "the output window's handle did not follow the tab's drag";

    // The switch off: no handles, and a drag on the window leaves the quad alone.
    const gfx::Point topLeftNow = pointOf(quad->topLeft());
    ASSERT_TRUE(scrollIntoReach(*workspace, *toggle, toggleMid));
    click(*workspace, *toggle, toggleMid);
    EXPECT_FALSE(group->showHandles());
    EXPECT_FALSE(group->canvasSpriteManager()) << "the editor goes with the handles";
    out->window()->orderFront();
    EXPECT_TRUE(app->runUntil([&] { return !redNear(*out, topLeftNow); }, 20)) << "the handles stay";
    dragOnOutput(*out, topLeftNow, {300, 300});
    EXPECT_TRUE(near(pointOf(quad->topLeft()), topLeftNow)) << "a drag with the handles off moved a corner";

    // File > Save, a relaunch and File > Open...: the warped quad is back.
    const std::string folder = ::testing::TempDir() + "/cornerpin-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string layerName = layer->layerNameString();
    fileMenuThroughPanel(*c, "Save", folder + "/Corner Pin");
    const std::string path = folder + "/Corner Pin.jexo5";
    ASSERT_TRUE(std::filesystem::exists(path));
    float warped[8] = {};
    comp->compositee()->copyQuadVerticesToArray(warped);
    layer.reset();
    panels.reset();
    tab.reset();
    editorView.reset();
    editor.reset();
    toggle.reset();
    out.reset();
    c->tearDown();
    c = launchWithNoLayers();
    fileMenuItem(*c, "New")->performAction();
    fileMenuThroughPanel(*c, "Open...", path);
    Ref<Layer> reopened;
    for (const Ref<Layer>& l : Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy())
        if (l->layerNameString() == layerName) reopened = l;
    ASSERT_TRUE(reopened) << "no layer " << layerName;
    EXPECT_TRUE(reopened->compController()->compositee()->glQuadFlag());
    float corners[8] = {};
    reopened->compController()->compositee()->copyQuadVerticesToArray(corners);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(corners[i], warped[i], 1e-3) << i;
    EXPECT_EQ(Canvas::canvasSize(), kCanvas);
    // The windowed output again (the displays drive the render): it shows the warped quad.
    output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    output->submenu()->itemWithTitle("Output Setup")->performAction();
    setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup && setup->window());
    windowed =
        findSubview<ui::Button>(setup->window()->contentView(), [](ui::Button& b) { return b.title() == "Windowed"; });
    ASSERT_TRUE(windowed);
    if (!setup->showsWindowedOutput()) windowed->performClick();
    ASSERT_TRUE(app->runUntil([&] { return bool(out = drawingOutputView()); }, 20)) << "no output window drawing";
    out->window()->orderFront();
    // The pattern's source does not come back with the project; the handles switched on again
    // from the reopened canvas's group tab show the warped corners.
    EXPECT_FALSE(Canvas::mainCanvas()->groupController()->showHandles());
    workspace = c->workspaceWindow();
    ASSERT_TRUE(openWorkspaceTab(*c, "Layers"));
    workspaceMenu = c->menu()->itemWithTitle("Workspace");
    ASSERT_TRUE(workspaceMenu && workspaceMenu->submenu());
    workspaceMenu->submenu()->itemWithTitle("Inspect Canvas")->performAction();
    panels = LayerPanels::panelsForCanvas();
    ASSERT_TRUE(panels && panels->groupTab() && panels->groupTab()->showHandlesToggle);
    tab = panels->groupTab();
    ASSERT_TRUE(
        app->runUntil([&] { return shownInWorkspace(*c, LayerGroupControllerInspector::sharedInspector(), tab); }, 20));
    toggle = tab->showHandlesToggle;
    ASSERT_TRUE(scrollIntoReach(*workspace, *toggle, toggleMid));
    click(*workspace, *toggle, toggleMid);
    ASSERT_TRUE(Canvas::mainCanvas()->groupController()->showHandles());
    out->window()->orderFront();
    const gfx::Point reTopLeft{corners[6], corners[7]}, reBottomRight{corners[2], corners[3]};
    EXPECT_TRUE(app->runUntil([&] { return redNear(*out, reTopLeft) && redNear(*out, reBottomRight); }, 20))
        << "no handles at the reopened corners " << str(reTopLeft) << " and " << str(reBottomRight);
    EXPECT_FALSE(redNear(*out, {kTopLeft.x, kTopLeft.y - 2})) << "a handle where the corner was first";
    EXPECT_TRUE(saveScreenshot(*out, "cornerpin-3-reopened"));
    click(*workspace, *toggle, toggleMid);
    EXPECT_FALSE(Canvas::mainCanvas()->groupController()->showHandles());
    toggle.reset();
    tab.reset();
    panels.reset();

    reopened.reset();
    out.reset();
    Canvas::mainCanvas()->setCanvasSize(sizeBefore);
    c->tearDown();
}

// The window system (a window manager's border, xdotool's windowsize) moves the output window
// and makes it half the canvas's size. The view and the window's model follow; the handles are
// drawn inside the window, big enough to see, and a press a few pixels off a corner's centre
// grabs it for a drag. The group tab's label of the handles switch shows whole.
TEST(CornerPinOutputXvfbTest, AfterTheWindowSystemHalvesTheWindowItsHandlesShowAndAreGrabbed) {
    PinnedPattern pinned;
    launchWithPinnedPatternOnOutput(pinned);
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const gfx::Size sizeBefore = pinned.sizeBefore;
    ASSERT_FALSE(HasFatalFailure());
    const Ref<ui::TextField> label = pinned.tab->showHandlesLabel;
    ASSERT_TRUE(label);
    EXPECT_GE(label->frame().width() + 0.5, label->fittingSize().width - 2)
        << "\"" << label->stringValue() << "\" clipped in " << describe(label->frame());
    EXPECT_GE(pinned.tab->showHandlesToggle->frame().minX(), label->frame().maxX());

    Ref<CanvasWindowGLView> out = pinned.out;
    ui::Window& window = *out->window();
    const Ref<CanvasWindowPtr> model = out->windowPtr();
    ASSERT_TRUE(model);
    // The window's own corner makes it the canvas's size (the model knows that frame).
    const gfx::Point grip{window.frame().width() - 4, 4};
    // Dragged to the window's point (640, 240 - 480): 640 wide, 480 high, its top left kept.
    const gfx::Point to{kCanvas.width, window.frame().height() - kCanvas.height};
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, grip));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, to));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, to));
    const gfx::Rect before = window.frame();
    ASSERT_EQ(before.size, kCanvas) << describe(before);
    ASSERT_EQ(describe(model->displayFrame()), describe(before));
    // Until the X server has the window at that size and the application has had its answer
    // (a window system's resize sent before that answer is lost to the toolkit).
    int turns = 0;
    ASSERT_TRUE(app->runUntil([&] { return xshot::windowNamedHasSize("Main Output", 640, 480) && ++turns > 3; }, 20));
    // Then the window system halves it, at another place.
    ASSERT_TRUE(xshot::moveResizeWindowNamed("Main Output", 60, 90, 320, 240)) << xshot::stacking();
    ASSERT_TRUE(app->runUntil(
        [&] {
            return window.frame().size == gfx::Size{320, 240} && out->bounds().size == gfx::Size{320, 240};
        },
        20))
        << "window " << describe(window.frame()) << ", view " << describe(out->bounds()) << ", was "
        << describe(before);
    EXPECT_EQ(describe(model->displayFrame()), describe(window.frame())) << "the model keeps the window's old frame";
    ASSERT_TRUE(app->runUntil([&] { return isWhite(shownAt(*out, kOldCorner)); }, 20))
        << "the pattern's corner shows " << shownAt(*out, kOldCorner);
    EXPECT_FALSE(redBlockInside(*out, kBottomLeft) || redBlockInside(*out, kTopLeft)) << "red before the handles";

    // The handles on: they show inside the window at the corners on its edges.
    clickHandlesSwitch(pinned);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pinned.group->showHandles());
    window.orderFront();
    EXPECT_TRUE(app->runUntil([&] { return redBlockInside(*out, kBottomLeft) && redBlockInside(*out, kTopLeft); }, 20))
        << "no handle drawn inside the half-size window";
    EXPECT_TRUE(saveScreenshot(*out, "cornerpin-4-half-size"));

    // A press 4 pixels right of and below the top-left handle's centre, dragged 60 right and 40
    // down: the corner moves by twice that on the canvas.
    const gfx::Point corner = out->convertPointToView(inOutputView(*out, kTopLeft), nullptr);
    const gfx::Point a{corner.x + 4, corner.y - 4}, b{a.x + 60, a.y - 40};
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, a));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {(a.x + b.x) / 2, (a.y + b.y) / 2}));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, b));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, b));
    const gfx::Point want{kTopLeft.x + 120, kTopLeft.y - 80};
    EXPECT_TRUE(near(pointOf(pinned.quad->topLeft()), want, 2.5))
        << "top left at " << str(pointOf(pinned.quad->topLeft())) << ", wanted " << str(want);
    EXPECT_TRUE(near(pointOf(pinned.quad->botLeft()), kBottomLeft)) << "another corner moved";

    clickHandlesSwitch(pinned);
    EXPECT_FALSE(pinned.group->showHandles());
    Ref<AppController> c = pinned.c;
    pinned = {};
    out.reset();
    Canvas::mainCanvas()->setCanvasSize(sizeBefore);
    c->tearDown();
}
