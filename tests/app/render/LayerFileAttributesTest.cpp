// Per-file attributes of a layer: applied at once or on the new file's first frame, reverted
// when an eject leaves the layer empty, and written back without the previous file's values.

#include <functional>

#include "RenderTestSupport.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/quads/CompositeeQuad.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "tests/support/UniquePath.h"

namespace {
using namespace rendertest;

// An item as the library would hand it over.
class Item : public LayerFileItem {
public:
    // By default an item reverts on eject and is of type 1, which the layer treats as a movie;
    // other cases pass their own values for these two.
    explicit Item(Value attrs, bool revert = true, int64_t type = 1)
        : attrs_(std::move(attrs)), revert_(revert), type_(type) {}
    Value attributes() const override { return attrs_; }
    // The key is added when it is missing. The item does not filter, so keeping to the keys it
    // already stores is up to the layer that writes back.
    void setAttribute(const Value& value, const std::string& key) override { attrs_.set(key, value); }
    bool revertOnEject() const override { return revert_; }
    bool isLocked() const override { return locked; }
    bool isReadOnly() const override { return false; }
    int64_t itemType() const override { return type_; }
    std::string filePath() const override { return path; }
    bool locked = false;
    std::string path = "/media/a.mov";

private:
    Value attrs_;
    bool revert_;
    int64_t type_;
};

// The layer's own opacity of 0.5 is set before any file is loaded, so it is the value a revert has
// to bring back throughout these cases.
class LayerFileAttributesTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        layer = colorLayer("Filed", {64, 48}, {0, 0, 255, 255});
        c->insertLayers({layer}, 0, nullptr);
        layer->compController()->setOpacity(0.5);
    }
    // The render pass on the new file's first frame.
    void firstFrame() {
        // The flag must be raised before the render pass, because that pass is what applies the
        // attributes still waiting for a picture.
        layer->setRenderingNewFileFirstFrame(true);
        c->renderCallback();
    }
    double opacity() { return layer->compController()->compositee()->opacity(); }
    gfx::Rect rect() { return layer->compController()->compositee()->layerRect(); }
    Ref<Layer> layer;
};

TEST_F(LayerFileAttributesTest, PictureKeysWaitForTheFirstFrameAndRevertsComeBack) {
    // The opacity is applied as soon as the load is announced. The position and the width wait in
    // pendingAttributes(), since applying them early would move the picture still on screen.
    Item movie(Value::dictionary({{"compOpacity", 1.0}, {"compXPos", 10.0}, {"compWidth", 0.5}, {"TXTString", "no"}}));
    layer->layerSrcWillLoadNewFile(movie);
    EXPECT_DOUBLE_EQ(opacity(), 1.0) << "applied before the load completes";
    EXPECT_EQ(rect().width(), 64) << "the size waits for the picture";
    EXPECT_TRUE(layer->pendingAttributes().has("compXPos"));
    firstFrame();
    // Half of the 64 pixel width is 32, and x is 10 pixels. The keys that waited are used up by
    // this one pass.
    EXPECT_EQ(rect(), (gfx::Rect{10, 0, 32, 48}));
    EXPECT_TRUE(layer->pendingAttributes().asDictionary().empty());

    // Ejecting so the layer is empty: the opacity returns at once, the position and size on
    // the next first frame.
    layer->layerSrcDidEjectFile(&movie, true);
    EXPECT_DOUBLE_EQ(opacity(), 0.5);
    // The remembered position and size wait for a first frame just as a file's own values do, so
    // the rectangle is compared only after another pass.
    firstFrame();
    EXPECT_EQ(rect(), (gfx::Rect{0, 0, 64, 48}));

    // A file that does not revert makes the layer forget what it remembered.
    Item plain(Value::dictionary({{"compOpacity", 0.75}}), false);
    layer->layerSrcWillLoadNewFile(plain);
    // Nothing was remembered for this file, so the same eject call leaves 0.75 in place instead of
    // going back to 0.5.
    layer->layerSrcDidEjectFile(&plain, true);
    EXPECT_DOUBLE_EQ(opacity(), 0.75);
}

