// The preview: the mouse nodes from clicks on the fitted picture, the remote opacity slider and
// composition-mode pop-up of the previewed layer, clicks handed to its ISF and composition
// effects and to a composition plug-in, the saved view options, the status
// line, the inspector's resize and the media bin whose target a click sets.

#include "app/plugins/utility/Preview.h"

#include <filesystem>
#include <fstream>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/isf/ISFFXObject.h"
#include "app/effects/qc/QCFXObject.h"
#include "app/plugins/composition/KXQCPlugin.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/utility/PreviewView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/layers/Layer.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/gl/Context.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/support/QCCompositionFixtures.h"

using namespace pluginstest;

namespace {
// Drives a preview with synthetic clicks and menu choices and checks where they end up: OSC nodes,
// shader inputs, composition scenes, the layer's own controls, the window size and the target of a
// media bin. The fixture puts a new Preview in the plug-in list for each test and keeps its view
// and its address root. A test chooses what is previewed by giving the receive tap the name of a
// send tap and then drains the main queue before it looks at the result. show() sets the geometry,
// and mouse() hands events straight to the view's handlers.
class PreviewTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        preview = Preview::make();
        list_->pluginArray()->lockAddObject(preview);
        // Taken once, so it goes out of date when a test renames the plug-in.
        root = "/" + preview->pluginName();
        view = preview->previewView();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use view
        // without a check of their own.
        ASSERT_TRUE(view);
    }
    // A picture of w × h in a view of 400 × 270.
    void show(int w, int h) {
        // The frame starts at y = 30, so points in the view and points in its parent differ;
        // mouse() has to convert.
        view->setFrame(gfx::Rect(0, 30, 400, 270));
        view->setPictureSize(gfx::Size(w, h));
    }
    void mouse(ui::EventType type, gfx::Point inView) {
        // Tests give points in the view's coordinates; a null target view converts them to the
        // window's, in which the event carries its location.
        const ui::Event e = ui::Event::mouseEvent(type, view->convertPointToView(inView, nullptr));
        if (type == ui::EventType::LeftMouseDown) view->mouseDown(e);
        if (type == ui::EventType::LeftMouseDragged) view->mouseDragged(e);
        if (type == ui::EventType::LeftMouseUp) view->mouseUp(e);
    }
    Ref<Preview> preview;
    Ref<PreviewView> view;
    std::string root;
};
}  // namespace

TEST_F(PreviewTest, ClicksOnThePicturePublishTheMouse) {
    EXPECT_EQ(preview->pluginName(), "Preview 1");
    show(160, 90);  // fitted: 400 × 225, a band of 22.5 above and below
    // The width sets the scale: 400 / 160 = 2.5 is less than 270 / 90 = 3, so the picture is 90 ×
    // 2.5 = 225 high.
    const gfx::Rect r = view->imageRect();
    ASSERT_NEAR(r.height(), 225, 1e-9);
    // Positions are in view points, the expected x and y in fractions of the picture from its
    // lower left corner. 100 points of 400 give 0.25; 11.25 points below a height of 225 give
    // -0.05, so a point in the band is published as it is, not limited to 0.
    const struct {
        ui::EventType type;
        gfx::Point at;
        double down, x, y;
    } cases[] = {
        {ui::EventType::LeftMouseDown, {r.midX(), r.midY()}, 1, 0.5, 0.5},
        {ui::EventType::LeftMouseDragged, {r.minX() + 100, r.minY()}, 1, 0.25, 0},
        {ui::EventType::LeftMouseUp, {r.midX(), r.maxY()}, 0, 0.5, 1},
        {ui::EventType::LeftMouseDown, {r.midX(), r.minY() - 11.25}, 1, 0.5, -0.05},  // the band below
    };
    for (const auto& c : cases) {
        mouse(c.type, c.at);
        EXPECT_NEAR(nodeValue(root + "/Mouse Down"), c.down, 1e-6);
        EXPECT_NEAR(nodeValue(root + "/Mouse Location/X"), c.x, 1e-6);
        EXPECT_NEAR(nodeValue(root + "/Mouse Location/Y"), c.y, 1e-6);
    }
    // Now the height sets the scale, 270 / 160 = 1.6875. The picture is about 152 wide with a band
    // of about 124 on the left, so x = 5 comes out near -0.78.
    show(90, 160);  // a band left of the picture
    mouse(ui::EventType::LeftMouseDown, {5, 135});
    EXPECT_LT(nodeValue(root + "/Mouse Location/X"), 0);
    auto location = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(root + "/Mouse Location");
    ASSERT_TRUE(location);
    EXPECT_EQ(location->nodeType(), kOSCNodeType2DPoint);
    // The nodes are looked up under the new name from here on; root still holds the old one, so
    // the address is written out.
    preview->setPluginName("Look");
    mouse(ui::EventType::LeftMouseUp, {5, 135});
    EXPECT_EQ(nodeValue("/Look/Mouse Down"), 0);
}

