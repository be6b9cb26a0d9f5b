// A layer's composition tab in a real window: made only when asked for, its controls set the
// controller and "Main Output", changes from OSC (on any thread) show in the controls, its
// button opens the layer's corner-pin editor, and an image-filter mode shows its parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/assets/AssetMgrCompModes.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/outputs/editors/CompositeeQuadSpriteView.h"
#include "app/outputs/windows/QuadEditorWiring.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIKernel.h"
#include "platform/coreimage/CISampler.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/app/render/CompositeModeTestAttributes.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/app/uiobjects/PopUpControlSupport.h"

namespace {
using namespace rendertest;

using popupcontrol::pick;
// Goes through the control, so a test can compare what the view displays with what the controller
// reports in compModeTitle().
std::string shownMode(const PopUpButtonUIObjectControl& c) { return popupcontrol::shown(c); }

constexpr RGBA kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255};

// An image-filter composition with one parameter: "inputAmount" of the foreground over the
// background.
class MixFilter : public CIFilter {
    // The constructor is private, so the factory behind makeObject needs this access to build the
    // filter.
    friend struct ::ObjectFactory;

public:
    // The key the filter is registered under. The tests choose the mode by its other name, the
    // menu title "Test Mix" given in the attributes below.
    static constexpr const char* kName = "FXTestMix";
    // More than one test calls this. The function-local static runs the registration on the first
    // call only, so the filter is registered a single time per process and later calls cost
    // nothing.
    static void registerOnce() {
        static const bool done = [] {
            CIFilter::registerFilterName(
                kName,
                [](const std::string& n) -> Ref<CIFilter> {
                    // Each request for the filter gets a new instance with its own kernel and
                    // inputs, so layers using the mode do not share an amount.
                    Ref<MixFilter> f = makeObject<MixFilter>();
                    f->setName(n);
                    f->kernel_ = CIKernel::kernelWithString(
                        "kernel vec4 mixOver(sampler fg, sampler bg, float amount) {\n"
                        "  return mix(sample(bg, samplerCoord(bg)), sample(fg, samplerCoord(fg)), amount);\n"
                        "}\n");
                    // Without a kernel the creation fails here, rather than handing out a filter
                    // whose outputImage() has nothing to apply.
                    return f->kernel_ ? f : nullptr;
                },
                compositeModeTestAttributes(kName, "Test Mix"));
            // A filter registered after start joins the composition-mode menus at the next scan.
            AssetMgrCompModes::mainInstance()->loadAssets();
            // The value carries no meaning; it gives the static something to be initialised with,
            // which is what makes the lambda run once.
            return true;
        }();
        (void)done;
    }
    // Blends linearly by the amount: 0 gives the background alone, 1 the foreground alone. If
    // either image is not set there is no result, since the kernel samples both.
    Ref<CIImage> outputImage() override {
        Ref<CISampler> fg = CISampler::samplerWithImage(imageForKey(kCIInputImageKey));
        Ref<CISampler> bg = CISampler::samplerWithImage(imageForKey(kCIInputBackgroundImageKey));
        if (!fg || !bg) return nullptr;
        // The arguments follow the kernel's parameter order: foreground, background, amount.
        // Swapping the samplers would reverse the meaning of the slider. The union of both areas
        // keeps pixels that only one of the images covers.
        return apply(kernel_, {fg, bg, storedValue("inputAmount").number(1)},
                     fg->definition().unionWithRect(bg->extent()));
    }

private:
    // The amount starts at 1.0, so a freshly chosen mode shows the upper layer unchanged. The
    // parameter test relies on this when it expects the slider at 1.0 and a blue frame before
    // anything is moved.
    MixFilter() {
        declareInput(kCIInputImageKey, InputKind::Image);
        declareInput(kCIInputBackgroundImageKey, InputKind::Image);
        declareInput("inputAmount", InputKind::Number, CIValue(1.0));
    }
    Ref<CIKernel> kernel_;
};