TEST_F(LayerFileAttributesTest, WriteBackKeepsValuesStillWaitingForTheirFrame) {
    Item first(Value::dictionary({{"compXPos", 100.0}, {"compOpacity", 1.0}}));
    layer->layerSrcWillLoadNewFile(first);
    // Ejected before its first frame: the controls still show the previous placement.
    layer->layerSrcWillEjectFile(first);
    // The slider still shows x at 0 here. Writing that back would destroy the file's 100, so a key
    // that is still waiting must not be read from the controls.
    EXPECT_EQ(first.attributes()["compXPos"], Value(100.0)) << "the stored value is kept";
    EXPECT_EQ(first.attributes()["compOpacity"], Value(1.0));
    EXPECT_FALSE(first.attributes().has("compWidth")) << "only keys the item stores are written";

    // Once the first frame has used up the waiting values, the controls are the truth again and
    // the next write-back takes them.
    firstFrame();
    layer->compController()->setOpacity(0.25);
    layer->layerSrcWillEjectFile(first);
    EXPECT_EQ(first.attributes()["compOpacity"], Value(0.25)) << "a change made while it played is stored";

    Item locked(Value::dictionary({{"compOpacity", 1.0}}));
    // The layer's opacity is 0.25 at this point, so an unchanged 1.0 in the item proves that a
    // locked item is not written at all.
    locked.locked = true;
    layer->updateFileAttributesForFile(locked);
    EXPECT_EQ(locked.attributes()["compOpacity"], Value(1.0));
}

TEST_F(LayerFileAttributesTest, ADictionaryAppliesInItsFixedOrderAndRefusesBadValues) {
    // The width must be set before x: x is a pixel origin within the range the width gives.
    layer->loadAttributesFromDictionary(
        Value::dictionary({{"compXPos", 16.0}, {"compWidth", 0.5}, {"compPosMode", int64_t(2)}}));
    // In this mode the layer stays inside the 64 pixel canvas. At half width x may run from 0 to
    // 32, so 16 fits; at full width the range would be 0 alone and 16 would be lost.
    EXPECT_EQ(rect(), (gfx::Rect{16, 0, 32, 48}));
    const gfx::Rect before = rect();
    // Each entry is bad in its own way: a string for a number, a negative width, a crop of no
    // width, not a number, a mode that does not exist and an unknown key. None may disturb the
    // value already set.
    layer->loadAttributesFromDictionary(Value::dictionary({{"compXPos", "left"},
                                                           {"compWidth", -1.0},
                                                           {"compCrop", "{{0, 0}, {0, 1}}"},
                                                           {"compOpacity", NAN},
                                                           {"compCompositionMode", int64_t(9999)},
                                                           {"unknown", 1.0}}));
    EXPECT_EQ(rect(), before);
    EXPECT_DOUBLE_EQ(opacity(), 0.5);
    // Reading these keys must give a value even when no file has set them, since a write-back asks
    // the controls for them.
    for (const char* key : {"compOpacity", "compCrop", "compXPos", "compWidth", "compQuad", "compCompositionMode"})
        EXPECT_FALSE(layer->valueForAttributeKey(key).isNull()) << key;
    EXPECT_EQ(layer->valueForAttributeKey("compCrop"), Value("{{0, 0}, {1, 1}}"));
}

