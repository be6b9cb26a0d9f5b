// The source players' shared attribute exchange and defaults, and the tap source.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/library/items/KXFileManager.h"
#include "app/players/sources/receiver/MediaPlayerReceiver.h"
#include "app/render/layers/Layer.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/foundation/Log.h"
#include "tests/app/players/PlayersTestSupport.h"

using namespace playertest;

namespace {

// A snapshot owner and a nested supplier the probe player reaches by key path.
class Snapshotted : public Object, public KXSnapshotProtocol {
public:
    // A null state means nothing was loaded yet; an empty dictionary then stands in for it, so a
    // reader can rely on getting a dictionary.
    static Ref<Snapshotted> make() { return makeObject<Snapshotted>(); }
    Value createSnapshot() override { return state.isNull() ? Value::dictionary() : state; }
    void loadSnapshot(const Value& snap) override {
        state = snap;
        // Counts calls, so a test can tell a value refused before it got here from one that was
        // loaded and changed nothing.
        ++loads;
    }
    Value state;
    int loads = 0;
};

// Lists no descriptors, yet answers for "inner". The key therefore has to be found by asking this
// object itself, through the player's "nested" entry, and not by searching a listing.
class Nested : public Object, public FileAttributeOwner {
public:
    static Ref<Nested> make() { return makeObject<Nested>(); }
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override { return {}; }
    Value valueForAttributeKey(const std::string& key) override { return key == "inner" ? value : Value(); }
    void setValueForAttributeKey(const Value& v, const std::string& key) override {
        // Other keys are dropped without a sign, so writing "nested" itself leaves the value
        // alone.
        if (key == "inner") value = v;
    }
    Value value;
};

// Resolves key paths to its own fields and leaves the rest of the player's behaviour to the base
// class, which is what the tests below examine. The counters and public fields let them look
// behind the attribute calls.
class Probe : public MediaPlayer {
    // The constructor is protected, so the factory needs friendship to build one.
    friend struct ::ObjectFactory;

public:
    static Ref<Probe> make() { return makeObject<Probe>(); }
    // "rate" is listed on its own and again inside a group.
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override {
        auto rate = FileAttributeDescriptor::attributeWithKey("rate", "rate", "Rate", 2, {});
        // The key and the key path differ here: "snap" is what callers ask for, "snapper" is what
        // objectAtKeyPath resolves.
        auto snap = FileAttributeDescriptor::attributeWithKey("snap", "snapper", "Snap", 3, {});
        // The group shares its key path with its child, so reading "group" or "snap" ends at the
        // same snapshot owner.
        auto group = FileAttributeDescriptor::attributeWithKey("group", "snapper", "Group", 1, {rate, snap});
        auto nested = FileAttributeDescriptor::attributeWithKey("nested", "nested", "Nested", 0, {});
        // "snap" is not returned at the top level. It can be found only by descending into the
        // group, where "rate" turns up a second time.
        return {rate, group, nested};
    }
    double rate = 1;
    // Counts accepted writes, which shows how many listings one set call reached: two for "rate".
    int rateWrites = 0;
    Ref<Snapshotted> snapper = Snapshotted::make();
    Ref<Nested> nested = Nested::make();

protected:
    Probe() = default;
    Value valueAtKeyPath(const std::string& keyPath) override { return keyPath == "rate" ? Value(rate) : Value(); }
    // False is kept for a value of the wrong type. An unknown path answers true, so it does not
    // count as a type error.
    bool setValueAtKeyPath(const Value& value, const std::string& keyPath) override {
        if (keyPath != "rate") return true;
        // Integers pass as well as reals: the dictionary load below hands in Value(4) and expects
        // rate to become 4.
        if (!value.isReal() && !value.isInteger()) return false;
        rate = value.toDouble();
        ++rateWrites;
        return true;
    }
    // Gives the objects behind the paths that are not plain values: a snapshot owner for
    // "snapper", an attribute supplier for "nested", null for the rest.
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override {
        if (keyPath == "snapper") return snapper;
        if (keyPath == "nested") return nested;
        return nullptr;
    }
};

}  // namespace

// The probe overrides none of the methods called here, so the answers are the base player's. An
// unknown duration is -1, while the times are 0.
TEST(MediaPlayer, BaseDefaultsAndOverrideErrors) {
    Ref<Probe> p = Probe::make();
    EXPECT_EQ(p->duration(), -1);
    EXPECT_EQ(p->currentTime(), 0);
    EXPECT_EQ(p->timeRemaining(), 0);
    EXPECT_TRUE(p->createSnapshot().isDictionary());
    EXPECT_TRUE(p->createSnapshot().empty());
    EXPECT_EQ(p->sourceType(), SourceType::None);
    // The capture starts just before the four calls whose complaints are looked for.
    logging::Capture log;
    EXPECT_FALSE(p->allocAndRenderFrame());
    p->eject();
    p->setPlayerSize({1, 1});
    // Called with one argument, but the expected line carries the name of the form that also takes
    // attributes.
    p->loadFile(nullptr);
    for (const char* method : {"-[MediaPlayer allocAndRenderFrame]", "-[MediaPlayer eject]",
                               "-[MediaPlayer setPlayerSize:]", "-[MediaPlayer loadFile:withAttributes:]"})
        EXPECT_TRUE(log.contains(std::string("ERR: SHOULD BE OVERRIDDEN! ") + p->className() + " " + method)) << method;
}