// Puts two blue layers in a 64 by 48 canvas and leaves the tab unmade, so that each test decides
// when, and whether, a view exists. Tests call showTab() for the first layer's view; the second
// layer's controller stands for one that must stay untouched or that a snapshot is loaded into.
class CompositionTabXvfb : public CanvasTest {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, but GoogleTest still calls TearDown, which is why
        // TearDown checks what it is about to use.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        app = ui::Application::sharedApplication();
        CanvasTest::SetUp();
        layer = colorLayer("Tab", {64, 48}, kBlue);
        other = colorLayer("Other", {64, 48}, kBlue);
        // Hidden because it is as blue as the first layer: if it were drawn, the checks for black
        // beside a moved or hidden layer would find blue.
        other->compController()->setVisible(false);
        // These take indexes 0 and 1, so a test that wants a layer beneath them inserts it at 2.
        c->insertLayers({layer, other}, 0, nullptr);
        controller = layer->compController();
    }
    void TearDown() override {
        // The window holds the tab view, so it is closed before the canvas that the view's
        // controller belongs to is torn down.
        if (window) window->close();
        if (c) CanvasTest::TearDown();
    }
    // The layer's tab, made now, in a window of its own.
    Ref<CompositeeControllerView> showTab() {
        Ref<CompositeeControllerView> view = controller->tabView();
        EXPECT_TRUE(view);
        // GoogleTest's ASSERT macros need a function returning void. The failure is therefore
        // recorded above and null handed back, which the callers assert on.
        if (!view) return nullptr;
        window = ui::Window::initWithContentRect(
            gfx::Rect(100, 100, CompositeeControllerView::kWidth, CompositeeControllerView::kHeight),
            ui::kTitledWindowMask);
        window->setContentView(view);
        window->orderFront();
        // Exposure arrives as an event from the X server, so the event loop has to run before the
        // window counts as shown.
        EXPECT_TRUE(app->runUntil([&] { return window->isExposed(); }, 30)) << "window never exposed";
        return view;
    }
    // The model of a tab view's button, and the sources of its receivers.
    static Ref<KXUIObject> tabButton(KXNSTabView& tabs, long index) {
        // The cast gives null for a button that is not an item control, and the caller then gets a
        // null model instead of a crash.
        auto* control = dynamic_cast<KXUIObjectControl*>(tabs.buttonArray()->lockObjectAtIndex(index).get());
        return control ? control->myObject() : nullptr;
    }
    // A tab button given a receiver from source, with its tab then selected.
    static Ref<KXUIObject> bindTabButton(KXNSTabView& tabs, long index, const std::string& source) {
        // Gives null if the button has no model or no receiver could be made, so callers assert on
        // the result. The selection comes last and matters to the snapshots: the index bound here
        // is also the selected one unless the test selects another afterwards.
        Ref<KXUIObject> button = tabButton(tabs, index);
        Ref<KXNodeReceiver> receiver = button ? button->createNewReceiver() : nullptr;
        if (!receiver) return nullptr;
        receiver->setSrcString(source);
        tabs.selectTabViewItemAtIndex(index);
        return button;
    }
    static std::vector<std::string> sourcesOf(KXUIObject& item) {
        std::vector<std::string> sources;
        // The strings are copied while the array is locked, so the caller can compare them later
        // without holding the lock.
        item.receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { sources.push_back(r->srcString()); });
        return sources;
    }
    // Dispatches on the calling thread, which lets a test choose the thread a change comes from.
    // "Tab" in the address is the title given to the first layer in SetUp; renaming that layer
    // would leave these messages without their target.
    static void send(const std::string& control, std::vector<double> values) {
        Ref<OSCMessage> msg = OSCMessage::createWithAddress("/Layers/Tab/Composition/" + control);
        ASSERT_TRUE(msg);
        // Numbers travel as doubles even for modes and switches, so the controller has to accept
        // 2.0 as a mode index and 0.0 as off.
        for (double v : values) msg->addDouble(v);
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    }
    Ref<ui::Application> app;
    Ref<Layer> layer, other;
    Ref<CompositeeController> controller;
    Ref<ui::Window> window;
};
}  // namespace

