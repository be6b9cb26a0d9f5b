// Cues: initial values, snapshots (current and older), groups and their membership, group
// descriptions, possible-value tracking and the start-time search.

#include <gtest/gtest.h>

#include <cmath>

#include "app/library/items/KXFileTypes.h"
#include "app/plugins/cues/CueValue.h"

namespace {
// Test delegate that counts change notices and keeps the cues it is asked to jump to, so a test
// can compare totals. It accepts any path and ignores media updates.
class Owner : public Object, public CueValueDelegateProtocol {
public:
    static Ref<Owner> make() { return makeObject<Owner>(); }
    bool preloadMedia() const override { return preload; }
    bool cueValueIsPathSafe(CueValue*, const std::string&) override { return true; }
    void cueValueChanged(const Ref<CueValue>&) override { ++changes; }
    void cueValueMediaUpdated(const Ref<CueValue>&) override {}
    void jumpToCue(const Ref<CueValue>& cue) override { jumps.push_back(cue); }
    bool preload = true;
    int changes = 0;
    std::vector<Ref<CueValue>> jumps;

protected:
    Owner() = default;
    friend struct ::ObjectFactory;
};

// No delegate is set here, so the setters notify nobody. A test that counts notices attaches its
// Owner afterwards and starts from zero.
Ref<CueValue> floatCue(double t, double v, const char* target = "Float 1") {
    auto c = CueValue::createAtStartTime(t);
    c->justSetType(kCueTypeFloat);
    c->setTargetName(std::string(target));
    c->setNumberValue(v);
    return c;
}

// The type is set before the members go in. Cues that already sit in another group are taken out
// of it by the insertion.
Ref<CueValue> group(std::vector<Ref<CueValue>> members) {
    auto g = CueValue::createAtStartTime(0);
    g->justSetType(kCueTypeGroup);
    g->insertSubCues(members, 0);
    return g;
}

// Keeps the times in the order given and does not sort; the start-time search relies on callers
// passing them ascending.
std::vector<Ref<CueValue>> at(std::initializer_list<double> times) {
    std::vector<Ref<CueValue>> out;
    for (double t : times) out.push_back(CueValue::createAtStartTime(t));
    return out;
}
}  // namespace

TEST(CueValueTest, ANewCueHasTheInitialValues) {
    auto c = CueValue::createAtStartTime(3.5);
    EXPECT_EQ(c->startTime(), 3.5);
    EXPECT_EQ(c->type(), kCueTypeNone);
    EXPECT_TRUE(c->enabled());
    EXPECT_FALSE(c->locked());
    EXPECT_EQ(c->possibleValIndex(), -1);
    // An empty string, not an absent one: setStringValue also accepts nullopt, which the snapshot
    // test below uses. The cue name, in contrast, starts out absent.
    EXPECT_EQ(c->stringValue(), std::string());
    EXPECT_EQ(c->numberValue(), 0.0);
    EXPECT_EQ(c->colorValue(), (OSCColor{0, 0, 0, 1}));
    EXPECT_FALSE(c->jumpRxr()->enabled());
    EXPECT_EQ(c->jumpRxr()->srcString(), kNoSrcChosen);
    EXPECT_FALSE(c->cueName());
}