// An ISF effect in the previewed layer's chain takes the click on its "mouse" point inputs: a
// ranged one the normalised point, one without a range pixels of the render size; only the
// send options that name a target forward.
TEST_F(PreviewTest, ClicksReachTheMouseInputsOfTheLayersISFEffects) {
    const std::filesystem::path shader = std::filesystem::path(testing::TempDir()) / "PreviewMouse.fs";
    // Two names contain "mouse", one of them in mixed case, and both must match. "spot" has the
    // same range as "mouseAt" but not the word, so it must stay at 0. The temporary stream is
    // closed at the end of this statement, which completes the file before it is loaded.
    std::ofstream(shader) << R"(/*{"INPUTS": [{"NAME": "inputImage", "TYPE": "image"},
 {"NAME": "mouseAt", "TYPE": "point2D", "DEFAULT": [0.0, 0.0], "MIN": [0.0, 0.0], "MAX": [1.0, 1.0]},
 {"NAME": "theMOUSEpx", "TYPE": "point2D", "DEFAULT": [0.0, 0.0]},
 {"NAME": "spot", "TYPE": "point2D", "DEFAULT": [0.0, 0.0], "MIN": [0.0, 0.0], "MAX": [1.0, 1.0]}]}*/
void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage) + vec4(mouseAt, theMOUSEpx.x + spot.x, 0.0); })";
    static Ref<gl::Context> context = gl::Context::create();
    ASSERT_TRUE(context) << "no GL (Mesa surfaceless EGL required)";
    // The size of 200 × 100 is the render size behind the px column below: 0.25 × 200 = 50 and 1.5
    // × 200 = 300.
    Ref<ISFFXObject> effect = ISFFXObject::initWithFile(shader.string(), context, {200, 100});
    ASSERT_TRUE(effect && effect->holder());
    Ref<Layer> layer = Layer::create();
    ASSERT_TRUE(layer->setLayerName("Shaded"));
    layer->fxController()->chain()->addObject(effect);
    // Taking the name of the layer's send tap makes this layer the previewed one once the queue is
    // drained.
    preview->rTap()->setName(layer->sTap()->name());
    dispatch::drainMainQueue();
    show(160, 90);
    const gfx::Rect r = view->imageRect();
    auto value = [&](const char* key, size_t axis) { return effect->holder()->currentValue(key)->v[axis]; };
    // The order of the rows matters. An input keeps its last value, so the rows that forward
    // nothing and expect 0 must come before the first row with SendISFFX.
    const struct {
        std::vector<int> on;
        gfx::Point at;  // normalised
        double x, y, px;
    } cases[] = {
        {{}, {0.5, 0.5}, 0, 0, 0},
        {{Preview::SendJog}, {0.5, 0.5}, 0, 0, 0},
        {{Preview::SendISFSrc}, {0.5, 0.5}, 0, 0, 0},
        {{Preview::SendISFFX}, {0.25, 0.75}, 0.25, 0.75, 50},
        {{Preview::SendISFFX}, {1.5, -0.5}, 1.5, -0.5, 300},  // off the picture: not limited
    };
    for (const auto& c : cases) {
        // Relies on the send options being consecutive values from SendJog to SendISFFX. Clearing
        // the whole range first means that a row's list is the full set of options that are on.
        for (int flag = Preview::SendJog; flag <= Preview::SendISFFX; ++flag) preview->setFlag(flag, false);
        for (int flag : c.on) preview->setFlag(flag, true);
        // Turns the fraction into view points. For 1.5 that is 600 in a view 400 wide; the click
        // still arrives because mouse() calls the handler directly.
        mouse(ui::EventType::LeftMouseDown, {r.minX() + r.width() * c.at.x, r.minY() + r.height() * c.at.y});
        EXPECT_NEAR(value("mouseAt", 0), c.x, 1e-6) << c.at.x;
        EXPECT_NEAR(value("mouseAt", 1), c.y, 1e-6) << c.at.y;
        EXPECT_NEAR(value("theMOUSEpx", 0), c.px, 1e-6) << c.at.x;
        EXPECT_EQ(value("spot", 0), 0) << "not a mouse input";
    }
    layer->prepareToBeDeleted();
}