TEST_F(CompositionTabXvfb, ControlsSetTheControllerAndMainOutput) {
    // loadedTabView() only reports a view that exists, while tabView() makes one. Asking with the
    // latter here would defeat the check.
    EXPECT_FALSE(controller->loadedTabView()) << "no tab until one is asked for";
    EXPECT_FALSE(other->compController()->loadedTabView());
    Ref<CompositeeControllerView> view = showTab();
    ASSERT_TRUE(view);
    EXPECT_EQ(controller->tabView(), view) << "one tab per controller";
    EXPECT_FALSE(other->compController()->loadedTabView());

    // Half width: offscreen, the x slider spans -32..64 and sits at 16 for position 0.5.
    view->widthSlider()->noteMoved(0.5, true);
    // The controller is set during the call, so it is checked directly. The x slider's new range
    // reaches the view later, through the event loop, hence the wait below.
    EXPECT_DOUBLE_EQ(controller->sizeMultiplier().width, 0.5);
    ASSERT_TRUE(app->runUntil([&] { return view->xPosSlider()->minValue() == -32; }, 30));
    EXPECT_EQ(view->xPosSlider()->maxValue(), 64);
    EXPECT_NEAR(view->xPosSlider()->value(), 16, 1e-9);

    // Dragged to pixel 32: the layer covers the right half.
    view->xPosSlider()->noteMoved(32, true);
    // The inverse of the mapping above: the range from -32 to 64 is 96 pixels long, so pixel 32 is
    // (32 + 32) / 96, about 0.667.
    EXPECT_NEAR(controller->position().x, 64.0 / 96, 1e-9);
    EXPECT_NEAR(controller->compositee()->layerRect().x(), 32, 1e-9);
    Picture out = renderMainOutput();
    ASSERT_EQ(out.width, 64);
    EXPECT_TRUE(near(out.at(16, 24), kBlack)) << out.at(16, 24);
    EXPECT_TRUE(near(out.at(48, 24), kBlue)) << out.at(48, 24);

    view->alphaSlider()->noteMoved(0.5, true);
    EXPECT_DOUBLE_EQ(controller->compositee()->opacity(), 0.5);
    out = renderMainOutput();
    // Half of 255 over black is 127.5, which shows as about 128.
    EXPECT_TRUE(near(out.at(48, 24), {0, 0, 128, 255})) << out.at(48, 24);

    view->hideButton()->performClick();
    EXPECT_FALSE(controller->compositee()->visible());
    EXPECT_TRUE(near(renderMainOutput().at(48, 24), kBlack));
    view->hideButton()->performClick();

    // Crop typed in the fields; text that is no number, or no area, is refused and replaced.
    struct Case {
        // What is typed, the crop width in use afterwards, and the text the field must settle on.
        // The rows depend on their order: "many" and "0" expect 0.5 because the first row set it
        // and a refused entry leaves the crop as it was.
        const char* width;
        double expected;
        const char* shown;
    };
    for (const Case& t :
         {Case{"0.5", 0.5, "0.5"}, Case{"many", 0.5, "0.5"}, Case{"0", 0.5, "0.5"}, Case{"1", 1, "1"}}) {
        SCOPED_TRACE(t.width);
        view->cropField(2)->setStringValue(t.width);
        view->cropFieldUsed();
        EXPECT_EQ(controller->compositee()->cropRect().width(), t.expected);
        // The controller already has its value, but the field is rewritten through the event loop,
        // so a refused text may still stand there for a moment.
        EXPECT_TRUE(app->runUntil([&] { return view->cropField(2)->stringValue() == t.shown; }, 30))
            << view->cropField(2)->stringValue();
    }

    ASSERT_TRUE(pick(*view->compModePopUpButton(), "OpenGL- Over"));
    EXPECT_EQ(controller->compModeTitle(), "OpenGL- Over");
    // The index passed is the item's place in the pop-up, and the controller's size mode is that
    // same number; reordering the items would change the modes chosen.
    view->sizeModePopUpButton()->noteActivated(2);
    EXPECT_EQ(controller->compositee()->sizeMode(), 2);
    view->posModePopUpButton()->noteActivated(1);
    EXPECT_EQ(controller->posMode(), 1);
}