// A "...Control" key holds the slider's snapshot: value and receivers come with the file and
// go back into it.
TEST_F(LayerFileAttributesTest, ASliderControlKeyRoundTripsThroughAFileLoad) {
    // This controller has no layer and serves only to build a stored value. It is retired before
    // the file is loaded, so the dictionary has to carry everything by itself.
    Ref<CompositeeController> other = CompositeeController::initWithLayer(nullptr);
    other->setPosition({0.75, 0.5});
    Ref<KXNodeReceiver> receiver = other->xPosSlider()->createNewReceiver();
    // A node of its own: one that held a value already would hand it over as the receiver binds.
    const std::string path = testenv::uniquePath("/OSC/filed/x");
    receiver->setSrcString(path);
    receiver->setEnabled(true);
    // A control key stores a dictionary with the slider's value and its receivers, while the plain
    // "compXPos" key holds just a pixel position.
    const Value stored = other->valueForAttributeKey("compXPosControl");
    ASSERT_TRUE(stored.isDictionary());
    other->prepareToBeDeleted();

    Item movie(Value::dictionary({{"compXPosControl", stored}}));
    layer->layerSrcWillLoadNewFile(movie);
    EXPECT_EQ(rect().x(), 0) << "the position waits for the picture";
    firstFrame();
    EXPECT_EQ(rect(), (gfx::Rect{32, 0, 64, 48}));  // 0.75 of -64...64

    // The receiver came with it; what it moves is written back.
    const Ref<SliderUIObject>& x = layer->compController()->xPosSlider();
    // The receiver was never created on this slider, so finding it here shows that loading the
    // file restored it from the dictionary.
    ASSERT_EQ(x->receiverArray()->count(), 1);
    Ref<OSCMessage> msg = OSCMessage::createWithAddress(path);
    // The slider covers -64 to 64, so 0.25 gives -64 + 0.25 * 128 = -32. The checks follow the
    // dispatch directly, so the message must take effect before the call returns.
    msg->addDouble(0.25);
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    EXPECT_EQ(rect().x(), -32);
    layer->updateFileAttributesForFile(movie);
    const Value written = movie.attributes()["compXPosControl"];
    // What is written back is the slider's value between 0 and 1, not the pixel position of -32.
    EXPECT_DOUBLE_EQ(written["val"].toDouble(), 0.25);
    EXPECT_EQ(written["rcvrs"].size(), 1u);

    // Loaded again on a fresh layer, the written snapshot places it the same way.
    Ref<Layer> again = colorLayer("Again", {64, 48}, {0, 0, 255, 255});
    c->insertLayers({again}, 0, nullptr);
    // A dictionary applied directly does not wait for a first frame, so the rectangle can be
    // compared without a render pass.
    again->loadAttributesFromDictionary(movie.attributes());
    EXPECT_EQ(again->compController()->compositee()->layerRect(), (gfx::Rect{-32, 0, 64, 48}));
    EXPECT_EQ(again->valueForAttributeKey("compXPos"), Value(-32.0));
}

// The pop-ups' "...ModeControl" keys hold their snapshots, as the sliders' keys do.
TEST_F(LayerFileAttributesTest, APopUpControlKeyRoundTripsThroughAFileLoad) {
    Ref<CompositeeController> other = CompositeeController::initWithLayer(nullptr);
    // The mode is set on a controller without a layer; the stored dictionary then has to bring it
    // to the real layer, which starts in another mode.
    other->setPosMode(2);
    const Value stored = other->valueForAttributeKey("compPosModeControl");
    ASSERT_TRUE(stored.isDictionary());
    other->prepareToBeDeleted();

    const Ref<CompositeeController>& cc = layer->compController();
    // The position is given as a share of the range. With x at 0 the layer sits at the left end of
    // whatever range the mode allows, which makes the modes easy to tell apart.
    cc->setPosition({0, 0.5});
    Item movie(Value::dictionary({{"compPosModeControl", stored}, {"compWidth", 0.5}}));
    layer->layerSrcWillLoadNewFile(movie);
    firstFrame();
    EXPECT_EQ(cc->posMode(), 2);
    EXPECT_EQ(cc->posModePopUpButton()->titleOfSelectedItem(), "Onscreen");
    // The onscreen range starts at 0, so the left end puts the 32 pixel wide layer against the
    // canvas edge.
    EXPECT_EQ(rect(), (gfx::Rect{0, 0, 32, 48}));

    // Chosen in the model (as its receivers or the view do), then written back.
    cc->posModePopUpButton()->selectItemAtIndex(1, true);
    // The selection must reach the controller as well as the menu. In mode 1 the layer's centre
    // may go as far as the edge, so the left end is 0 - 32 / 2 = -16.
    EXPECT_EQ(cc->posMode(), 1);
    EXPECT_EQ(rect(), (gfx::Rect{-16, 0, 32, 48})) << "centred on the left edge";
    layer->updateFileAttributesForFile(movie);
    // The written value is read by a fresh controller, so the check does not depend on how the
    // dictionary is laid out.
    Ref<CompositeeController> again = CompositeeController::initWithLayer(nullptr);
    again->setValueForAttributeKey(movie.attributes()["compPosModeControl"], "compPosModeControl");
    EXPECT_EQ(again->posMode(), 1);
    EXPECT_EQ(again->valueForAttributeKey("compPosMode"), Value(int64_t(1)));
}

