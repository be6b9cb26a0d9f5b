// The tap, audio and audio-FFT elements over a stand-in receiver: the receiver gets the pop-up
// and the element's mode, snapshots keep "rTap" apart from an older "PUB", the older form
// converts, and a deleted element does nothing.

#include <gtest/gtest.h>

#include "app/elements/taps/AudioElement.h"

namespace {
// Runs the tap elements against a receiver that records the pop-up, mode, name and loads it is
// given and returns null for both buffers, so no frames are involved. A table of factories takes
// each element kind from creation to deletion. Snapshots then go in through loadSnapshot and come
// out as the receiver's name, its load count and the title the pop-up shows. The last test turns
// an older dictionary into the current form and feeds it back through the same load path.
class FakeReceiver : public TapElementReceiver {
    friend struct ::ObjectFactory;

public:
    static Ref<FakeReceiver> make() { return makeObject<FakeReceiver>(); }
    void setTapName(const std::optional<std::string>& n) override { name = n; }
    std::optional<std::string> tapName() const override { return name; }
    void setPopUpButton(const Ref<PopUpButtonUIObject>& p) override { popUp = p; }
    void setPopUpButtonMode(int64_t m) override { mode = m; }
    int64_t popUpButtonMode() const override { return mode; }
    Ref<KXBuffer> allocSafelyGetRectNonH264Buffer() override { return nullptr; }
    Ref<KXBuffer> allocAndSafelyGetBuffer() override { return nullptr; }
    // The "name" key is left out when no tap is set, so a missing key means "no tap" and not an
    // empty name.
    Value createSnapshot() override {
        Value snap = Value::dictionary();
        if (name) snap.set("name", *name);
        return snap;
    }
    // Each call counts, and a missing or non-string name clears the old one. That is why loading a
    // fresh snapshot turns "Cam" back into no name.
    void loadSnapshot(const Value& snap) override {
        ++loads;
        name = snap["name"].isString() ? std::optional<std::string>(snap["name"].asString()) : std::nullopt;
    }

    std::optional<std::string> name;
    Ref<PopUpButtonUIObject> popUp;
    int64_t mode = 0;
    int loads = 0;

protected:
    FakeReceiver() = default;
};

// Takes the snapshot from a real pop-up, so it has the form the element's own pop-up reads. It
// must be taken before the pop-up is prepared for deletion.
Value popUpChoosing(const std::string& title) {
    Ref<PopUpButtonUIObject> p = PopUpButtonUIObject::make();
    p->addItemsWithTitles({"-", title});
    p->selectItemWithTitle(title, false);
    Value snap = p->createSnapshot();
    p->prepareToBeDeleted();
    return snap;
}
}  // namespace

TEST(TapElementTest, EachKindGivesItsReceiverThePopUpAndItsMode) {
    struct Case {
        const char* kind;
        // A plain function pointer: the lambdas capture nothing, and the audio ones spell out the
        // base type as their return type so that they match it.
        Ref<TapElement> (*make)(const Ref<TapElementReceiver>&);
        int64_t mode;
    } cases[] = {
        {"tap", [](const Ref<TapElementReceiver>& r) { return TapElement::initWithReceiver(r); }, 0},
        {"audio", [](const Ref<TapElementReceiver>& r) -> Ref<TapElement> { return AudioElement::initWithReceiver(r); },
         4096},
        {"audio FFT",
         [](const Ref<TapElementReceiver>& r) -> Ref<TapElement> { return AudioFFTElement::initWithReceiver(r); },
         8192},
    };
    for (const Case& c : cases) {
        Ref<FakeReceiver> receiver = FakeReceiver::make();
        Ref<TapElement> element = c.make(receiver);
        EXPECT_EQ(receiver->popUp, element->popUpButton()) << c.kind;
        EXPECT_EQ(receiver->mode, c.mode) << c.kind;
        EXPECT_EQ(element->minGridSize(), gfx::Size(3, 2));
        element->setKey("mask");
        element->setUIItemDescription("Layer 1 -> FX");
        EXPECT_EQ(element->uiItemDescription(), "Layer 1 -> FX -> Video Input 'mask'") << c.kind;
        element->setDelegate(receiver);
        element->prepareToBeDeleted();
        EXPECT_TRUE(receiver->objectDeleted()) << "the receiver goes with its element";
        EXPECT_TRUE(element->createSnapshot().isNull());
        // On a live element this snapshot would count one load, as the cases of the next test
        // show, so 0 here comes from the deletion.
        element->loadSnapshot(Value::dictionary({{"rTap", Value::dictionary({{"name", "Cam"}})}}));
        EXPECT_EQ(receiver->loads, 0) << "nothing once deleted";
    }
    // A null receiver is accepted, and the snapshot then has no "rTap" key at all, unlike an
    // element whose receiver merely has no name.
    Ref<TapElement> none = TapElement::initWithReceiver(nullptr);
    EXPECT_FALSE(none->createSnapshot().has("rTap")) << "no receiver, no tap";
}