TEST_F(CompositionTabXvfb, ChangesFromOSCShowInTheControls) {
    Ref<CompositeeControllerView> view = showTab();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->alphaSlider()->value(), 1);
    // Both sides must be the same model object, not two with equal titles; that is how a change
    // made in the controller reaches the control without copying.
    EXPECT_EQ(view->compModePopUpButton()->popUp(), controller->compModePopUpButton()) << "the control shows the model";
    EXPECT_EQ(shownMode(*view->compModePopUpButton()), controller->compModeTitle());

    // From the main thread and from a receiver's thread.
    send("Opacity", {0.25});
    EXPECT_TRUE(app->runUntil([&] { return view->alphaSlider()->value() == 0.25; }, 30))
        << view->alphaSlider()->value();
    send("Visible", {0});
    EXPECT_TRUE(app->runUntil([&] { return view->hideButton()->state() == ui::ControlState::Off; }, 30));
    // Stands for a receiver working off the main thread, where controls may not be touched
    // directly. The messages change the controller there, and the view has to catch up on the main
    // thread.
    std::thread receiver([] {
        send("Position Mode", {2});
        send("Width", {0.5});
        send("X Position", {1});
        send("Crop", {0, 0, 0.5, 1});
    });
    // After the join the controller has all four changes, so the waits below are only for the view
    // to show them.
    receiver.join();
    // Built by hand because send() carries numbers only and the composition mode is chosen by
    // title.
    Ref<OSCMessage> mode = OSCMessage::createWithAddress("/Layers/Tab/Composition/Composition Mode");
    mode->addString("OpenGL- Over");
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(mode);

    // Leaving 0 is a sign of the update: at full width the offscreen range is -64 to 64, and
    // position 0.5 puts the slider at 0. The crop field is waited for too, since the checks after
    // this read several controls at once.
    ASSERT_TRUE(app->runUntil(
        [&] { return view->xPosSlider()->value() != 0 && view->cropField(2)->stringValue() == "0.5"; }, 30));
    EXPECT_EQ(view->posModePopUpButton()->indexOfSelectedItem(), 2);
    EXPECT_EQ(view->widthSlider()->value(), 0.5);
    // Onscreen at x 1 with the cropped half-width source fitted and halved: the right edge.
    const gfx::Rect rect = controller->compositee()->layerRect();
    // Onscreen, the slider ends where the layer's right edge meets the canvas edge, so the maximum
    // shrinks by the layer's width. Offscreen it stays at 64, where the layer has just left the
    // canvas.
    EXPECT_EQ(view->xPosSlider()->maxValue(), 64 - rect.width());
    EXPECT_NEAR(view->xPosSlider()->value(), rect.x(), 1e-9);
    EXPECT_EQ(shownMode(*view->compModePopUpButton()), "OpenGL- Over");
}