TEST(CueValueTest, SnapshotsRoundTripAndOlderOnesAreConverted) {
    // The values differ from the initial ones, so a field lost on the way through the snapshot
    // shows up. 12.25 and 0.75 are exact in binary, which allows plain equality.
    auto c = floatCue(12.25, 0.75);
    c->setCueName(std::string("Intro"));
    c->setCueNote(std::string("note"));
    c->setLocked(true);
    c->setFadeCurve(3);
    Value snap = c->createSnapshot();
    // The type decides which value is stored: a float cue writes its number and leaves the string
    // key out.
    EXPECT_TRUE(snap.has("numberValue"));
    EXPECT_FALSE(snap.has("stringValue"));
    auto back = CueValue::createAtStartTime(0);
    back->loadSnapshot(snap);
    // Comparing second snapshot with first covers the stored fields in one go, including name,
    // note, lock and fade curve.
    EXPECT_EQ(back->createSnapshot(), snap);
    EXPECT_EQ(back->startTime(), 12.25);  // taken although locked
    EXPECT_TRUE(back->locked());

    // A snapshot without "cueName" leaves the cue unnamed; a string cue without a string
    // stores its number.
    Value unnamed = snap;
    // The cue still carries "Intro" from the first load, so the missing key has to clear the name
    // and not merely leave it alone.
    unnamed.remove("cueName");
    back->loadSnapshot(unnamed);
    EXPECT_FALSE(back->cueName());
    auto s = CueValue::createAtStartTime(0);
    s->justSetType(kCueTypeString);
    s->setStringValue(std::nullopt);
    EXPECT_TRUE(s->createSnapshot().has("numberValue"));
    EXPECT_FALSE(s->createSnapshot().has("stringValue"));

    // Colour text with alpha, and the fallback when it does not parse.
    auto col = CueValue::createAtStartTime(0);
    col->justSetType(kCueTypeColor);
    col->setColorValue({0.25, 0.5, 1, 0.5});
    // Red, green, blue, alpha with two decimals, separated by spaces.
    EXPECT_EQ(col->createSnapshot()["colorString"].asString(), "0.25 0.50 1.00 0.50");
    auto col2 = CueValue::createAtStartTime(0);
    // "garbage" yields no colour, so the text under "colorValue" is read instead; its second
    // number, 0.2, is the green checked below.
    col2->loadSnapshot(Value::dictionary({{"colorString", "garbage"}, {"colorValue", "0.1 0.2 0.3 1"}}));
    EXPECT_NEAR(col2->colorValue()->green, 0.2, 1e-9);

    // Older snapshots hold the time under "startTime", and loading adds one frame: 2.0 at 25 fps
    // gives 2 + 1/25 = 2.04. A missing time counts as 0, so 30 fps gives 1/30. With a rate of 0 or
    // NaN there is no frame length and the time is not taken.
    struct Legacy {
        Value snap;
        double fps;
        double want;
    } legacy[] = {
        {Value::dictionary({{"startTime", 2.0}}), 25, 2.04},
        {Value::dictionary({{"startTime", 2.0}}), 0, 7.0},  // not converted: keeps its creation time
        {Value::dictionary({}), 30, 1.0 / 30},
        {Value::dictionary({{"startTime", 2.0}}), NAN, 7.0},
    };
    for (const auto& l : legacy) {
        // Created at 7.0, a time no conversion in the table produces, so an untouched cue can be
        // told from a converted one.
        auto old = CueValue::createAtStartTime(7.0);
        old->loadLegacySnapshot(l.snap, l.fps);
        EXPECT_NEAR(old->startTime(), l.want, 1e-9) << l.fps;
    }
}

TEST(CueValueTest, BadSnapshotValuesAreRefusedAndTheCueKeepsItsOwn) {
    auto c = floatCue(4, 0.5);
    // Three bad entries at once: a time that is not a number, text for the number and text for the
    // type. Each is dropped and the cue's own value stays.
    c->loadSnapshot(Value::dictionary({{"startTime1", NAN}, {"numberValue", "text"}, {"type", "x"}}));
    EXPECT_EQ(c->startTime(), 4);
    EXPECT_EQ(c->numberValue(), 0.5);
    EXPECT_EQ(c->type(), kCueTypeFloat);
    c->loadSnapshot(Value("not a dictionary"));
    EXPECT_EQ(c->startTime(), 4);
}

TEST(CueValueTest, NestedSnapshotsLoadOneLevelOnly) {
    // A group whose member claims to be a group with members of its own, 100 000 deep.
    Value inner = Value::dictionary({{"type", 2}, {"startTime1", 1.0}});
    for (int i = 0; i < 100000; ++i) {
        Value::Array members;
        members.push_back(std::move(inner));
        inner = Value::dictionary({{"type", 1}, {"startTime1", 1.0}});
        inner.set("subCues", Value(std::move(members)));
    }
    auto g = CueValue::createAtStartTime(0);
    g->loadSnapshot(inner);
    ASSERT_TRUE(g->isGroup());
    // The first level is loaded as a real member with its parent set, but it does not become a
    // group and gets no members. This keeps the load from recursing through the 100 000 levels.
    ASSERT_EQ(g->subCueCount(), 1);
    EXPECT_FALSE(g->subCueAtIndex(0)->isGroup());
    EXPECT_EQ(g->subCueAtIndex(0)->subCueCount(), 0);
    EXPECT_EQ(g->subCueAtIndex(0)->parentCue(), g);
    // Destroying the deep value must not overflow the stack either: iterate it flat.
    while (inner.has("subCues")) {
        // The child is moved out to a local first because it lives inside the value about to be
        // overwritten. Each pass then frees one emptied shell instead of the whole chain.
        Value next = std::move(inner["subCues"].arrayPtr()->front());
        inner = std::move(next);
    }
}