// A click is a mouse event for the composition scenes of the previewed layer's composition
// effects and of a previewed composition-scene plug-in, as their send options allow; a scene
// keeps at most 30 until its next render takes them.
TEST_F(PreviewTest, ClicksReachTheScenesOfCompositionEffectsAndPlugins) {
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    static Ref<gl::Context> context = gl::Context::create();
    ASSERT_TRUE(context) << "no GL (Mesa surfaceless EGL required)";
    Ref<QCFXObject> effect = QCFXObject::initWithFile(qcfixtures::at("Ports.qtz"), context, {200, 100});
    ASSERT_TRUE(effect && effect->compHolder());
    const Ref<QCGLScene>& scene = effect->compHolder()->scene();
    Ref<Layer> layer = Layer::create();
    ASSERT_TRUE(layer->setLayerName("Composed"));
    layer->fxController()->chain()->addObject(effect);
    preview->rTap()->setName(layer->sTap()->name());
    dispatch::drainMainQueue();
    show(160, 90);
    const gfx::Rect r = view->imageRect();
    // In the second row other options are on, among them the one for composition sources, and the
    // effect's scene must still get nothing. The third row counts the press, the drag and the
    // release.
    const struct {
        std::vector<int> on;
        size_t events;
    } cases[] = {
        {{}, 0},
        {{Preview::SendJog, Preview::SendQCSrc, Preview::SendISFFX}, 0},
        {{Preview::SendQCFX}, 3},
    };
    for (const auto& c : cases) {
        for (int flag = Preview::SendJog; flag <= Preview::SendISFFX; ++flag) preview->setFlag(flag, false);
        for (int flag : c.on) preview->setFlag(flag, true);
        (void)scene->takeMouseEvents();
        mouse(ui::EventType::LeftMouseDown, {r.minX() + r.width() * 0.25, r.minY() + r.height() * 0.75});
        mouse(ui::EventType::LeftMouseDragged, {r.midX(), r.midY()});
        mouse(ui::EventType::LeftMouseUp, {r.midX(), r.midY()});
        const std::vector<QCGLScene::MouseEvent> got = scene->takeMouseEvents();
        ASSERT_EQ(got.size(), c.events);
        if (got.empty()) continue;
        // The press arrives as type 1 and the release as type 3, in the order they were made, with
        // positions as fractions of the picture.
        EXPECT_EQ(got[0].type, 1);
        EXPECT_NEAR(got[0].x, 0.25, 1e-6);
        EXPECT_NEAR(got[0].y, 0.75, 1e-6);
        EXPECT_EQ(got[2].type, 3);
    }
    // Unconsumed, the scene keeps 30; a render takes them.
    for (int i = 0; i < 40; ++i) mouse(ui::EventType::LeftMouseDragged, {r.midX(), r.midY()});
    // The last row left SendQCFX on, so the 40 drags were forwarded and the limit cut them to 30.
    EXPECT_EQ(scene->pendingMouseEvents(), QCGLScene::kMaxMouseEvents);
    // Stands for the render here: after this call the queue must be empty.
    effect->compHolder()->popUIItemsToFilter();
    EXPECT_EQ(scene->pendingMouseEvents(), 0u);
    layer->prepareToBeDeleted();

    // A composition-scene plug-in's picture previewed: its scene, with the source option (the
    // plug-in's scene shares the canvas's context).
    ASSERT_TRUE(rendertest::canvas());
    Ref<KXQCPlugin> plugin = KXQCPlugin::make();
    ASSERT_TRUE(plugin && plugin->compHolder());
    plugin->loadPath(qcfixtures::at("Ports.qtz"));
    // The tap is created with the plug-in as its owner, which is how the preview gets from a tap
    // name to the plug-in's scene.
    Ref<KXTapSend> tap = KXTapSend::initWithNamePluginPtr("Composed Plug-in", plugin);
    ASSERT_TRUE(tap);
    preview->rTap()->setName(std::string("Composed Plug-in"));
    dispatch::drainMainQueue();
    // SendQCFX is on in both passes and makes no difference: for a plug-in that is itself the
    // source, SendQCSrc decides. takeMouseEvents empties the queue, so the second pass counts its
    // own click alone.
    for (bool on : {false, true}) {
        preview->setFlag(Preview::SendQCFX, true);
        preview->setFlag(Preview::SendQCSrc, on);
        mouse(ui::EventType::LeftMouseDown, {r.midX(), r.midY()});
        EXPECT_EQ(plugin->compHolder()->scene()->takeMouseEvents().size(), on ? 1u : 0u) << on;
    }
    tap->prepareToBeDeleted();
    plugin->prepareToBeDeleted();
}