TEST_F(CompositionTabXvfb, TheQuadButtonOpensTheQuadEditor) {
    quadediting::install();
    // A static call whose effect is not limited to one editor, so it is made before and after the
    // test to keep inspected vertices from carrying over.
    CompositeeQuadVertex::uninspectAll();
    Ref<CompositeeControllerView> view = showTab();
    ASSERT_TRUE(view);
    EXPECT_FALSE(controller->quadEditorView());
    EXPECT_EQ(view->useQuadButton()->state(), ui::ControlState::Off);

    view->quadEditorButton()->performClick();
    // The controller hands out its editor under a more general type; the cast reaches the window
    // and the quad view that the rest of the test needs.
    auto editor = std::dynamic_pointer_cast<quadediting::QuadSpriteViewEditor>(controller->quadEditorView());
    ASSERT_TRUE(editor && editor->window());
    EXPECT_EQ(editor->window()->title(), "Layer 'Tab' Quad");
    EXPECT_TRUE(app->runUntil([&] { return editor->window()->isExposed(); }, 30));
    // Opening the editor also switches the layer to its quad, although the use-quad button was off
    // and has not been pressed.
    EXPECT_TRUE(controller->compositee()->glQuadFlag());
    EXPECT_TRUE(app->runUntil([&] { return view->useQuadButton()->state() == ui::ControlState::On; }, 30));
    EXPECT_FALSE(other->compController()->quadEditorView());

    // Its zoom and reset buttons are item controls of the view's models, named for the layer;
    // a press from a receiver's thread zooms on the main thread.
    const Ref<CompositeeQuadSpriteView>& quadView = editor->view();
    for (const Ref<ButtonUIObject>& b :
         {quadView->zoomInButton(), quadView->zoomOutButton(), quadView->resetButton()}) {
        ASSERT_TRUE(b);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(b->uiItemDescription().rfind("Layer 'Tab' Comp. Controls -> '", 0), 0u) << b->uiItemDescription();
    }
    int shown = 0;
    // A std::function rather than auto, because the lambda calls itself by name to walk the nested
    // views.
    std::function<void(const ui::View&)> count = [&](const ui::View& v) {
        for (const Ref<ui::View>& sub : v.subviews()) {
            // Compares the model's identity, not its title, so another button that reads the same
            // would not be counted.
            if (auto* c = dynamic_cast<ButtonUIObjectControl*>(sub.get());
                c && c->myObject() == quadView->zoomInButton())
                ++shown;
            count(*sub);
        }
    };
    count(*editor->window()->contentView());
    EXPECT_EQ(shown, 1) << "the window shows the zoom-in model";
    // Read before the press, so that the comparison does not depend on the zoom step or on the
    // starting factor.
    const float before = quadView->zoomFactor();
    std::thread pressing([&] { quadView->zoomInButton()->setBoolValue(true); });
    // The join only shows that the press was delivered. The zoom itself follows on the main
    // thread, so it needs the event loop below.
    pressing.join();
    EXPECT_TRUE(app->runUntil([&] { return quadView->zoomFactor() > before; }, 30)) << quadView->zoomFactor();

    // The button toggles: opening the editor left it on, so this press turns the quad off.
    view->useQuadButton()->performClick();
    EXPECT_FALSE(controller->compositee()->glQuadFlag());
    // The editor has a window of its own, which the fixture's TearDown does not know about.
    editor->window()->close();
    CompositeeQuadVertex::uninspectAll();
}

TEST_F(CompositionTabXvfb, AnImageFilterModeShowsItsParametersWhoseSlidersChangeMainOutput) {
    MixFilter::registerOnce();
    Ref<Layer> under = colorLayer("Under", {64, 48}, kRed);
    // Index 2 is behind both fixture layers. The hidden one between them adds nothing, so red is
    // what the filter gets as its background.
    c->insertLayers({under}, 2, nullptr);
    Ref<CompositeeControllerView> view = showTab();
    ASSERT_TRUE(view && view->parameterScrollView());
    EXPECT_FALSE(view->parameterPanelView()) << "a GL blend pair has no parameters";

    // Chosen from the tab's pop-up: the panel of the filter shows in the scroll view.
    ASSERT_TRUE(pick(*view->compModePopUpButton(), "Test Mix"));
    ASSERT_FALSE(controller->compositee()->glCompFlag());
    ASSERT_TRUE(controller->parameterPanel());
    // The controller has the panel as soon as the mode is chosen, while its view is put in the
    // scroll view by the event loop.
    ASSERT_TRUE(app->runUntil([&] { return bool(view->parameterPanelView()); }, 20));
    Ref<UIBuilderView> panelView = view->parameterPanelView();
    EXPECT_EQ(panelView->panel(), controller->parameterPanel());
    EXPECT_EQ(view->parameterScrollView()->documentView(), panelView);
    Ref<SliderUIObjectControl> amount = panelView->sliderForKey("inputAmount");
    ASSERT_TRUE(amount);
    EXPECT_DOUBLE_EQ(amount->value(), 1.0);
    EXPECT_TRUE(near(renderMainOutput().at(32, 24), kBlue));

    // Its slider reaches the composition at the next frame.
    amount->noteMoved(0.0, true);
    EXPECT_TRUE(near(renderMainOutput().at(32, 24), kRed)) << "amount 0 leaves the layer below";
    amount->noteMoved(0.5, true);
    Picture out = renderMainOutput();
    // Half of blue and half of red: 127.5 in each of the two channels, about 128.
    EXPECT_TRUE(near(out.at(32, 24), {128, 0, 128, 255})) << out.at(32, 24);
    // Moving a slider must not rebuild the view, or the control being dragged would be replaced
    // under the pointer.
    EXPECT_EQ(view->parameterPanelView(), panelView) << "the same panel keeps its view";

    // Back to a GL blend pair: the panel goes.
    ASSERT_TRUE(pick(*view->compModePopUpButton(), "OpenGL- Over"));
    EXPECT_FALSE(controller->parameterPanel());
    EXPECT_TRUE(app->runUntil([&] { return !view->parameterScrollView()->documentView(); }, 20));
    EXPECT_TRUE(near(renderMainOutput().at(32, 24), kBlue));
}