// "compQuadControl" holds the quad's snapshot: its corners come with the file and go back.
TEST_F(LayerFileAttributesTest, TheQuadControlKeyRoundTripsThroughAFileLoad) {
    Ref<CompositeeController> other = CompositeeController::initWithLayer(nullptr);
    // Corners are stored as "{x, y}" strings under the names of the four corners. The shape is
    // deliberately irregular, so swapped corners would show.
    const Value corners =
        Value::dictionary({{"tl", "{4, 40}"}, {"tr", "{60, 44}"}, {"bl", "{2, 3}"}, {"br", "{50, 6}"}});
    other->compQuadQuad()->setVertices(corners);
    const Value stored = other->valueForAttributeKey("compQuadControl");
    ASSERT_TRUE(stored.isDictionary());
    other->prepareToBeDeleted();

    Item movie(Value::dictionary({{"compQuadControl", stored}}));
    layer->layerSrcWillLoadNewFile(movie);
    firstFrame();
    const Ref<CompositeeQuad> quad = layer->compController()->compQuadQuad();
    EXPECT_EQ(quad->vertices(), corners);
    // The corners are changed after the load; otherwise the write-back could pass by leaving the
    // item's old value untouched.
    quad->setVertices(Value::dictionary({{"tl", "{0, 48}"}, {"tr", "{64, 48}"}, {"bl", "{0, 0}"}, {"br", "{9, 1}"}}));
    layer->updateFileAttributesForFile(movie);
    EXPECT_EQ(movie.attributes()["compQuadControl"], quad->createSnapshot());
}

TEST_F(LayerFileAttributesTest, AnEffectChainComesWithItsFileOnTheFirstFrame) {
    Ref<VidFXChainManager> manager = VidFXChainManager::mainManager();
    Ref<Layer> source = colorLayer("Chained", {64, 48}, {255, 0, 0, 255});
    // The chain is built on a separate layer and read as an attribute, which gives the same kind
    // of value a file would store.
    source->fxController()->chain()->addObject(
        manager->allocEffectFromSnap(Value::dictionary({{"className", "VRAMDelay"}})));
    const Value chain = source->valueForAttributeKey("FXChain");
    ASSERT_TRUE(chain.isDictionary());

    Item movie(Value::dictionary({{"FXChain", chain}}));
    layer->layerSrcWillLoadNewFile(movie);
    EXPECT_EQ(layer->fxController()->chain()->count(), 0) << "the chain waits for the picture";
    firstFrame();
    // The chain need not be in place when the render pass returns, so the main queue is run until
    // it is, for at most 5 seconds.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return layer->fxController()->chain()->count() == 1; }, 5));
}