TEST(TapElementTest, SnapshotsLoadTheReceiverAndOnlyWithoutItTheOlderPopUp) {
    Ref<FakeReceiver> receiver = FakeReceiver::make();
    Ref<TapElement> element = TapElement::initWithReceiver(receiver);
    // Taken before the name is set: "rTap" is there as a dictionary but holds no name, which makes
    // the load below clear "Cam".
    const Value fresh = element->createSnapshot();
    ASSERT_TRUE(fresh["rTap"].isDictionary());
    EXPECT_FALSE(fresh["rTap"].has("name")) << "a new element has no tap";
    receiver->name = "Cam";
    element->loadSnapshot(fresh);
    EXPECT_FALSE(receiver->name) << "loading the new element's snapshot leaves it without a tap";

    struct Case {
        const char* what;
        Value snap;
        std::optional<std::string> name;
        // "-" is the first title and shows when nothing else was chosen. In the first case "Other"
        // would show if "PUB" had been read as well.
        std::string shown;
    } cases[] = {
        {"rTap and PUB: only rTap",
         Value::dictionary({{"rTap", Value::dictionary({{"name", "Cam"}})}, {"PUB", popUpChoosing("Other")}}), "Cam",
         "-"},
        {"PUB alone goes to the pop-up", Value::dictionary({{"PUB", popUpChoosing("Other")}}), std::nullopt, "Other"},
        {"neither", Value::dictionary(), std::nullopt, "-"},
        {"wrong types", Value::dictionary({{"rTap", "Cam"}, {"PUB", 3}}), std::nullopt, "-"},
    };
    for (const Case& c : cases) {
        Ref<FakeReceiver> r = FakeReceiver::make();
        Ref<TapElement> e = TapElement::initWithReceiver(r);
        e->popUpButton()->addItemsWithTitles({"-", "Other"});
        e->loadSnapshot(c.snap);
        EXPECT_EQ(r->name, c.name) << c.what;
        // One load for an "rTap" dictionary, none for a missing key or for the string "Cam" in the
        // wrong types case.
        EXPECT_EQ(r->loads, c.snap["rTap"].isDictionary() ? 1 : 0) << c.what;
        EXPECT_EQ(e->popUpButton()->displayString(), c.shown) << c.what;
    }
}

TEST(TapElementTest, AnOlderSnapshotConvertsToAPopUpSnapshotOnly) {
    const Value older = Value::dictionary({{"menuController", Value::dictionary({{"lastSelectedName", "Cam"}})}});
    ASSERT_TRUE(TapElement::_isB7SnapDict(older));
    const Value converted = TapElement::_convertB7SnapDict(older);
    // Having "PUB" and no "rTap" matters: an "rTap" dictionary would keep the pop-up from being
    // loaded.
    EXPECT_EQ(converted.keys(), std::vector<std::string>{"PUB"});
    EXPECT_EQ(converted["PUB"]["selectedItemName"].toString(), "Cam");
    // The last value is a string equal to the key's name, so the check has to look for a key in a
    // dictionary and not just for the text.
    for (const Value& other : {Value::dictionary({{"rTap", Value::dictionary()}}), Value(), Value("menuController")}) {
        EXPECT_FALSE(TapElement::_isB7SnapDict(other));
        EXPECT_TRUE(TapElement::_convertB7SnapDict(other).isNull());
    }
    // The converted form loads into the pop-up of a new element.
    Ref<TapElement> e = TapElement::initWithReceiver(FakeReceiver::make());
    e->popUpButton()->addItemsWithTitles({"-", "Cam"});
    e->loadSnapshot(converted);
    EXPECT_EQ(e->popUpButton()->displayString(), "Cam");
}