TEST(CueValueTest, GroupsShareTimesAndFlags) {
    auto a = floatCue(1, 0), b = floatCue(2, 0), locked = floatCue(3, 0);
    locked->setLocked(true);
    auto g = group({a, b, locked});
    // The group hands its time to its members; the locked one keeps its 3.
    g->setStartTime(10);
    EXPECT_EQ(a->startTime(), 10);
    EXPECT_EQ(locked->startTime(), 3);
    // -1 means mixed: one member is locked and two are not. With all of them unlocked the state is
    // 0, as checked further down.
    EXPECT_EQ(g->lockedState(), -1);
    g->setLocked(true);
    g->setStartTime(20);            // a locked group still passes the time on to unlocked members...
    EXPECT_EQ(a->startTime(), 10);  // ...but these are locked now
    g->setLocked(false);
    EXPECT_EQ(g->lockedState(), 0);
    // Disabling the group disables the members themselves, so the description counts all three.
    g->setEnabled(false);
    EXPECT_EQ(g->groupValue(), "<3 Disabled>");
    EXPECT_FALSE(a->enabled());
}

TEST(CueValueTest, MembersLeaveTheirPreviousGroup) {
    auto a = floatCue(1, 0), b = floatCue(2, 0), c = floatCue(3, 0);
    auto g1 = group({a, b});
    // b is already in g1. Inserting it into g2 removes it there and changes its parent, so a cue
    // never sits in both groups.
    auto g2 = group({b, c});
    EXPECT_EQ(g1->subCues(), (std::vector<Ref<CueValue>>{a}));
    EXPECT_EQ(g2->subCues(), (std::vector<Ref<CueValue>>{b, c}));
    EXPECT_EQ(b->parentCue(), g2);
    // Deleting a group deletes the members it still has. b left earlier and must survive, still
    // enabled, since deletion also switches a cue off.
    g1->prepareToBeDeleted();
    EXPECT_FALSE(b->deleted());
    EXPECT_TRUE(b->enabled());
    EXPECT_TRUE(a->deleted());

    // Insertion places: append at n or more, between at 1; a group dissolves into the other.
    struct Case {
        int32_t index;
        std::vector<size_t> order;  // positions of m0 m1 m2 x0 x1
    } cases[] = {{3, {0, 1, 2, 3, 4}}, {99, {0, 1, 2, 3, 4}}, {1, {0, 3, 4, 1, 2}}};
    for (const auto& cs : cases) {
        // All times are equal, so the resulting order can come only from the insertion index.
        auto ms = at({0, 0, 0});
        auto xs = at({0, 0});
        auto g = group(ms);
        for (auto& c : ms) c->justSetType(kCueTypeFloat);
        g->insertSubCues(xs, cs.index);
        std::vector<Ref<CueValue>> all{ms[0], ms[1], ms[2], xs[0], xs[1]};
        auto members = g->subCues();
        ASSERT_EQ(members.size(), 5u) << cs.index;
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(members[cs.order[i]], all[i]) << cs.index << " " << i;
    }
    auto h1 = group(at({0, 0}));
    h1->setCueName(std::string("H1"));
    auto h2 = group(at({0}));
    // Inserting a group moves its two members over beside the one in h2 and deletes the emptied
    // group. h2 had no name of its own and takes "H1". Inserting a group into itself is refused.
    h2->insertSubCue(h1);
    EXPECT_EQ(h2->subCueCount(), 3);
    EXPECT_TRUE(h1->deleted());
    EXPECT_EQ(h2->cueName(), "H1");
    EXPECT_FALSE(h2->insertSubCue(h2));
}

TEST(CueValueTest, GroupDescriptions) {
    auto media = CueValue::createAtStartTime(0);
    media->justSetType(kCueTypeMediaTrigger);
    media->setTargetName(std::string("Layer 1"));
    auto none = CueValue::createAtStartTime(0);
    none->setTargetName(std::string("Float 1"));
    auto disabled = floatCue(0, 0.25);
    auto d2 = floatCue(0, 0.25), d3 = floatCue(0, 0.25);
    // The members to disable are switched off after they have joined. With no enabled member the
    // text is a count, even when the values agree; this also gives an empty group "<0 Disabled>".
    // Two enabled members with different values give "<Multiple>", and a cue without a type gives
    // no action even if it has a target.
    struct Case {
        std::vector<Ref<CueValue>> members;
        std::vector<Ref<CueValue>> disable;
        std::string want;
    } cases[] = {
        {{disabled, d2, d3}, {disabled, d2, d3}, "<3 Disabled>"},
        {{}, {}, "<0 Disabled>"},
        {{floatCue(0, 0.5)}, {}, "Float 1/0.5"},
        {{floatCue(0, 0.5), floatCue(0, 0.75)}, {}, "<Multiple>"},
        {{floatCue(0, 0.1), floatCue(0, 0.5)}, {}, "<Multiple>"},
        {{media}, {}, "Eject Layer 1"},
        {{none}, {}, "<No Actions>"},
    };
    for (auto& cs : cases) {
        auto g = CueValue::createAtStartTime(0);
        g->justSetType(kCueTypeGroup);
        g->insertSubCues(cs.members, 0);
        for (auto& d : cs.disable) d->setEnabled(false);
        EXPECT_EQ(g->groupValue(), cs.want);
    }
    // A disabled member followed by an enabled one gives the enabled one's description.
    auto off = floatCue(0, 0.1), on = floatCue(0, 0.5);
    auto g = group({off, on});
    off->setEnabled(false);
    EXPECT_EQ(g->groupValue(), "Float 1/0.5");
}