// The rows run in order on one player, so what one row writes is still there for the next and for
// the reads after the loop.
TEST(MediaPlayer, AttributesReadFirstListingWriteEveryListingAndCheckTypes) {
    Ref<Probe> p = Probe::make();
    struct Write {
        const char* key;
        Value value;
        // A running total for the player, not a count per row: it reaches 2 in the first row and
        // must stay there.
        int rateWrites;  // after the write
        bool logged;
    } writes[] = {
        {"rate", Value(2.5), 2, false},    // listed twice: written twice
        {"rate", Value("fast"), 2, true},  // wrong type: skipped with a line
        {"snap", Value::dictionary({{"a", Value(1)}}), 2, false},
        {"snap", Value(7), 2, true},      // a snapshot must be a dictionary
        {"nested", Value(1), 2, false},   // the nested supplier takes only its own keys
        {"inner", Value("x"), 2, false},  // ... reached through the forwarding descriptor
        {"nobody", Value(1), 2, false},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.key);
        // A new capture for each row keeps the skip line of "fast" from satisfying or spoiling a
        // later row.
        logging::Capture log;
        p->setValueForAttributeKey(w.value, w.key);
        EXPECT_EQ(p->rateWrites, w.rateWrites);
        EXPECT_EQ(log.contains("has a value of the wrong type, skipped"), w.logged);
    }
    // Still 2.5, because the refused "fast" left the earlier value in place.
    EXPECT_EQ(p->valueForAttributeKey("rate"), Value(2.5));
    // Two values were written to "snap", but the 7 must be refused before loadSnapshot is reached.
    EXPECT_EQ(p->snapper->loads, 1);
    EXPECT_EQ(p->valueForAttributeKey("snap"), Value::dictionary({{"a", Value(1)}}));
    EXPECT_EQ(p->valueForAttributeKey("group"), Value::dictionary({{"a", Value(1)}})) << "a group matching itself";
    EXPECT_EQ(p->valueForAttributeKey("inner"), Value("x"));
    EXPECT_TRUE(p->valueForAttributeKey("nobody").isNull());

    // A null dictionary has to be accepted as nothing to load. The next call then sets rate to 4
    // and leaves "inner" at "x", since its entry is null.
    p->loadAttributesFromDictionary(Value());
    p->loadAttributesFromDictionary(Value::dictionary({{"rate", Value(4)}, {"inner", Value()}}));
    EXPECT_EQ(p->rate, 4);
    EXPECT_EQ(p->valueForAttributeKey("inner"), Value("x")) << "null values are not applied";
}

// The item is loaded before its tap exists, so this covers binding by name after the fact, then
// losing the picture, then ejecting.
TEST_F(PlayerTest, TapSourceFollowsItsTapAndItsSize) {
    Ref<KXFile> item = TapItem::make(7, "/Layers/Feed", "Feed");
    loadAndSettle(item);
    Ref<MediaPlayerReceiver> receiver = player->srcReceiver();
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::Receiver);
    EXPECT_FALSE(player->allocAndRenderFrame()) << "the tap does not exist yet";
    // The label settles through the main queue, so the test has to run the queue, with a time
    // limit, before it can read it.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return receiver->currentLabel() == "<No Src>"; }, 5));
    EXPECT_FALSE(receiver->showsInputButton());

    // The tap appears with a picture of its own size; the player binds and takes that size.
    Ref<KXTapSend> tap = KXTapSend::initWithName("Feed", 2);
    Ref<ColorFrameSource> colour = ColorFrameSource::make({20, 10}, {0, 255, 0, 255});
    tap->setBuffer(colour->allocAndRenderFrame()->img());
    // Wait for the binding before asking for a frame; without a sender the player has none to
    // give, as the check above shows.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return receiver->receiver()->sender() != nullptr; }, 5));
    Ref<KXFrame> frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(player->playerSize(), (gfx::Size{20, 10}));
    // One notice for the change to 20 x 10, although the player was asked for a frame both before
    // and after binding.
    EXPECT_EQ(recorder->count("size"), 1);
    rendertest::Picture pic = rendertest::readBuffer(frame->img());
    ASSERT_EQ(pic.width, 20);
    EXPECT_TRUE(rendertest::near(pic.at(5, 5), rendertest::RGBA{0, 255, 0, 255}));
    receiver->updateCurrentLabel();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return receiver->currentLabel() == "Feed"; }, 5));
    EXPECT_TRUE(receiver->showsInputButton()) << "a layer's tap shows where it comes from";
    EXPECT_EQ(receiver->statusForFile(item), 11);

    // No frame in the tap: black, nothing re-served.
    tap->setBuffer(nullptr);
    // Asked twice, so that a green frame kept from before would show up on either call.
    EXPECT_FALSE(player->allocAndRenderFrame());
    EXPECT_FALSE(player->allocAndRenderFrame());
    player->setPlayerSize({300, 200});
    player->eject();
    // Ejecting must forget the wanted tap name and withdraw from the item, or a later tap called
    // "Feed" could be bound again.
    EXPECT_FALSE(receiver->receiver()->desiredName());
    EXPECT_EQ(item->delegateCount(), 0u);
    tap->prepareToBeDeleted();
}