// The player's events reach the layer through its source tab and the item seam.
TEST_F(LayerFileAttributesTest, ThePlayersFileEventsDriveTheAttributes) {
    struct Holder : Object {
        std::shared_ptr<Item> item;
    };
    auto object = makeObject<Holder>();
    object->item = std::make_shared<Item>(Value::dictionary({{"compOpacity", 1.0}, {"compWidth", 0.5}}));
    // The player passes plain objects. This hook is where the layer gets an item from one, and an
    // object of another type gives nullptr, which means there are no attributes to apply.
    layerservices::fileItemFor.install([](const Ref<Object>& o) -> std::shared_ptr<LayerFileItem> {
        auto holder = std::dynamic_pointer_cast<Holder>(o);
        return holder ? holder->item : nullptr;
    });
    std::vector<Ref<Object>> triggered;
    // The observer captures the local vector by reference; the token is kept in a variable so that
    // the observer lasts as long as the checks that need it.
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kLayerTriggerNotification, nullptr, [&](const Notification& note) { triggered.push_back(note.object); });
    const Ref<LayerSrcController> src = layer->srcController();
    auto colour = ColorFrameSource::make({64, 48}, {0, 0, 255, 255});
    // A finished load that was never announced must not trigger the layer. The same call triggers
    // it once after filePlayerWillLoadFile below.
    src->filePlayerLoadedNewFile(*colour);
    EXPECT_TRUE(triggered.empty()) << "nothing loaded yet";
    src->filePlayerWillLoadFile(object);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    src->filePlayerLoadedNewFile(*colour);
    ASSERT_EQ(triggered.size(), 1u);
    EXPECT_EQ(triggered.front(), std::dynamic_pointer_cast<Object>(layer));
    // Here the player's own event marks the new file's first frame, where other cases use
    // firstFrame(); the render pass after it applies the waiting width, 64 * 0.5 = 32.
    src->filePlayerRenderingFirstFrameOfNewFile();
    c->renderCallback();
    EXPECT_EQ(rect().width(), 32);
    // The first event comes while the file is still known, so values can be written back. The
    // second tells the layer that it stays empty, and that brings the opacity of 0.5 back.
    src->filePlayerWillEjectFile(object);
    src->filePlayerUserEjectedFile();
    EXPECT_DOUBLE_EQ(opacity(), 0.5) << "the user's eject leaves the layer empty: reverted";
    layerservices::fileItemFor.reset();
}

// A value the playing item takes while its old one waits for the first frame (a style picked in
// the source tab before the picture came) is the one applied and the one the eject keeps.
TEST_F(LayerFileAttributesTest, AValueTheItemTakesWhileItsOldOneWaitsWins) {
    struct Holder : Object {
        std::shared_ptr<Item> item = std::make_shared<Item>(
            Value::dictionary({{"compXPos", 10.0}, {"compWidth", 0.5}, {"IMGStyleControl", "Old"}}));
    };
    layerservices::fileItemFor.install([](const Ref<Object>& o) -> std::shared_ptr<LayerFileItem> {
        auto holder = std::dynamic_pointer_cast<Holder>(o);
        return holder ? holder->item : nullptr;
    });
    const Ref<LayerSrcController> src = layer->srcController();
    // Each round uses a new item, once ejected before its first frame and once shown. Both must
    // end with the new values, though the layer still holds 10 and "Old" as waiting.
    for (const bool ejectFirst : {true, false}) {
        auto object = makeObject<Holder>();
        Item& item = *object->item;
        src->filePlayerWillLoadFile(object);
        // The item is changed directly and the layer is not told, so it has to look at the item
        // again when it applies or writes back.
        item.setAttribute(Value(20.0), "compXPos");
        item.setAttribute(Value("New"), "IMGStyleControl");
        if (ejectFirst) {
            src->filePlayerWillEjectFile(object);
            EXPECT_EQ(item.attributes()["compXPos"], Value(20.0));
            EXPECT_EQ(item.attributes()["IMGStyleControl"], Value("New"));
            continue;
        }
        src->filePlayerRenderingFirstFrameOfNewFile();
        c->renderCallback();
        // The x of 20 is the item's later value. The width, which nobody touched, still comes from
        // the waiting ones and gives 32.
        EXPECT_EQ(rect(), (gfx::Rect{20, 0, 32, 48}));
    }
    layerservices::fileItemFor.reset();
}

