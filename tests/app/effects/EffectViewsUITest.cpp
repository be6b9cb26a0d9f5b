// Effect views and drops: views made on the main thread only; assets and effects dropped on a
// layer's chain, next to an effect or on the empty part, and archives that hold something else;
// the title bar's cross that removes an effect.

#include <thread>

#include "app/assets/AssetMgrVidFX.h"
#include "app/effects/builtin/VRAMDelay.h"
#include "app/effects/builtin/VidFXObjectCrop.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/core/VidFXMavLeakWarningView.h"
#include "app/effects/trails/KXRGBTrails.h"
#include "app/effects/views/KXRGBTrailsView.h"
#include "app/effects/views/VidFXChainInspector.h"
#include "app/effects/views/VidFXObjectCropView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/effects/views/VidFXScrollView.h"
#include "app/elements/base/ElementBoxView.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/controls/KXNSTextLabel.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using namespace fxtest;

// The rectangle goes in as fractions of the frame, in the order x, y, width, height, with y
// counted up from the bottom. On the 64 x 48 layer of these tests, {0, 0.5, 0.125, 0.5} is the
// pixel rectangle (0, 24, 8, 24).
Value cropSnap(gfx::Rect norm) {
    return Value::dictionary(
        {{"className", "VidFXObjectCrop"},
         {"rect", Value::dictionary({{"normRect", Value::array({norm.origin.x, norm.origin.y, norm.size.width,
                                                                norm.size.height})}})}});
}

// Takes the snapshot from a real effect rather than a handwritten dictionary, so it has whatever
// keys the effect saves. The tests give each delay its own wet/dry amount in whole tenths, which
// then serves as the label that describe() reads back.
Value delaySnap(double wet) {
    Ref<VidFXObject> e =
        VidFXChainManager::mainManager()->allocEffectFromSnap(Value::dictionary({{"className", "VRAMDelay"}}));
    setWetDry(e, wet);
    Value snap = e->createSnapshot();
    // The effect never joins a chain, so nothing else would shut it down; the snapshot has to be
    // taken before this.
    e->prepareToBeDeleted();
    return snap;
}

// Takes raw bytes so that a test can also drop data that is no asset at all. The location stays
// unset: drops on the scroll view use the info as it is, and dropOn() fills the point in.
ui::DraggingInfo assetDrop(const Value::Data& data) {
    ui::DraggingInfo info;
    // A pasteboard of its own for each drop keeps the data of one drop out of the next and leaves
    // the shared pasteboards alone.
    info.pasteboard = ui::Pasteboard::pasteboardWithUniqueName();
    info.pasteboard->setData(data, kAssetRefDragType);
    info.sourceOperationMask = ui::kDragOperationCopy;
    return info;
}

// Packs the asset as a keyed archive, the form a drop has to carry to be accepted. The archive
// result is dereferenced unchecked, so the asset's value must be one that can be archived.
ui::DraggingInfo assetDrop(const VidFXAssetRef& asset) { return assetDrop(*keyedarchive::archive(asset.toValue())); }

VidFXAssetRef savedChain(Value::Array items) {
    VidFXAssetRef asset;
    asset.type = VidFXAssetRef::kSavedChain;
    asset.name = "saved";
    asset.assetSnapDict = Value::dictionary({{"itemArray", Value(std::move(items))}});
    return asset;
}

// The chain's effects as class initials and wet/dry tenths: "C10 V1 V3".
std::string describe(const Ref<VidFXChain>& chain) {
    // Walks a copy of the chain's array, taken under its lock. The elements must all be
    // VidFXObjects, since the cast result is used without a check.
    std::string out;
    for (const auto& element : chain->itemArray()->lockCreateArrayCopy()) {
        auto effect = std::dynamic_pointer_cast<VidFXObject>(element);
        if (!out.empty()) out += " ";
        // Only VRAMDelay gives "V"; every other class gives "C", so the text tells delays from
        // crops but not a crop from some third class.
        out += effect->className().substr(0, 1) == "V" && effect->className() == "VRAMDelay" ? "V" : "C";
        // Rounds instead of truncating, because a stored tenth may come back slightly low: 0.3
        // read as 0.2999 must still give 3.
        out += std::to_string(int(std::lround(effect->opacity() * 10)));
    }
    return out;
}

// Counts how often the interface builder registered for the effect's class runs, and on which
// thread. An effect made on a worker thread must leave its view to the main queue, which builds it
// exactly once.
TEST(EffectViewsUITest, ViewsAreBuiltOnlyOnTheMainThread) {
    // This first effect only supplies the class name. It is made before the counting builder is
    // registered, so it does not add to the counts.
    const std::string name = TintEffect::make({})->className();
    // Atomic because the builder would run on the loader thread if the rule under test were
    // broken.
    std::atomic<int> onMain{0}, offMain{0};
    ui::InterfaceRegistry::shared().registerInterface(name, [&](const Ref<Object>&) {
        ++(dispatch::isMainThread() ? onMain : offMain);
        return std::vector<Ref<Object>>{};
    });
    Ref<TintEffect> made;
    std::thread loader([&] {
        made = TintEffect::make({});
        // A MIDI-driven composition mode change on the same thread builds nothing either.
        made->selectCompMode(kCompModeGLAdd);
    });
    // The join makes the loader's write to "made" visible here. The main queue has not been run
    // since, so a total of 0 shows both that the worker built nothing and that the build is still
    // waiting.
    loader.join();
    EXPECT_EQ(onMain.load() + offMain.load(), 0);
    // Runs the main queue until the waiting build has happened, for at most 5 seconds.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return onMain.load() == 1; }, 5));
    EXPECT_EQ(offMain.load(), 0);
    // The counting builder holds references to this function's local counters. It has to be
    // replaced before they go out of scope, or the next effect of this class would write to dead
    // variables.
    ui::InterfaceRegistry::shared().registerInterface(name,
                                                      [](const Ref<Object>&) { return std::vector<Ref<Object>>{}; });
    made->prepareToBeDeleted();
}