// The library's tap-bound items name their tap to the player, which binds to it.
TEST_F(PlayerTest, TapBoundLibraryItemsBindTheTapSource) {
    // Declared outside the table because a row's lambda holds it by reference and runs later, in
    // the loop.
    Ref<Object> owner = Snapshotted::make();
    struct Case {
        const char* tapName;
        int64_t itemType;
        std::function<Ref<KXTapSend>(const std::string&)> make;
    } cases[] = {
        {"Verse", 7, [](const std::string& n) { return KXTapSend::initWithName(n, 2); }},
        {"Scope", 25, [&](const std::string& n) { return KXTapSend::initWithNamePluginPtr(n, owner); }},
        {"Painter-Canvas", 23, [](const std::string& n) { return KXTapSend::initWithName(n, 32); }},
    };
    // Here the tap exists before the item is loaded, the reverse order of the test above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tapName);
        Ref<KXTapSend> tap = c.make(c.tapName);
        ASSERT_TRUE(tap);
        // The item's path is the bare tap name, and the player has to derive the name to bind from
        // the item it gets.
        Ref<KXFile> item = KXFileManager::fileAtPathOfType(c.tapName, c.itemType);
        ASSERT_TRUE(item && item->type() == c.itemType);
        loadAndSettle(item);
        EXPECT_EQ(player->currentMediaSourceType(), SourceType::Receiver);
        Ref<MediaPlayerReceiver> receiver = player->srcReceiver();
        // Compares with this row's tap, not just with null, so a sender left over from the
        // previous row would not pass.
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return receiver->receiver()->sender() == tap; }, 20));
        EXPECT_EQ(receiver->receiver()->name(), c.tapName);
        // Eject before the tap goes, so the next row starts with a player bound to nothing.
        player->eject();
        tap->prepareToBeDeleted();
    }
}