// A player with a render rate and size of its own, as a movie player has.
class RatedSource : public Object, public LayerFrameSource {
public:
    // The picture comes from a still colour source, so only the rate is of interest. The "fps" key
    // is the one attribute this player answers; others read as null and are ignored when set.
    Ref<KXFrame> allocAndRenderFrame() override { return still->allocAndRenderFrame(); }
    gfx::Size playerSize() const override { return {64, 48}; }
    void setPlayerSize(gfx::Size) override {}
    double playerFPS() const override { return fps; }
    void setPlayerFPS(double f) override { fps = f; }
    Value valueForAttributeKey(const std::string& key) override { return key == "fps" ? Value(fps) : Value(); }
    void setValueForAttributeKey(const Value& value, const std::string& key) override {
        if (key != "fps" || !value.isNumber()) return;
        // The callback runs before the new rate is stored, so a test can look at the layer's state
        // in the middle of applying it.
        if (settingRate) settingRate();
        fps = value.toDouble();
    }
    double fps = 30;
    std::function<void()> settingRate;
    Ref<ColorFrameSource> still = ColorFrameSource::make({64, 48}, {0, 0, 255, 255});
};

TEST_F(LayerFileAttributesTest, ThePlayersOwnSettingsAreAppliedAndWrittenBack) {
    auto source = makeObject<RatedSource>();
    layer->srcController()->setFilePlayer(source);
    Item movie(Value::dictionary({{"fps", 25.0}, {"compOpacity", 1.0}}), false, 1);
    layer->layerSrcWillLoadNewFile(movie);
    EXPECT_DOUBLE_EQ(source->fps, 30) << "a movie's rate waits for its picture";
    bool waitingAsApplied = false;
    // A rate removed from the waiting list before it is applied could be overwritten in between by
    // a write-back of the player's old rate. The flag records that the key is still listed at that
    // moment.
    source->settingRate = [&] { waitingAsApplied = layer->pendingAttributes().has("fps"); };
    firstFrame();
    // The callback refers to a local variable and the layer, so it is removed as soon as it has
    // served.
    source->settingRate = nullptr;
    EXPECT_DOUBLE_EQ(source->fps, 25);
    EXPECT_TRUE(waitingAsApplied) << "the rate counts as waiting until it is applied";
    EXPECT_TRUE(layer->pendingAttributes().asDictionary().empty());
    // The rate is changed on the player itself; the eject must ask the player for it and store 12,
    // not the 25 that the file brought.
    source->fps = 12;
    layer->layerSrcWillEjectFile(movie);
    EXPECT_EQ(movie.attributes()["fps"], Value(12.0));

    // The last argument is the item type. Whether the rate waits depends on it: type 1 waited
    // above, while type 6 takes 5 with no render pass.
    Item page(Value::dictionary({{"fps", 5.0}}), false, 6);
    layer->layerSrcWillLoadNewFile(page);
    EXPECT_DOUBLE_EQ(source->fps, 5) << "other kinds take it at once";
}