TEST_F(CompositionTabXvfb, AModeAssetChosenOffTheMainThreadBringsItsSettingsAndShowsOnMain) {
    MixFilter::registerOnce();
    Ref<Layer> under = colorLayer("Under", {64, 48}, kRed);
    c->insertLayers({under}, 2, nullptr);
    Ref<CompositeeControllerView> view = showTab();
    ASSERT_TRUE(view);
    // Settings as an asset keeps them: the panel's snapshot at amount 0.25.
    ASSERT_TRUE(controller->selectCompModeNamed("Test Mix"));
    ASSERT_TRUE(controller->parameterPanel()->setValueForKey(CIValue(0.25), "inputAmount"));
    const Value assetSnap = controller->parameterPanel()->createSnapshot();
    ASSERT_TRUE(assetSnap.isDictionary());
    ASSERT_TRUE(controller->selectCompModeNamed("OpenGL- Over"));
    // Waits until the old panel is gone. Otherwise the later wait for a panel view could be
    // satisfied by this one.
    ASSERT_TRUE(app->runUntil([&] { return !view->parameterScrollView()->documentView(); }, 20));

    // The selection runs wholly on this thread, and the main thread does not run its event loop
    // until after the join, so the controls cannot have been built meanwhile on main.
    std::thread chooser([&] { EXPECT_TRUE(controller->selectCompModeAsset("Test Mix", assetSnap)); });
    chooser.join();
    ASSERT_TRUE(app->runUntil([&] { return bool(view->parameterPanelView()); }, 20));
    EXPECT_EQ(UIBuilder::controlsMadeOffMainThread(), 0u) << "the panel is built on the main thread";
    Ref<SliderUIObjectControl> amount = view->parameterPanelView()->sliderForKey("inputAmount");
    ASSERT_TRUE(amount);
    EXPECT_DOUBLE_EQ(amount->value(), 0.25);
    Picture out = renderMainOutput();
    // A quarter of blue over three quarters of red: 0.75 x 255 is 191.25 and 0.25 x 255 is 63.75,
    // so 191 and 64.
    EXPECT_TRUE(near(out.at(32, 24), {191, 0, 64, 255})) << out.at(32, 24);
}