// Fixture with one test-pattern layer, whose effect chain and scroll view the tests drop onto. The
// scroll view sits in a plain host view; tests that need layout or real mouse events put that host
// into a window themselves.
class EffectDropsUITest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        Canvas::setApplyFXToDuplicateFrames(true);
        layer = Layer::create();
        layer->srcController()->setFilePlayer(ColorFrameSource::makeTestPattern({64, 48}));
        // The layer has the size of its test pattern, so crop fractions come out as whole pixels:
        // 0.125 of 64 is 8, and 0.5 of 48 is 24.
        layer->setLayerSize({64, 48});
        ASSERT_TRUE(layer->setLayerName("Drop Layer"));
        c->insertLayers({layer}, 0, nullptr);
        chain = layer->fxController()->chain();
        scroll = layer->fxController()->scrollView();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use the scroll view without checking it again.
        ASSERT_TRUE(scroll);
        host = ui::View::initWithFrame(gfx::Rect(0, 0, 600, 800));
        host->addSubview(scroll);
    }
    // Gives null when the effect has no view or its view is of another kind; callers check before
    // they use it.
    Ref<VidFXObjectView> viewOf(const Ref<ObjectChainObject>& effect) {
        return std::dynamic_pointer_cast<VidFXObjectView>(effect->objectView());
    }
    // A drop onto the view of the effect, over its upper or lower half.
    void dropOn(const Ref<ObjectChainObject>& effect, ui::DraggingInfo info, bool upper) {
        Ref<VidFXObjectView> view = viewOf(effect);
        // This leaves only the helper, not the calling test, which goes on and fails at its own
        // checks.
        ASSERT_TRUE(view);
        // The drop location is in window coordinates, so the view's bounds are converted first.
        // With y pointing up, maxY is the upper edge; 2 points inside an edge lies clearly in that
        // half.
        gfx::Rect f = view->convertRectToView(view->bounds(), nullptr);
        info.locationInWindow = {f.midX(), upper ? f.maxY() - 2 : f.minY() + 2};
        // The view answers "move" even though the drops sent through here offer only a copy.
        // Entering comes before concluding, as in a real drag.
        EXPECT_EQ(view->draggingEntered(info), ui::kDragOperationMove);
        view->concludeDragOperation(info);
    }
    Ref<Layer> layer;
    // Chain and scroll view both come from the layer's effects controller, so a drop on the one
    // shows up in the other.
    Ref<VidFXChain> chain;
    Ref<VidFXScrollView> scroll;
    Ref<ui::View> host;
};

TEST_F(EffectDropsUITest, AnAssetDroppedOnTheLayerChangesMainOutput) {
    Picture before = renderMainOutput();
    ASSERT_TRUE(before.width);
    // The centre pixel is magenta in the uncropped pattern. It is kept as the reference for the
    // bypassed picture at the end.
    const RGBA centre = before.at(before.width / 2, before.height / 2);
    EXPECT_TRUE(near(centre, {255, 0, 255, 255})) << centre;

    // A saved chain holding one crop of the left bar, upper half.
    scroll->concludeDragOperation(assetDrop(savedChain({cropSnap({0, 0.5, 0.125, 0.5})})));
    // One crop is in the chain, and its 8 x 24 pixels now fill the output. The centre therefore
    // shows the white of the left bar instead of magenta.
    ASSERT_EQ(chain->count(), 1);
    Picture after = renderMainOutput();
    EXPECT_TRUE(near(after.at(after.width / 2, after.height / 2), {255, 255, 255, 255}))
        << after.at(after.width / 2, after.height / 2);

    // Its enable button bypasses it.
    auto crop = std::dynamic_pointer_cast<VidFXObject>(chain->firstObjectInChain());
    Ref<VidFXObjectView> view = viewOf(crop);
    ASSERT_TRUE(crop && view && view->enableButton());
    // A click turns the effect off without taking it out of the chain, so the centre pixel must
    // return to its first colour.
    view->enableButton()->performClick();
    EXPECT_TRUE(crop->bypass());
    Picture bypassed = renderMainOutput();
    EXPECT_TRUE(near(bypassed.at(bypassed.width / 2, bypassed.height / 2), centre));
}