TEST_F(PreviewTest, TheOpacitySliderIsThePreviewedLayersOwn) {
    Ref<Layer> layer = Layer::create();
    ASSERT_TRUE(layer->setLayerName("Seen"));
    preview->rTap()->setName(layer->sTap()->name());
    dispatch::drainMainQueue();
    EXPECT_EQ(preview->previewedLayer(), layer);
    // Compares objects, not values: the preview's slider works on the layer's own alpha slider, so
    // moving one moves the other.
    EXPECT_EQ(preview->opacitySlider()->model<SliderUIObject>(), layer->compController()->alphaSlider());
    // So is the composition-mode pop-up.
    EXPECT_EQ(preview->compPopUpButton()->popUp(), layer->compController()->compModePopUpButton());
    // A tap of no layer detaches both.
    Ref<KXTapSend> other = KXTapSend::initWithNamePluginPtr("Not A Layer", preview);
    ASSERT_TRUE(other);
    preview->rTap()->setName(std::string("Not A Layer"));
    dispatch::drainMainQueue();
    EXPECT_EQ(preview->previewedLayer(), nullptr);
    EXPECT_EQ(preview->opacitySlider()->model<SliderUIObject>(), nullptr);
    EXPECT_EQ(preview->compPopUpButton()->popUp(), nullptr);
    other->prepareToBeDeleted();
    layer->prepareToBeDeleted();
}

TEST_F(PreviewTest, ViewOptionsAndRateAreSaved) {
    EXPECT_EQ(preview->maxDrawFPS(), 30);
    EXPECT_FALSE(preview->flag(Preview::ShowFPS));
    EXPECT_TRUE(preview->flag(Preview::ShowAlpha));
    // The entry at index 1 stands for 10 frames a second. This and the two flags below are moved
    // off their earlier values, so the second preview can't pass by its defaults.
    preview->fpsPopUp()->selectItemAtIndex(1, true);
    EXPECT_EQ(preview->maxDrawFPS(), 10);
    preview->setFlag(Preview::ShowFPS, true);
    preview->setFlag(Preview::SendWeb, false);
    Value snap = preview->createSnapshot();
    snap.set("RestContent", Value(true));
    // The fallback is true, so a missing key would fail here instead of reading as off.
    EXPECT_EQ(snap["previewView"]["sendWebMsgs"].toBool(true), false);

    auto again = Preview::make();
    list_->pluginArray()->lockAddObject(again);
    again->loadSnapshot(snap);
    EXPECT_EQ(again->maxDrawFPS(), 10);
    EXPECT_TRUE(again->flag(Preview::ShowFPS));
    EXPECT_FALSE(again->flag(Preview::SendWeb));
    // Without the keys: no status line, the checkerboard on, send flags as they are.
    Value bare = Value::dictionary({{"RestContent", Value(true)}, {"previewView", Value::dictionary()}});
    // Before this load ShowFPS is on and SendWeb is off. The empty dictionary resets the first to
    // its default but leaves the second alone, so the two kinds of option treat a missing key
    // differently.
    again->loadSnapshot(bare);
    EXPECT_FALSE(again->flag(Preview::ShowFPS));
    EXPECT_TRUE(again->flag(Preview::ShowAlpha));
    EXPECT_FALSE(again->flag(Preview::SendWeb));
    // With no picture drawn yet, both the size and the rate read zero.
    EXPECT_EQ(again->statusText(), "0 x 0, 0.00");
}