// The file inspector's notice: only the playing file's, and all of its keys at once.
TEST_F(LayerFileAttributesTest, AChangeNoticeForThePlayingFileAppliesItAtOnce) {
    struct Holder : Object {
        std::shared_ptr<Item> item;
    };
    auto object = makeObject<Holder>();
    object->item = std::make_shared<Item>(Value::dictionary({{"compOpacity", 1.0}}));
    layerservices::fileItemFor.install([](const Ref<Object>& o) -> std::shared_ptr<LayerFileItem> {
        auto holder = std::dynamic_pointer_cast<Holder>(o);
        return holder ? holder->item : nullptr;
    });
    const Ref<LayerSrcController> src = layer->srcController();
    src->filePlayerWillLoadFile(object);
    src->filePlayerRenderingFirstFrameOfNewFile();
    c->renderCallback();
    // The item is edited as an inspector would do it, behind the layer's back. Until a matching
    // notice arrives the layer keeps what it has.
    object->item->setAttribute(Value(0.2), "compOpacity");
    object->item->setAttribute(Value(8.0), "compXPos");
    object->item->setAttribute(Value(0.5), "compWidth");

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The three notices name another path, carry no dictionary, and give a number for the path.
    // The handler has to check for each of these before it compares.
    center.post(kKXFileAttributesDidChange, nullptr, Value::dictionary({{"filePath", "/media/other.mov"}}));
    center.post(kKXFileAttributesDidChange);
    center.post(kKXFileAttributesDidChange, nullptr, Value::dictionary({{"filePath", int64_t(3)}}));
    EXPECT_DOUBLE_EQ(opacity(), 1.0) << "another file's notice, or none named, changes nothing";

    // The path matches the one the item reports. Position and width apply at once here, although
    // on a load they would wait: 64 * 0.5 = 32 wide at x 8.
    center.post(kKXFileAttributesDidChange, nullptr, Value::dictionary({{"filePath", "/media/a.mov"}}));
    EXPECT_DOUBLE_EQ(opacity(), 0.2);
    EXPECT_EQ(rect(), (gfx::Rect{8, 0, 32, 48})) << "nothing waits for a frame";

    src->filePlayerWillEjectFile(object);
    src->filePlayerUserEjectedFile();
    // The opacity is read after the eject, because the revert may already have changed it; only
    // the notice that follows must have no effect.
    const double after = opacity();
    center.post(kKXFileAttributesDidChange, nullptr, Value::dictionary({{"filePath", "/media/a.mov"}}));
    EXPECT_DOUBLE_EQ(opacity(), after) << "an ejected file's notice is ignored";
    layerservices::fileItemFor.reset();
}

// Before the library saves its items at quit, every layer of the tree writes back the file it
// plays, a group's sub-layers too.
TEST_F(LayerFileAttributesTest, TheCanvasWritesBackEveryPlayingLayer) {
    struct Holder : Object {
        std::shared_ptr<Item> item = std::make_shared<Item>(Value::dictionary({{"compOpacity", 1.0}}));
    };
    layerservices::fileItemFor.install([](const Ref<Object>& o) -> std::shared_ptr<LayerFileItem> {
        auto holder = std::dynamic_pointer_cast<Holder>(o);
        return holder ? holder->item : nullptr;
    });
    // The inner layer sits inside a group, so it is reached only when the canvas walks down the
    // tree and not just over its top layers.
    Ref<Layer> box = group("Box", {64, 48});
    Ref<Layer> inner = colorLayer("Inner", {64, 48}, {255, 0, 0, 255});
    c->insertLayers({box}, 0, nullptr);
    c->insertLayers({inner}, 0, box);
    auto top = makeObject<Holder>(), nested = makeObject<Holder>();
    layer->srcController()->filePlayerWillLoadFile(top);
    inner->srcController()->filePlayerWillLoadFile(nested);
    // The opacities are set after the loads, which applied 1.0 to both layers. They differ from
    // each other, so a value written to the wrong item would be noticed.
    layer->compController()->setOpacity(0.25);
    inner->compController()->setOpacity(0.75);
    c->updateFileAttributes();
    EXPECT_EQ(top->item->attributes()["compOpacity"], Value(0.25));
    EXPECT_EQ(nested->item->attributes()["compOpacity"], Value(0.75));
    // The hook is shared by the whole test program, so it is removed before the next case installs
    // its own.
    layerservices::fileItemFor.reset();
}

}  // namespace