// Effects appended from the asset pop-up scroll into view; a load shows the chain's top.
// The crop effect's view shows its rectangle's edge sliders: they change what the layer shows,
// and the rectangle travels with its receivers.
TEST_F(EffectDropsUITest, TheCropViewsEdgeSlidersCropMainOutput) {
    const RGBA centre = renderMainOutput().at(32, 24);
    // A crop of the full rectangle changes nothing. That gives a neutral start, so a later change
    // of the centre pixel can only come from the sliders.
    scroll->concludeDragOperation(assetDrop(savedChain({cropSnap({0, 0, 1, 1})})));
    auto crop = std::dynamic_pointer_cast<VidFXObjectCrop>(chain->firstObjectInChain());
    ASSERT_TRUE(crop);
    auto view = std::dynamic_pointer_cast<VidFXObjectCropView>(crop->objectView());
    ASSERT_TRUE(view && view->rectangleBox());
    EXPECT_TRUE(view->rectangleBox()->isDescendantOf(view.get()));
    EXPECT_GE(view->frame().height(), VidFXObjectCropView::kRectangleHeight) << "the rectangle has its room";
    EXPECT_TRUE(near(renderMainOutput().at(32, 24), centre)) << "the whole frame passes";

    // The right and top edges, moved as their slider controls move them: the left bar's upper half.
    const Ref<RectangleElement>& rect = crop->rectElement();
    // The right edge goes to 0.125 * 64 = 8 pixels. The bottom slider's 0.5 sets the lower edge at
    // 0.5 * 48 = 24 and leaves 48 - 24 = 24 pixels of height, hence (0, 24, 8, 24).
    rect->rightSlider()->setDoubleValueAndOutput(0.125, true, true);
    rect->bottomSlider()->setDoubleValueAndOutput(0.5, true, true);
    EXPECT_EQ(crop->rectInPixels(), gfx::Rect(0, 24, 8, 24));
    EXPECT_TRUE(near(renderMainOutput().at(32, 24), {255, 255, 255, 255}));

    // Gives the right slider one receiver before copying; the copy must then have exactly one as
    // well, along with the same rectangle.
    rect->rightSlider()->createNewReceiver();
    Ref<VidFXObject> copy = crop->copyEffect();
    auto copied = std::dynamic_pointer_cast<VidFXObjectCrop>(copy);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->rectInPixels(), crop->rectInPixels());
    EXPECT_EQ(copied->rectElement()->rightSlider()->receiverArray()->lockCount(), 1u);
    // The copy belongs to no chain, so the test has to shut it down itself.
    copy->prepareToBeDeleted();
}

// The trails effect's view shows a slider per channel weight, each driving the effect.
TEST_F(EffectDropsUITest, TheTrailsViewShowsASliderPerChannelWeight) {
    // The snapshot stores the green weight as a plain number instead of a slider's own dictionary,
    // and loading has to accept that form.
    scroll->concludeDragOperation(
        assetDrop(savedChain({Value::dictionary({{"className", "KXRGBTrails"}, {"gWeight", 0.5}})})));
    auto trails = std::dynamic_pointer_cast<KXRGBTrails>(chain->firstObjectInChain());
    ASSERT_TRUE(trails);
    auto view = std::dynamic_pointer_cast<KXRGBTrailsView>(trails->objectView());
    ASSERT_TRUE(view);
    EXPECT_GE(view->frame().height(), 4 * VidFXControlRowsView::kRowHeight);
    for (int c = 0; c < 4; ++c) {
        Ref<KXSliderControl> slider = view->weightSlider(c);
        ASSERT_TRUE(slider) << c;
        EXPECT_TRUE(slider->isDescendantOf(view.get()));
        // The control shows the very slider object the effect owns, not a second one kept in step.
        // Moving either is therefore the same change.
        EXPECT_EQ(slider->slider(), trails->weightSlider(KXRGBTrails::Channel(c)));
    }
    EXPECT_DOUBLE_EQ(trails->weightSlider(KXRGBTrails::kGreen)->doubleValue(), 0.5) << "an older save's bare weight";
    // Moves blue, which the snapshot did not set, and reads the result from the weights the effect
    // works with. 0.25 has an exact float value, so the conversion loses nothing.
    trails->weightSlider(KXRGBTrails::kBlue)->setDoubleValueAndOutput(0.25, true, true);
    EXPECT_FLOAT_EQ(trails->weights()[KXRGBTrails::kBlue], 0.25f);
}