TEST_F(CompositionTabXvfb, TheTabsFollowTheController) {
    Ref<CompositeeControllerView> view = showTab();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->compCropSizePosTabView()->selectedTabViewIndex(), 0);
    EXPECT_EQ(view->sizeQuadTabView()->selectedTabViewIndex(), 0);

    // Chosen in the view, as a click on a tab does.
    view->compCropSizePosTabView()->selectTabViewItemAtIndex(2);
    EXPECT_EQ(controller->compCropSizePosTab(), 2);
    // The second page of this tab view is the quad style, so selecting it is more than a change of
    // page: it turns the layer's quad on.
    view->sizeQuadTabView()->selectTabViewItemAtIndex(1);
    EXPECT_TRUE(controller->compositee()->glQuadFlag());
    EXPECT_TRUE(app->runUntil([&] { return view->useQuadButton()->state() == ui::ControlState::On; }, 30));

    // Chosen elsewhere, from a loading thread: the view follows.
    std::thread loader([&] { controller->setSizeAndPosStyle(Value(int64_t(0))); });
    loader.join();
    EXPECT_TRUE(app->runUntil([&] { return view->sizeQuadTabView()->selectedTabViewIndex() == 0; }, 30));
    EXPECT_FALSE(controller->compositee()->glQuadFlag());
    // Holds nothing but the selected page, so the load has to cope with a snapshot whose other
    // keys are absent.
    controller->loadSnapshot(Value::dictionary({{"compCropSizePosTab", Value::dictionary({{"selectedTab", 1}})}}));
    EXPECT_TRUE(app->runUntil([&] { return view->compCropSizePosTabView()->selectedTabViewIndex() == 1; }, 30));
}

TEST_F(CompositionTabXvfb, ThePopUpListsTheSubmenusAndShowsTheCautionArrowOfAnImageFilterMode) {
    Ref<CompositeeControllerView> view = showTab();
    ASSERT_TRUE(view);
    const Ref<PopUpButtonUIObjectControl>& popUp = view->compModePopUpButton();
    // The menu it pops up: the GLSL modes in a submenu of their own.
    Ref<ui::Menu> menu = popUp->popUp()->createNSMenuForUserInteraction();
    ASSERT_TRUE(menu);
    Ref<ui::Menu> glsl;
    for (const Ref<ui::MenuItem>& item : menu->items())
        if (item->title() == "GLSL") glsl = item->submenu();
    ASSERT_TRUE(glsl) << "a submenu of the GLSL modes";
    const auto& inGLSL = glsl->items();
    // Looks for one known mode instead of comparing the whole list, so adding GLSL modes does not
    // break the test.
    EXPECT_TRUE(std::any_of(inGLSL.begin(), inGLSL.end(), [](const auto& i) { return i->title() == "Multiply.fs"; }));

    // Chosen in the view: the item of the model's submenu.
    ASSERT_TRUE(pick(*popUp, "Multiply.fs"));
    EXPECT_EQ(controller->compositee()->compMode(), kCompModeGLSL);
    EXPECT_EQ(controller->compModeTitle(), "Multiply.fs");

    struct Case {
        // The arrow needs both conditions: the caution warning type and an image-filter mode. Each
        // of the last two rows takes one away, first by a GL blend mode, then by the normal type.
        uint64_t warningType;
        const char* mode;
        bool caution;
    };
    for (const Case& test :
         {Case{kCIQCWarningCaution, "Addition", true}, Case{kCIQCWarningCaution, "OpenGL- Over", false},
          Case{kCIQCWarningNormal, "Addition", false}}) {
        SCOPED_TRACE(testing::Message() << test.mode << " with warning type " << test.warningType);
        CIQCWarningView::setWarningType(test.warningType);
        ASSERT_TRUE(controller->selectCompModeNamed(test.mode));
        // The control draws the caution arrow from its model's arrow image.
        EXPECT_TRUE(app->runUntil(
            [&] {
                // The image name must be empty exactly when no caution is due. With caution true,
                // an empty name gives true != true, which is false, so the wait goes on until an
                // image is set.
                return shownMode(*popUp) == test.mode && popUp->popUp()->customArrowImage().empty() != test.caution;
            },
            30))
            << shownMode(*popUp) << " " << popUp->popUp()->customArrowImage();
    }
    // The warning type is set through a static call and would outlast this test, so it is put back
    // to normal.
    CIQCWarningView::setWarningType(kCIQCWarningNormal);
}