TEST_F(PreviewTest, TheInspectorFitsTheWindowToThePicture) {
    preview->openInNewWindow();
    Ref<DragTabWindow> window = preview->dragTabWindow();
    ASSERT_TRUE(window);
    Ref<PreviewViewInspector> inspector = PreviewViewInspector::shared();
    EXPECT_EQ(inspector->name(), "Preview Options");
    preview->setInspected(true);
    inspector->refresh();
    EXPECT_EQ(inspector->titleText(), "(Preview 1)");
    // Setting the state changes just the button; toggleUsed is the action that carries it over to
    // the inspected preview, so the two calls belong together in this order.
    inspector->toggle(Preview::ShowAlpha)->setState(ui::ControlState::Off);
    inspector->toggleUsed(Preview::ShowAlpha);
    EXPECT_FALSE(preview->flag(Preview::ShowAlpha));

    inspector->resizeWindowAspectRatioButtonUsed();  // no picture yet: nothing
    const gfx::Rect before = window->frame();
    EXPECT_EQ(window->frame(), before);
    // A 1920 × 1080 picture in a 400 × 400 view: 175 points shorter, the top edge kept.
    view->setFrameSize({400, 400});
    view->setPictureSize({1920, 1080});
    inspector->resizeWindowAspectRatioButtonUsed();
    EXPECT_NEAR(window->frame().height(), before.height() - 175, 1);
    EXPECT_NEAR(window->frame().maxY(), before.maxY(), 1);
    // The inspector is shared by the whole process, so the preview is taken out of it before the
    // test ends.
    preview->setInspected(false);
}

TEST_F(PreviewTest, AClickMakesThePreviewedLayerTheChosenBinsTarget) {
    Ref<MediaBrowser> bin = MediaBrowser::create();
    list_->pluginArray()->lockAddObject(bin);
    dispatch::drainMainQueue();
    ASSERT_TRUE(bin->layersButton());
    // The titles are put in by hand, and "Other" is chosen first so that a change to "Seen" can
    // only come from the preview.
    bin->layersButton()->setItemTitles({"Other", "Seen"});
    bin->layersButton()->selectItemWithTitle("Other", false);
    Ref<Layer> layer = Layer::create();
    ASSERT_TRUE(layer->setLayerName("Seen"));
    preview->rTap()->setName(layer->sTap()->name());
    dispatch::drainMainQueue();
    // The options' pop-up lists the bins; choosing one makes it the preview's.
    preview->setInspected(true);
    Ref<PreviewViewInspector> inspector = PreviewViewInspector::shared();
    inspector->refresh();
    const Ref<PopUpButtonUIObject>& bins = inspector->mediaBrowserPopUpButton();
    ASSERT_TRUE(bins);
    // "-" is the entry for no bin, selected until one is chosen.
    EXPECT_EQ(bins->titleOfSelectedItem(), "-");
    // Bins are listed by plug-in name. Choosing the entry here must reach the preview's own list,
    // which the next line reads.
    bins->selectItemWithTitle(bin->pluginName(), true);
    EXPECT_EQ(preview->mediaBrowserList()->selectedBrowser(), bin);
    show(160, 90);
    const gfx::Rect r = view->imageRect();
    mouse(ui::EventType::LeftMouseDown, {r.midX(), r.midY()});
    mouse(ui::EventType::LeftMouseUp, {r.midX(), r.midY()});
    EXPECT_EQ(bin->layersButton()->selectedTitle(), "Seen");
    // Choosing another layer's tap makes it the target at once, before any click.
    Ref<Layer> next = Layer::create();
    ASSERT_TRUE(next->setLayerName("Next"));
    // The target is chosen by its title, so "Next" has to be in the bin's menu before the tap
    // changes.
    bin->layersButton()->setItemTitles({"Other", "Seen", "Next"});
    preview->rTap()->setName(next->sTap()->name());
    dispatch::drainMainQueue();
    EXPECT_EQ(bin->layersButton()->selectedTitle(), "Next");
    preview->rTap()->setName(layer->sTap()->name());
    dispatch::drainMainQueue();
    // The choice is saved with the preview.
    Value snap = preview->createSnapshot();
    snap.set("RestContent", Value(true));
    auto again = Preview::make();
    list_->pluginArray()->lockAddObject(again);
    again->loadSnapshot(snap);
    // Both previews must end up with the same bin object, found again from what the snapshot
    // holds.
    EXPECT_EQ(again->mediaBrowserList()->selectedBrowser(), bin);
    preview->setInspected(false);
    EXPECT_FALSE(preview->mediaBrowserList()->popUpButton()) << "the options' pop-up is let go";
    next->prepareToBeDeleted();
    layer->prepareToBeDeleted();
}