TEST_F(EffectDropsUITest, ChosenAssetsScrollIntoViewAndLoadsShowTheTop) {
    // Shown in a window, so that the scroll view lays out its visible area.
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 600, 800), ui::kTitledWindowMask);
    window->setContentView(host);
    window->makeKeyAndOrderFront();
    // Only 150 points high, so that the chain of six effects cannot fit; the assertion on the
    // heights further down checks this.
    scroll->setFrame(gfx::Rect(0, 0, 300, 150));
    // Lets the window lay out its views; before that the visible rectangle would mean nothing.
    ui::Application::sharedApplication()->processEvents(0.05);
    for (int i = 0; i < 4; ++i) chain->addObject(VidFXChainManager::mainManager()->allocEffectFromSnap(delaySnap(1)));
    const Ref<LayerFXController> fx = layer->fxController();
    // Holds the four delays and is loaded again at the end, after the asset has raised the count
    // to 6.
    const Value snap = fx->createSnapshot();
    Ref<AssetRefVidFXChain> asset = AssetMgrVidFX::mainInstance()->_createNewChain();
    asset->setAssetSnapDict(savedChain({delaySnap(0.5), delaySnap(0.3)}).assetSnapDict);
    // The list change is announced before the menu is searched, because the pop-up must offer the
    // new chain under its name by then.
    NotificationCenter::defaultCenter().post(kVidFXListChangedNotification);
    Ref<KXMenuItemRep> item = fx->assetPopUpButton()->buttonMenuRep()->hierItemWithTitle(*asset->name());
    ASSERT_TRUE(item);
    // Starts at the top, with the end of the chain out of view, so that choosing the asset has to
    // scroll. The four delays plus the asset's two make six effects.
    scroll->scrollToTop();
    item->NSMenuItemChosen(nullptr);
    ASSERT_EQ(chain->count(), 6);
    const gfx::Rect last = chain->itemArray()->lockLastObject()->objectView()->frame();
    const gfx::Rect chainFrame = scroll->documentView()->bounds();
    gfx::Rect visible = scroll->documentVisibleRect();
    // If the chain fitted, the checks below would pass without any scrolling.
    ASSERT_GT(chainFrame.size.height, visible.size.height) << "the chain must not fit for this test";
    // With y pointing up, the last effect lies lowest in the document. Its lower edge must fall
    // inside the visible range, with half a point allowed for rounding.
    EXPECT_LE(visible.minY(), last.minY() + 0.5) << "the appended effects are in view";
    EXPECT_GT(visible.maxY(), last.minY());

    fx->loadSnapshot(snap);
    // The load finishes on the main queue. The count was 6 before it, so reaching 4 cannot be left
    // over from the earlier state.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return chain->count() == 4; }, 5));
    // The condition never holds, so this simply runs the main queue for 0.05 seconds and lets
    // scrolling queued by the load take place.
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    visible = scroll->documentVisibleRect();
    EXPECT_DOUBLE_EQ(visible.maxY(), scroll->documentView()->bounds().maxY()) << "a load shows the top";
    window->close();
}

// Checks the scroll arithmetic alone, on plain rectangles, without a window or a chain.
TEST(VidFXScrollViewTest, AppendedEffectsComeIntoViewByTheirHeight) {
    struct Case {
        const char* what;
        gfx::Rect visible, chain, last;
        gfx::Point expected;
    };
    // In the first case the chain leaves 400 - 350 = 50 points free, and that is the expected y.
    // In the second, the last effect's lower edge at 20 becomes the bottom of the view. In the
    // third, the effect reaches from 20 to 220 and is taller than the 150 visible, so its top is
    // lined up instead: 220 - 150 = 70.
    const Case cases[] = {
        {"the chain fits", {0, 0, 300, 400}, {0, 0, 300, 350}, {0, 0, 300, 100}, {0, 50}},
        {"the last effect fits", {0, 0, 300, 150}, {0, 0, 300, 600}, {0, 20, 300, 100}, {0, 20}},
        {"the last effect is taller", {0, 0, 300, 150}, {0, 0, 300, 600}, {0, 20, 300, 200}, {0, 70}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VidFXScrollView::appendedElementsScrollPoint(c.visible, c.chain, c.last), c.expected) << c.what;
    // The top of a 600-point chain in a 150-point view is reached at 600 - 150 = 450, since the
    // scroll point is the lower left corner.
    EXPECT_EQ(VidFXScrollView::topScrollPoint({0, 0, 300, 150}, {0, 0, 300, 600}), (gfx::Point{0, 450}));
}

TEST_F(EffectDropsUITest, DropsThatHoldNoEffectAssetAreRefused) {
    // A keyed archive whose root is an object of a class of its own.
    Value objects = Value::array({"$null"});
    // Positions in this array matter, because the archive refers to objects by index: 0 is the
    // null entry, 1 this class record and 2 the object of that class. The root below points to 2,
    // and that object's class entry points back to 1.
    objects.push_back(Value::dictionary({{"$classname", "AssetRef"}, {"$classes", Value::array({"AssetRef"})}}));
    objects.push_back(Value::dictionary(
        {{"$class", Value::dictionary({{"CF$UID", 1}})}, {"type", 10}, {"resourceName", "VRAMDelay"}}));
    Value archive = Value::dictionary({{"$archiver", "NSKeyedArchiver"},
                                       {"$version", 100000},
                                       {"$top", Value::dictionary({{"root", Value::dictionary({{"CF$UID", 2}})}})},
                                       {"$objects", objects}});
    // The foreign archive is a well-formed property list and fails only because of its contents,
    // while the second sample is not a property list at all. Both must end in the same refusal.
    const Value::Data foreign = *plist::serialize(archive, plist::Format::Binary);
    const Value::Data garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'};
    for (const Value::Data& data : {foreign, garbage}) {
        // A new capture in each round, so the second sample cannot pass on the first one's
        // message.
        logging::Capture log;
        // The drop is concluded without entering first, so the refusal has to come from the
        // conclusion itself.
        scroll->concludeDragOperation(assetDrop(data));
        EXPECT_TRUE(log.contains("refused a drop")) << data.size();
        EXPECT_EQ(chain->count(), 0);
    }
    // A read-only chain refuses real ones.
    scroll->setAllowDrop(false);
    EXPECT_EQ(scroll->draggingEntered(assetDrop(savedChain({delaySnap(0.1)}))), ui::kDragOperationNone);
    // Concluded even though entering answered "none": the read-only state must hold at this step
    // too.
    scroll->concludeDragOperation(assetDrop(savedChain({delaySnap(0.1)})));
    EXPECT_EQ(chain->count(), 0);
}

TEST_F(EffectDropsUITest, ASavedChainKeepsItsOrderBelowAnEffectAndReversesAbove) {
    scroll->concludeDragOperation(assetDrop(savedChain({cropSnap({0, 0, 1, 1})})));
    ASSERT_EQ(chain->count(), 1);
    Ref<ObjectChainObject> x = chain->firstObjectInChain();
    const VidFXAssetRef three = savedChain({delaySnap(0.1), delaySnap(0.2), delaySnap(0.3)});
    // On the lower half the saved effects follow x in their saved order.
    dropOn(x, assetDrop(three), false);
    EXPECT_EQ(describe(chain), "C10 V1 V2 V3");
    // This removes x as well, so a new crop is made for the second half; dropOn() needs an effect
    // that is still in the chain and has a view.
    chain->prepAndRemoveAllObjects();
    chain->addObject(x = VidFXChainManager::mainManager()->allocEffectFromSnap(cropSnap({0, 0, 1, 1})));
    // On the upper half the result is as if each effect in turn took the place at the top: "V1
    // C10", then "V2 V1 C10", then "V3 V2 V1 C10".
    dropOn(x, assetDrop(three), true);
    EXPECT_EQ(describe(chain), "V3 V2 V1 C10");
}

TEST_F(EffectDropsUITest, EffectsDraggedBetweenChainsAreCopiedAndLeaveAfterTheDrag) {
    Ref<Layer> other = colorLayer("Other Drop Layer", {64, 48}, {0, 0, 0, 255});
    c->insertLayers({other}, 0, nullptr);
    Ref<VidFXChain> otherChain = other->fxController()->chain();
    Ref<VidFXScrollView> otherScroll = other->fxController()->scrollView();
    host->addSubview(otherScroll);
    scroll->concludeDragOperation(assetDrop(savedChain({delaySnap(0.1), delaySnap(0.2)})));
    Ref<ObjectChainObject> first = chain->firstObjectInChain(), second = chain->lastObjectInChain();

    // A drag of an effect carries no pasteboard; the effect is found through the source view. That
    // view is passed as a bare pointer, so it has to stay alive until the drop is concluded.
    auto drag = [&](const Ref<ObjectChainObject>& effect, unsigned mask) {
        ui::DraggingInfo info;
        info.isLocal = true;
        info.source = viewOf(effect).get();
        info.sourceOperationMask = mask;
        return info;
    };
    // Within its own chain, onto the empty part: to the end, the same effect.
    scroll->concludeDragOperation(drag(first, ui::kDragOperationMove));
    EXPECT_EQ(describe(chain), "V2 V1");
    // Compares the objects themselves: a move within the chain keeps the effect, where the copy
    // made next must be a different one.
    EXPECT_EQ(chain->lastObjectInChain(), first);
    // A copy on the upper half of an effect goes just above it.
    dropOn(second, drag(first, ui::kDragOperationCopy), true);
    EXPECT_EQ(describe(chain), "V1 V2 V1");
    EXPECT_NE(chain->firstObjectInChain(), first);
    // Moved to another layer: a copy appended there, the dragged one gone once the drag is over.
    otherScroll->concludeDragOperation(drag(second, ui::kDragOperationMove));
    EXPECT_EQ(describe(otherChain), "V2");
    // The moved effect is still in its old chain right after the drop; its removal waits on the
    // main queue, and the count falls from 3 to 2 only when that runs.
    EXPECT_EQ(describe(chain), "V1 V2 V1");
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return chain->count() == 2; }, 5));
    EXPECT_EQ(describe(chain), "V1 V1");
}
}  // namespace