TEST(CueValueTest, PossibleValueIndexFollowsTheList) {
    auto str = [](std::initializer_list<const char*> xs) {
        std::vector<OSCValue> out;
        for (auto x : xs) out.push_back(OSCValue::createWithString(x));
        return out;
    };
    auto ints = [](std::initializer_list<int> xs) {
        std::vector<OSCValue> out;
        for (int x : xs) out.push_back(OSCValue::createWithInt(x));
        return out;
    };
    // The selected value is looked up again in the new list: "b" moves from 1 to 0. If it is gone,
    // the index stays while the new list still reaches that far (3 is replaced by 4 at index 2),
    // and becomes -1 otherwise. An index outside the old list, such as 7, is left alone.
    struct Case {
        int64_t type;
        std::vector<OSCValue> from, to;
        int32_t index, want;
    } cases[] = {
        {kCueTypeString, str({"a", "b", "c"}), str({"b", "c"}), 1, 0},
        {kCueTypeIndex, ints({1, 2, 3}), ints({1, 2, 4}), 2, 2},
        {kCueTypeIndex, ints({1, 2, 3}), ints({1, 2}), 2, -1},
        {kCueTypeIndex, ints({1, 2, 3}), ints({1, 2}), 7, 7},
    };
    for (const auto& cs : cases) {
        auto c = CueValue::createAtStartTime(0);
        c->justSetType(cs.type);
        c->setTargetName(std::string("DS"));
        c->setPossibleValIndex(cs.index);
        // A change of some other data source must not touch the index; only the name the cue
        // targets counts.
        c->cueValueDataSourcePossibleValsChanged("Other", cs.from, cs.to);
        EXPECT_EQ(c->possibleValIndex(), cs.index);
        c->cueValueDataSourcePossibleValsChanged("DS", cs.from, cs.to);
        EXPECT_EQ(c->possibleValIndex(), cs.want);
    }
}

TEST(CueValueTest, DelegateIsToldOfChangesButNotWhileLoadingOrDeleted) {
    auto owner = Owner::make();
    auto c = floatCue(0, 0);
    c->setDelegate(owner);
    c->setNumberValue(0.5);
    c->setLocked(true);
    c->setLocked(true);  // unchanged: no notice
    c->setStartTime(9);  // locked: not taken, no notice
    // One notice for the number and one for the first lock.
    EXPECT_EQ(owner->changes, 2);
    // Loading replaces the values even though the cue is locked, and does so silently.
    c->loadSnapshot(floatCue(1, 1)->createSnapshot());
    EXPECT_EQ(owner->changes, 2);
    c->jumpButtonUsed();
    c->boolReceiverValueReceived(nullptr, false);
    c->boolReceiverToggleReceived(nullptr);
    // Three inputs but two jumps: a received false starts none.
    EXPECT_EQ(owner->jumps.size(), 2u);
    EXPECT_EQ(c->statusForFile(nullptr), kxfilestatus::LoadedAndCached);
    // After this the cue stays usable as an object, but setters and the jump button no longer
    // reach the delegate, and it reads as disabled and unnamed.
    c->prepareToBeDeleted();
    c->setNumberValue(1);
    c->jumpButtonUsed();
    EXPECT_EQ(owner->changes, 2);
    EXPECT_EQ(owner->jumps.size(), 2u);
    EXPECT_EQ(c->statusForFile(nullptr), 1);
    EXPECT_FALSE(c->enabled());
    EXPECT_FALSE(c->cueName());
}

TEST(CueValueTest, StartTimeSearch) {
    auto cues = at({0, 5, 10});
    // The result is the last cue whose time is not after t: 7 gives the cue at 5, and 5 itself
    // counts as reached while 4.999 does not. Before the first cue there is none; past the end the
    // last one holds.
    struct Case {
        double t;
        long want;
    } cases[] = {{-1, kNotFound}, {0, 0}, {7, 1}, {10, 2}, {100, 2}, {4.999, 0}, {5, 1}};
    for (const auto& cs : cases) EXPECT_EQ(IndexOfCueAtOrBeforeTime(cues, cs.t), cs.want) << cs.t;
    EXPECT_EQ(IndexOfCueAtOrBeforeTime(std::vector<Ref<CueValue>>{}, 1), kNotFound);
    auto many = at({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // i + 0.5 lies between cue i and the next, so each position of a longer list is hit once, the
    // last one beyond the end.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(IndexOfCueAtOrBeforeTime(many, i + 0.5), i);
}