// The show-input button leads each kind of tap to its origin, named as the inspector finds it.
TEST_F(PlayerTest, ShowInputFindsEachTapsOrigin) {
    using Origin = MediaPlayerReceiver::TapOrigin;
    Ref<Layer> layer = Layer::create();
    // The name serves twice: the four layer and group rows expect it, and the last part loads a
    // tap called "Verse", which no line here creates, so it comes from the layer itself.
    ASSERT_TRUE(layer->setLayerName("Verse"));
    Ref<Object> canvas = Snapshotted::make(), plugin = Snapshotted::make(), camera = Snapshotted::make(),
                window = Snapshotted::make(), ndi = Snapshotted::make(), deck = Snapshotted::make(),
                display = Snapshotted::make(), stranger = Snapshotted::make();
    // Stands in for the lookup of an owner's name. The deck and display get a decoy text, since
    // those rows expect the tap's own name. The stranger gets nothing, which must give an empty
    // name but keep the origin.
    MediaPlayerReceiver::tapOwnerName.install([&](const Ref<Object>& owner) -> std::optional<std::string> {
        if (owner == plugin) return "Scope 1";
        if (owner == camera) return "Cam A";
        if (owner == window) return "Notes";
        if (owner == ndi) return "Studio (Feed)";
        if (owner == deck || owner == display) return "owner, not the tap";
        return std::nullopt;
    });
    // The expected origin depends on the tap's type, the name on the tap, its owner or neither.
    // The last row combines two type bits, 64 | 2048 = 2112, and must lead nowhere.
    struct Case {
        const char* tapName;
        std::function<Ref<KXTapSend>(const std::string&)> make;
        Origin origin;
        const char* name;
    } cases[] = {
        {"Out", [&](auto& n) { return KXTapSend::initWithName(n, canvas, KXTapTypeCanvas); }, Origin::Layer, ""},
        {"L", [&](auto& n) { return KXTapSend::initWithName(n, layer, KXTapTypeLayer); }, Origin::Layer, "Verse"},
        {"LPre", [&](auto& n) { return KXTapSend::initWithName(n, layer, KXTapTypeLayerPreFX); }, Origin::Layer,
         "Verse"},
        {"G", [&](auto& n) { return KXTapSend::initWithName(n, layer, KXTapTypeGroup); }, Origin::Layer, "Verse"},
        {"GPre", [&](auto& n) { return KXTapSend::initWithName(n, layer, KXTapTypeGroupPreFX); }, Origin::Layer,
         "Verse"},
        {"Shared", [](auto& n) { return KXTapSend::initWithName(n, KXTapTypeSharedFrameReceiver); }, Origin::None, ""},
        {"Cam", [&](auto& n) { return KXTapSend::initWithNameVidInPtr(n, camera); }, Origin::CaptureInput, "Cam A"},
        {"CamGone", [&](auto& n) { return KXTapSend::initWithNameVidInPtr(n, stranger); }, Origin::CaptureInput, ""},
        {"Deck", [&](auto& n) { return KXTapSend::initWithNameBmVidInPtr(n, deck); }, Origin::BMVideoInput, "Deck"},
        {"Screen", [&](auto& n) { return KXTapSend::initWithNameDisplayVidInPtr(n, display); }, Origin::Display,
         "Screen"},
        {"NDI", [&](auto& n) { return KXTapSend::initWithNameNdiVidInPtr(n, ndi); }, Origin::NDI, "Studio (Feed)"},
        {"FX", [](auto& n) { return KXTapSend::initWithName(n, KXTapTypeEffectOutput); }, Origin::None, ""},
        {"Scope", [&](auto& n) { return KXTapSend::initWithNamePluginPtr(n, plugin); }, Origin::Plugin, "Scope 1"},
        {"Win", [&](auto& n) { return KXTapSend::initWithNameWindowPtr(n, window); }, Origin::Window, "Notes"},
        {"Wave", [](auto& n) { return KXTapSend::initWithName(n, KXTapTypeAudioWave); }, Origin::None, ""},
        {"Odd", [](auto& n) { return KXTapSend::initWithName(n, 64 | 2048); }, Origin::None, ""},
    };
    // A null tap is a valid question and answers no origin.
    EXPECT_EQ(MediaPlayerReceiver::tapOriginFor(nullptr).origin, Origin::None);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tapName);
        Ref<KXTapSend> tap = c.make(c.tapName);
        ASSERT_TRUE(tap);
        EXPECT_EQ(MediaPlayerReceiver::tapOriginFor(tap), (MediaPlayerReceiver::TapOriginTarget{c.origin, c.name}));
        tap->prepareToBeDeleted();
    }

    // The button asks on the main thread, also when pressed off it; a shared-frame tap asks nothing.
    std::vector<std::pair<Origin, std::string>> asked;
    // The handler records into a local by reference, so it has to be removed before the test
    // returns.
    MediaPlayerReceiver::inspectTapOrigin.install([&](Origin origin, const std::string& name) {
        EXPECT_TRUE(dispatch::isMainThread());
        asked.emplace_back(origin, name);
    });
    Ref<KXTapSend> shared = KXTapSend::initWithName("Painter-Canvas", KXTapTypeSharedFrameReceiver);
    for (const char* tapName : {"Painter-Canvas", "Verse"}) {
        SCOPED_TRACE(tapName);
        loadAndSettle(TapItem::make(7, std::string("/Layers/") + tapName, tapName));
        Ref<MediaPlayerReceiver> receiver = player->srcReceiver();
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return receiver->receiver()->sender() != nullptr; }, 20));
        // The sender's identity tells the two runs apart: the shared-frame tap must ask nothing,
        // the layer's tap must ask.
        if (receiver->receiver()->sender() == shared) {
            receiver->showInputButtonUsed(nullptr);
            EXPECT_TRUE(asked.empty());
        } else {
            // The main thread is held in join while the button is pressed, so the press must not
            // wait for the main thread. The question arrives once the queue runs afterwards.
            std::thread([&] { receiver->showInputButtonUsed(nullptr); }).join();
            EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return !asked.empty(); }, 20));
        }
        player->eject();
    }
    // Both hooks refer to locals of this test and outlive it unless they are reset.
    MediaPlayerReceiver::inspectTapOrigin.reset();
    MediaPlayerReceiver::tapOwnerName.reset();
    // Comparing the whole list also catches a question from the shared-frame tap that came late,
    // and a second one from the layer's.
    EXPECT_EQ(asked, (std::vector<std::pair<Origin, std::string>>{{Origin::Layer, "Verse"}}));
    shared->prepareToBeDeleted();
    layer->prepareToBeDeleted();
}