namespace {
using namespace fxtest;

// The inspector belongs to the class, not to a test, so what one test inspects would still be
// shown in the next. TearDown clears it and refreshes the panel before the base class takes the
// canvas down.
class ChainInspectorUITest : public CanvasTest {
protected:
    void TearDown() override {
        VidFXChain::uninspectAll();
        inspector()->refresh();
        CanvasTest::TearDown();
    }
    static Ref<VidFXChainInspector> inspector() {
        return std::dynamic_pointer_cast<VidFXChainInspector>(VidFXChain::classInspector());
    }
};

TEST_F(ChainInspectorUITest, ShowsOneChainAddsAssetsAndCanBeReadOnly) {
    Ref<VidFXChainInspector> panel = inspector();
    ASSERT_TRUE(panel && panel->scrollView());
    EXPECT_EQ(panel->name(), VidFXChainInspector::kName);
    Ref<VidFXChain> a = VidFXChainManager::mainManager()->createVidFXChain();
    Ref<VidFXChain> b = VidFXChainManager::mainManager()->createVidFXChain();
    VidFXChain::inspectThisObject(a);
    // Asking to inspect b "too" does not add it to a: this inspector holds one chain at a time, so
    // b takes a's place.
    VidFXChain::inspectThisObjectToo(b);
    panel->refresh();
    EXPECT_EQ(VidFXChain::firstInspectedObject(), b) << "the second replaces the first";
    EXPECT_FALSE(a->inspected());
    EXPECT_TRUE(b->inspected());
    EXPECT_EQ(panel->scrollView()->chain(), b);

    VidFXAssetRef saved;
    saved.type = VidFXAssetRef::kSavedChain;
    saved.assetSnapDict =
        Value::dictionary({{"itemArray", Value::array({Value::dictionary({{"className", "VRAMDelay"}}),
                                                       Value::dictionary({{"className", "VidFXObjectCrop"}})})}});
    // The chosen asset goes to the inspected chain, b, in its saved order.
    panel->assetFXPopUpButtonUsed(saved);
    ASSERT_EQ(b->count(), 2);
    EXPECT_EQ(b->firstObjectInChain()->className(), "VRAMDelay");
    EXPECT_EQ(b->lastObjectInChain()->className(), "VidFXObjectCrop");

    // Read-only: drops on the effects and on the empty part are refused.
    panel->setChainEditable(false);
    auto view = std::dynamic_pointer_cast<VidFXObjectView>(b->firstObjectInChain()->objectView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->draggingEntered(ui::DraggingInfo{}), ui::kDragOperationNone);
    EXPECT_EQ(panel->scrollView()->draggingEntered(ui::DraggingInfo{}), ui::kDragOperationNone);
    // ...and the "Add Asset" pop-up leaves the panel for the first tab.
    ASSERT_TRUE(panel->saveAsVsAddNewTabView());
    EXPECT_EQ(panel->saveAsVsAddNewTabView()->selectedTabViewIndex(), 0);
    // A bare pointer serves only for the containment checks; the panel keeps the tab view alive
    // meanwhile.
    const ui::View* tabs = panel->saveAsVsAddNewTabView().get();
    EXPECT_FALSE(panel->assetFXPopUpButton()->isDescendantOf(tabs));
    // Making the chain editable again brings the pop-up back into the tab view and selects the
    // second tab, index 1.
    panel->setChainEditable(true);
    EXPECT_EQ(panel->saveAsVsAddNewTabView()->selectedTabViewIndex(), 1);
    EXPECT_TRUE(panel->assetFXPopUpButton()->isDescendantOf(tabs));

    // Dragging out of an inspected chain copies.
    EXPECT_TRUE(view->forceCopyOnDrag());
    // Closing the panel ends the inspection of b, and with it the forced copying, although the
    // view itself stays the same.
    panel->closeButtonUsed(nullptr);
    EXPECT_FALSE(b->inspected());
    EXPECT_FALSE(view->forceCopyOnDrag());
    // Neither chain belongs to a layer, so the test shuts both down.
    a->prepareToBeDeleted();
    b->prepareToBeDeleted();
}
}  // namespace