// The page buttons are saved as item snapshots beside the selected page: a receiver given to
// one comes back on another layer's tab, whose controls the load makes so that it acts, and a
// snapshot of the older form (the selection only) still loads.
TEST_F(CompositionTabXvfb, ThePageButtonsComeBackWithTheirReceivers) {
    Ref<CompositeeControllerView> view = showTab();
    ASSERT_TRUE(view);
    // The receiver goes to button 1, and page 2 is selected afterwards. With different indexes, a
    // load that confused the selected page with the button holding the receiver would fail.
    ASSERT_TRUE(bindTabButton(*view->compCropSizePosTabView(), 1, "/tabs/crop"));
    view->compCropSizePosTabView()->selectTabViewItemAtIndex(2);
    const Value snap = controller->createSnapshot();
    EXPECT_EQ(snap["compCropSizePosTab"]["selectedTab"], Value(int64_t(2)));

    Ref<CompositeeController> fresh = other->compController();
    // The precondition of the test: with no view yet, the controls found after the load must have
    // been made by it.
    ASSERT_FALSE(fresh->loadedTabView());
    fresh->loadSnapshot(snap);
    ASSERT_TRUE(app->runUntil([&] { return fresh->loadedTabView() != nullptr; }, 30)) << "no controls were made";
    Ref<KXUIObject> restored = tabButton(*fresh->loadedTabView()->compCropSizePosTabView(), 1);
    ASSERT_TRUE(restored);
    // Compares the whole list, so a receiver restored twice fails as well as one that is missing.
    EXPECT_EQ(sourcesOf(*restored), std::vector<std::string>{"/tabs/crop"});
    EXPECT_EQ(fresh->compCropSizePosTab(), 2);
    EXPECT_EQ(fresh->loadedTabView()->compCropSizePosTabView()->selectedTabViewIndex(), 2);

    fresh->loadSnapshot(Value::dictionary({{"compCropSizePosTab", Value::dictionary({{"selectedTab", 1}})}}));
    // The previous load left page 2 selected, so reading 1 shows that the older form was really
    // applied.
    EXPECT_EQ(fresh->compCropSizePosTab(), 1);
}

// A layer whose tab was made before its project loads (its panel shown, the quad editor opened)
// takes the style buttons' receivers as one made by the load does: before, they were kept
// aside for a view still to be made, and lost.
TEST_F(CompositionTabXvfb, TheStyleButtonsComeBackWithTheirReceiversIntoATabMadeBefore) {
    Ref<CompositeeControllerView> view = showTab();
    ASSERT_TRUE(view);
    // Binding also selects page 1, so the snapshot carries the quad style, which is what the last
    // two checks expect to find.
    Ref<KXUIObject> quad = bindTabButton(*view->sizeQuadTabView(), 1, "/tabs/quad");
    ASSERT_TRUE(quad);
    // A preset is saved with the button's item as well, which shows that more than its receivers
    // comes back.
    quad->createNewPreset();
    const Value snap = controller->createSnapshot();

    Ref<CompositeeController> fresh = other->compController();
    // Made before the load and held on to. The checks below read this same view, so restoring into
    // a newly made one would not pass.
    Ref<CompositeeControllerView> made = fresh->tabView();
    ASSERT_TRUE(made);
    fresh->loadSnapshot(snap);
    // Gives work queued by the load a short turn of the event loop before the buttons are read.
    app->processEvents(0.05);
    Ref<KXUIObject> restored = tabButton(*made->sizeQuadTabView(), 1);
    ASSERT_TRUE(restored);
    EXPECT_EQ(sourcesOf(*restored), std::vector<std::string>{"/tabs/quad"});
    // One preset was made, so one must come back; a larger count would mean the item had been
    // restored more than once.
    EXPECT_EQ(restored->presetArrayCount(), 1);
    EXPECT_EQ(fresh->sizeQuadTab(), 1);
    EXPECT_EQ(made->sizeQuadTabView()->selectedTabViewIndex(), 1);
}