namespace {
using namespace fxtest;

// Checks both directions: a change made on a control reaches the effect at once, and a change made
// on the effect reaches the controls when they are synced.
TEST_F(EffectDropsUITest, TheViewsControlsDriveTheEffectAndFollowIt) {
    scroll->concludeDragOperation(assetDrop(savedChain({delaySnap(1.0), cropSnap({0, 0, 1, 1})})));
    ASSERT_EQ(chain->count(), 2);
    auto delay = std::dynamic_pointer_cast<VidFXObject>(chain->firstObjectInChain());
    Ref<VidFXObjectView> view = viewOf(delay);
    ASSERT_TRUE(view && view->wetDrySlider() && view->compModeButton());
    // The enable button, the mix slider and the mode pop-up are item controls showing the
    // effect's own models, and a click on the slider or the pop-up inspects its model.
    EXPECT_EQ(view->enableButton()->myObject(), delay->enableButton());
    EXPECT_EQ(view->wetDrySlider()->myObject(), delay->wetDrySlider());
    EXPECT_EQ(view->compModeButton()->myObject(), delay->compModePopUp());
    EXPECT_FALSE(view->wetDrySlider()->preventClickInspect());
    EXPECT_FALSE(view->compModeButton()->preventClickInspect());
    // Moves the slider inside the control, as a user would. The delay starts at 1.0, so reading
    // 0.25 proves that the value arrived.
    view->wetDrySlider()->slider()->setDoubleValue(0.25, true);
    EXPECT_DOUBLE_EQ(delay->opacity(), 0.25);
    view->compModeButton()->noteActivated(0);
    EXPECT_EQ(delay->compModeTitle(), kCompModeGLAdd);
    // Changes from elsewhere (OSC, snapshots) show once the view draws.
    setWetDry(delay, 0.75);
    ASSERT_TRUE(delay->selectCompMode("Difference.fs"));
    // Wet/dry, mode and enable state now all differ from what the controls were last given, so a
    // control that is not synced would show its old value.
    delay->setEnableState(false);
    // Syncs directly, in place of waiting for the view to draw.
    view->syncControls();
    EXPECT_DOUBLE_EQ(view->wetDrySlider()->slider()->doubleValue(), 0.75);
    EXPECT_EQ(view->compModePopUp()->titleOfSelectedItem(), "Difference.fs");
    EXPECT_EQ(view->enableButton()->intValue(), 0);
    // The crop never mixes: its mix controls are off.
    Ref<VidFXObjectView> cropView = viewOf(chain->lastObjectInChain());
    EXPECT_FALSE(cropView->wetDrySlider()->enabled());
    EXPECT_FALSE(cropView->compModePopUp()->enabled());
}
}  // namespace

namespace {
using namespace fxtest;

// Compares an image filter effect with a crop under each warning setting, first by what the view
// reports and then by the pixels it draws.
TEST_F(EffectDropsUITest, TheCautionSignMarksImageFilterEffectsOnly) {
    VidFXAssetRef filter;
    filter.type = VidFXAssetRef::kCoreImage;
    filter.resourceName = "CIColorMatrix";
    scroll->concludeDragOperation(assetDrop(filter));
    scroll->concludeDragOperation(assetDrop(savedChain({cropSnap({0, 0, 1, 1})})));
    ASSERT_EQ(chain->count(), 2);
    Ref<VidFXObjectView> filterView = viewOf(chain->firstObjectInChain()),
                         cropView = viewOf(chain->lastObjectInChain());
    ASSERT_TRUE(filterView && cropView);
    // The setting is shared by all views, so the old value is kept here and put back at the end.
    const uint64_t before = CIQCWarningView::warningType();
    // The sign's sprite: a square of the enable button's height just left of it, in front of the
    // title bar; its middle drawn in the caution colour only under the caution setting and for an
    // effect that depends on those layers.
    const auto signAt = [](VidFXObjectView& view) {
        // The sprites get their rectangles in this update, so it has to come before any of them is
        // read.
        view.updateSpritesIfNeeded();
        const Ref<KXSprite> sign = view.warningSprite();
        if (!sign) return gfx::Rect();
        const gfx::Rect b = view.bounds(), r = sign->rect();
        EXPECT_EQ(view.spriteManager()->spriteAtPoint({r.midX(), r.midY()}), sign) << "not in front";
        const gfx::Rect button = view.enableButton()->frame();
        // The sign's left edge is the button's height plus a gap of 2 left of the button: a button
        // 14 high at x 100 would put it at x 84.
        EXPECT_EQ(r, gfx::Rect(button.x() - (button.height() + 2), button.y(), button.height(), button.height()));
        // Returns the sign's centre, not its corner, as the origin, turned into image coordinates
        // where rows count down. In a view 50 high, a centre at y 40 lies in row 10. Without a
        // sprite the result is empty, which signShown() takes as "not shown".
        return gfx::Rect(r.midX() - b.x(), b.height() - (r.midY() - b.y()), r.width(), r.height());
    };
    const auto signShown = [&](VidFXObjectView& view) {
        const gfx::Rect at = signAt(view);
        const gfx::Rect b = view.bounds();
        Ref<ui::Image> image = ui::Image::make(int(b.width()), int(b.height()));
        view.drawRect(b, *gfx::Context::forImage(image));
        // Shifting out the low byte, the alpha, leaves red, green and blue to compare with the
        // caution colour.
        return !at.isEmpty() && image->rgbaAt(int(at.x()), int(at.y())) >> 8 == 0xFFCC00u;
    };
    struct Case {
        const char* name;
        uint64_t type;
        bool filterSign, cropSign;
    };
    for (const Case& k :
         {Case{"caution", kCIQCWarningCaution, true, false}, Case{"normal", kCIQCWarningNormal, false, false},
          Case{"disabled", kCIQCWarningDisabled, false, false}}) {
        CIQCWarningView::setWarningType(k.type);
        EXPECT_EQ(filterView->showsWarningSign(), k.filterSign) << k.name;
        EXPECT_EQ(cropView->showsWarningSign(), k.cropSign) << k.name;
        EXPECT_EQ(signShown(*filterView), k.filterSign) << k.name << ": the image filter's sign";
        EXPECT_EQ(signShown(*cropView), k.cropSign) << k.name << ": the crop's sign";
    }
    // A warning panel made while effects are disabled says so; otherwise it has no label.
    CIQCWarningView::setWarningType(kCIQCWarningDisabled);
    // The panel is made after the setting changes, because the label is decided at that time.
    EXPECT_TRUE(CIQCWarningView::initWithFrame(gfx::Rect(0, 0, 100, 35))->hasLabel());
    CIQCWarningView::setWarningType(kCIQCWarningCaution);
    Ref<CIQCWarningView> panel = CIQCWarningView::initWithFrame(gfx::Rect(0, 0, 100, 35));
    EXPECT_FALSE(panel->hasLabel());
    // Under the caution setting the panel draws the caution sign in its middle.
    Ref<ui::Image> image = ui::Image::make(100, 35);
    panel->drawRect(panel->bounds(), *gfx::Context::forImage(image));
    EXPECT_EQ(image->rgbaAt(50, 17) >> 8, 0xFFCC00u) << std::hex << image->rgbaAt(50, 17);
    // The low byte is the alpha, so 0 means that nothing was drawn there.
    EXPECT_EQ(image->rgbaAt(5, 17) & 0xFF, 0u) << "the sides stay clear";
    // The safety panel has its label whatever the setting, over its whole bounds.
    for (uint64_t type : {kCIQCWarningNormal, kCIQCWarningCaution, kCIQCWarningDisabled}) {
        CIQCWarningView::setWarningType(type);
        Ref<VidFXMavLeakWarningView> safety = VidFXMavLeakWarningView::initWithFrame(gfx::Rect(0, 0, 120, 40));
        ASSERT_TRUE(safety->label()) << type;
        EXPECT_EQ(safety->label()->stringValue(), "* Disabled for Safety *\rInfo in \"Rendering\" Preferences");
        EXPECT_EQ(safety->label()->frame(), safety->bounds());
        EXPECT_EQ(safety->label()->superview(), safety.get());
    }
    CIQCWarningView::setWarningType(before);
}
}  // namespace

namespace {
using namespace fxtest;

// Both colours come as 0xRRGGBB, with the alpha already shifted out. Each channel may differ by up
// to 3: 0x10 and 0x13 match, 0x10 and 0x14 do not. The casts to int keep a negative difference
// from wrapping round.
bool sameRGB(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
    return true;
}

// The cross in the top right corner of an effect's title bar: drawn in the title bar's text
// colour with the enable button to its left, a press on it removes the effect from the layer's
// chain, also while the view is collapsed; hidden, it neither draws nor removes anything.
TEST_F(EffectDropsUITest, TheTitleBarsCrossRemovesItsEffectUnlessHidden) {
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 600, 800), ui::kTitledWindowMask);
    window->setContentView(host);
    scroll->setFrame(gfx::Rect(0, 0, 300, 700));
    scroll->concludeDragOperation(assetDrop(savedChain({delaySnap(0.1), delaySnap(0.2), delaySnap(0.3)})));
    ASSERT_EQ(describe(chain), "V1 V2 V3");
    // Sends a press and release through the window, at the sprite's centre in window coordinates,
    // so the click takes the usual way to the view. The sprites are updated first because the
    // layout may have changed since the last press.
    auto press = [&](const Ref<VidFXObjectView>& view, const Ref<KXSprite>& sprite) {
        view->updateSpritesIfNeeded();
        const gfx::Point at = view->convertPointToView({sprite->rect().midX(), sprite->rect().midY()}, nullptr);
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
    };
    // The view's pixel at a point of it (y up), drawn alone into an image.
    auto drawnAt = [](VidFXObjectView& view, gfx::Point p) {
        const gfx::Rect b = view.bounds();
        Ref<ui::Image> image = ui::Image::make(int(b.width()), int(b.height()));
        view.drawRect(b, *gfx::Context::forImage(image));
        // Image rows count from the top while the view's y counts from the bottom, hence the
        // subtraction from the height.
        return image->rgbaAt(int(p.x - b.x()), int(b.height() - (p.y - b.y()))) >> 8;
    };
    const Ref<ColorDict> colors = ObjectChainObjectView::_objectChainColorDict();
    // Alpha is set to 1 so that the reference is the solid colour to expect in the drawn picture.
    const uint32_t text = colors->colorAt({"titleBarFontAttribs", "NSColor"})->withAlpha(1).rgba8() >> 8;
    const uint32_t bar = colors->colorAt({"titleBar"})->withAlpha(1).rgba8() >> 8;

    Ref<VidFXObjectView> first = viewOf(chain->firstObjectInChain());
    Ref<VidFXObjectView> second = viewOf(chain->itemArray()->lockObjectAtIndex(1));
    ASSERT_TRUE(first && second && second->deleteSprite());
    second->updateSpritesIfNeeded();
    const gfx::Rect t = second->titleBarSprite()->rect(), d = second->deleteSprite()->rect();
    // The cross is 13 points square, flush with the top of the title bar and 2 points from its
    // right edge: 15 - 13 = 2.
    EXPECT_EQ(d, gfx::Rect(t.maxX() - 15, t.maxY() - 13, 13, 13));
    EXPECT_EQ(second->enableButton()->frame().maxX(), d.x() - 2) << "the enable button sits left of the cross";
    EXPECT_EQ(second->enableButton()->frame().maxY(), t.maxY() - 1);
    EXPECT_TRUE(sameRGB(drawnAt(*second, {d.midX(), d.midY()}), text))
        << std::hex << drawnAt(*second, {d.midX(), d.midY()});

    // This reference keeps the effect alive after it leaves the chain, so that its lost link to
    // the chain can still be checked.
    Ref<ObjectChainObject> removed = chain->itemArray()->lockObjectAtIndex(1);
    press(second, second->deleteSprite());
    EXPECT_EQ(describe(chain), "V1 V3");
    EXPECT_FALSE(removed->chain());
    EXPECT_FALSE(second->superview()) << "its view left the chain's view";
    removed.reset();

    // Hidden with the collapse toggle: neither drawn nor pressed; the press falls to the title bar.
    first->hideDeleteAndExpandToggle();
    first->updateSpritesIfNeeded();
    // The hidden sprite still has its rectangle, which gives the place to look at and to press.
    const gfx::Rect hiddenCross = first->deleteSprite()->rect();
    EXPECT_TRUE(sameRGB(drawnAt(*first, {hiddenCross.midX(), hiddenCross.midY()}), bar))
        << std::hex << drawnAt(*first, {hiddenCross.midX(), hiddenCross.midY()});
    press(first, first->deleteSprite());
    // Presses where the toggle would be; the view must stay open, just as the press on the cross
    // must leave the chain at "V1 V3".
    press(first, first->expandToggleSprite());
    EXPECT_EQ(describe(chain), "V1 V3");
    EXPECT_FALSE(first->collapsedFlag());

    // Collapsed, the last view keeps its cross and enable button in its title bar.
    Ref<VidFXObjectView> last = viewOf(chain->lastObjectInChain());
    // This view's toggle was not hidden, so the press collapses it. The cross and the enable
    // button must move with the smaller title bar, or the next press would miss.
    press(last, last->expandToggleSprite());
    ASSERT_TRUE(last->collapsedFlag());
    last->updateSpritesIfNeeded();
    EXPECT_TRUE(last->bounds().containsRect(last->enableButton()->frame()));
    EXPECT_TRUE(last->titleBarSprite()->rect().containsRect(last->deleteSprite()->rect()));
    press(last, last->deleteSprite());
    EXPECT_EQ(describe(chain), "V1");
    window->close();
}
}  // namespace
