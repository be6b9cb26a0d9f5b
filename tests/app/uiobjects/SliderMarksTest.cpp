/*
 * Checks the marks of a slider: their order and limit, spacing, search, pad echo, snapshots,
 * sprites and receivers. Marks live in an array kept sorted by value, and changes to it reach a
 * delegate that records property numbers. Each mark can have a receiver through which a pad makes
 * the slider jump to the mark; it comes into being on the first call of nodeReceiver(), so a test
 * that counts receivers must not ask for one beforehand. The echo outputs and the lock on marks
 * are shared state, which the tests that use them set for themselves.
 */
#include <thread>

#include "platform/foundation/Log.h"

#include "tests/app/control/ControlTestSupport.h"
#include "tests/app/control/ReceiverTestSupport.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
using namespace uitest;
using SliderMarksTest = SliderFixture;

// Records the property numbers a slider reports, in order, so tests can check both what was
// reported and how often. In these tests 1 and 2 stand for the envelope bounds and 3 for the
// marks.
class PropertyDelegate : public Object, public KXSliderDelegateProtocol {
    // The factory behind makeObject has to reach the protected constructor.
    friend struct ::ObjectFactory;

public:
    static Ref<PropertyDelegate> make() { return makeObject<PropertyDelegate>(); }
    void sliderPropertyDidChange(SliderUIObject*, int property) override { properties.push_back(property); }
    std::vector<int> properties;

protected:
    PropertyDelegate() = default;
};

std::vector<double> values(const Ref<SliderUIObject>& s) { return s->markValues(); }

TEST_F(SliderMarksTest, MarksStaySortedAndReportOutsideLoads) {
    auto s = slider();
    auto d = PropertyDelegate::make();
    s->setDelegate(d);
    for (double v : {0.7, 0.2, 0.5}) s->createMarkWithRangedValue(v);
    EXPECT_EQ(values(s), (std::vector<double>{0.2, 0.5, 0.7}));
    // Marks made one at a time report one by one: three marks, three reports.
    EXPECT_EQ(d->properties, (std::vector<int>{3, 3, 3}));

    d->properties.clear();
    s->loadLocalSnapshot(Value::dictionary(
        {{"markArray", Value::array({Value::dictionary({{"mval", 0.9}}), Value::dictionary({{"mval", 0.1}})})}}));
    // Loading replaces the marks the slider had; the three made above are gone.
    EXPECT_EQ(values(s), (std::vector<double>{0.1, 0.9}));
    // The envelope bounds report themselves; the marks once for the whole load.
    EXPECT_EQ(d->properties, (std::vector<int>{1, 2, 3}));
}

// A project's slider of more marks than a slider holds loads the first kMaxMarks of them, sorted
// as one by one (equal values in the stored order, each with its receiver), and logs the count left
// out once; the marks of a list of values are made at once within the same bound.
TEST_F(SliderMarksTest, ManyMarksLoadSortedWithinTheBound) {
    const size_t extra = 5000, stored = SliderUIObject::kMaxMarks + extra;
    // The stored list is longer than the limit by 5000, and its values are not in order.
    Value marks = Value::array();
    std::vector<std::pair<double, std::string>> expected;
    for (size_t i = 0; i < stored; ++i) {
        // Since 4001 is prime, the values run through all 4001 steps before they repeat: index 0
        // gives 0, index 1 gives 3918 / 4000, and index 4001 gives 0 again.
        const double v = double((i * 7919) % 4001) / 4000;  // repeats: equal values keep their order
        // A path holding the index gives each mark its own identity, so marks of equal value can
        // be told apart.
        const std::string src = "/mark/" + std::to_string(i);
        marks.push_back(Value::dictionary({{"mval", v}, {"src", src}}));
        // The cut comes before the sort: the first marks in stored order are kept, not the lowest
        // values.
        if (i < SliderUIObject::kMaxMarks) expected.emplace_back(v, src);
    }
    // Only the value is compared, so the stable sort leaves equal values in stored order, which is
    // what the load must do too.
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
    auto s = slider();
    auto d = PropertyDelegate::make();
    s->setDelegate(d);
    // The capture has to be in place before the load, or the message about the marks left out
    // would be missed.
    logging::Capture log;
    s->loadLocalSnapshot(Value::dictionary({{"markArray", marks}}));
    EXPECT_EQ(log.count("marks of"), 1u);
    EXPECT_TRUE(log.contains(std::to_string(extra) + " marks of")) << "the count left out";
    EXPECT_EQ(std::count(d->properties.begin(), d->properties.end(), 3), 1);
    const auto loaded = s->markArray()->lockCreateArrayCopy();
    ASSERT_EQ(loaded.size(), SliderUIObject::kMaxMarks);
    std::vector<std::pair<double, std::string>> got;
    for (const auto& m : loaded) got.emplace_back(m->markValue(), m->nodeReceiver()->srcString());
    EXPECT_TRUE(got == expected) << "sorted, equal values in the stored order, receivers kept";

    // Made from values: at most up to the bound, sorted once.
    auto t = slider();
    t->createMarksWithRangedValues({0.5, 0.25, 0.75});
    EXPECT_EQ(values(t), (std::vector<double>{0.25, 0.5, 0.75}));
    std::vector<double> many(SliderUIObject::kMaxMarks, 0.1);
    logging::Capture more;
    // Three marks are already there, so of this full batch all but three fit; the log names those
    // 3.
    t->createMarksWithRangedValues(many);
    EXPECT_EQ(t->markArray()->count(), SliderUIObject::kMaxMarks);
    EXPECT_TRUE(more.contains("3 marks of"));
    // A full slider returns no mark at all instead of dropping an existing one.
    EXPECT_FALSE(t->createMarkWithRangedValue(0.2)) << "full";
}

TEST_F(SliderMarksTest, AutoSpacing) {
    struct Case {
        int count;
        // Positions are fractions of the range. One, two and four marks stand at k / (n + 1),
        // which leaves room at both ends; three take the two ends and the middle.
        std::vector<double> expected;
    } cases[] = {{1, {0.5}}, {2, {1.0 / 3, 2.0 / 3}}, {3, {0, 0.5, 1}}, {4, {0.2, 0.4, 0.6, 0.8}}};
    for (const auto& c : cases) {
        auto s = slider();
        s->setMaxRange(10);
        // The marks start at 9, 8, 7 and so on, made from high to low, so neither their old places
        // nor the order of making can pass for the result.
        for (int i = 0; i < c.count; ++i) s->createMarkWithRangedValue(9 - i);
        s->autoSpaceMarks();
        auto got = values(s);
        ASSERT_EQ(got.size(), c.expected.size());
        // The range is 0 to 10, so a fraction of 0.2 means a mark value of 2.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i] * 10, 1e-9) << c.count;
    }
}

TEST_F(SliderMarksTest, Finders) {
    auto s = slider();
    s->createMarkWithRangedValue(0.25);
    s->createMarkWithRangedValue(0.75);
    // -1 stands for no mark found; it cannot be mistaken for either mark value.
    auto value = [](const Ref<SliderUIObjectMark>& m) { return m ? m->markValue() : -1; };
    // The search starts past the given value: a mark exactly there is not its own successor.
    EXPECT_EQ(value(s->findNextMarkForVal(0.25)), 0.75);
    // 0.745 is so close to the mark at 0.75 that this mark counts as reached, and the search wraps
    // round to the first one.
    EXPECT_EQ(value(s->findNextMarkForVal(0.745)), 0.25);
    EXPECT_EQ(value(s->findNextMarkForVal(0.8)), 0.25);
    // Searching backwards wraps as well, from the lowest mark to the highest.
    EXPECT_EQ(value(s->findPrevMarkForVal(0.25)), 0.75);
    // The second argument is the greatest distance allowed, itself included. Both marks are 0.25
    // away from 0.5, and the lower one wins the tie.
    EXPECT_EQ(value(s->findMarkObjectClosestToVal(0.5, 0.25)), 0.25);
    EXPECT_EQ(value(s->findMarkObjectClosestToVal(0.5, 0.2)), -1);
    auto wide = FakeView::make();
    wide->width = 400;
    auto narrow = FakeView::make();
    // The reach for snapping is measured on the view: at a width of 400, 0.009 is 3.6 points and
    // snaps, while 0.015 is 6 points and does not.
    EXPECT_EQ(value(s->findMarkToSnapToFromVal(0.259, wide.get())), 0.25);
    EXPECT_EQ(value(s->findMarkToSnapToFromVal(0.265, wide.get())), -1);
    // The other view accepts 0.035, a larger share of the range than the wide one refused, so the
    // same reach covers more of the value there.
    EXPECT_EQ(value(s->findMarkToSnapToFromVal(0.285, narrow.get())), 0.25);
    // Without a view the width is 0: every mark is within reach, the lowest wins.
    EXPECT_EQ(value(s->findMarkToSnapToFromVal(0.9, nullptr)), 0.25);
}

TEST_F(SliderMarksTest, EchoTellsThePadsWhichMarkIsCurrent) {
    auto echoes = std::make_shared<controltest::FakeEchoOutputs>();
    // The fake replaces the shared outputs before any mark has an echo port, so all messages of
    // this test land in it.
    EchoOutputs::setShared(echoes);
    auto s = slider();
    s->setDoubleValue(0.1);
    std::vector<Ref<SliderUIObjectMark>> marks;
    for (int i = 0; i < 3; ++i) {
        auto m = s->createMarkWithRangedValue(0.2 + 0.3 * i);
        auto r = m->nodeReceiver();
        // Marks at 0.2, 0.5 and 0.8 get notes 60, 61 and 62. Channel 1 of the path is channel 0 in
        // the message, and 144 is the MIDI note-on status.
        r->setSrcString("/MIDI/ch. 1/note [" + std::to_string(60 + i) + "]");
        r->setEchoOutPortName("Dev Out");
        r->setEchoEnabled(true);
        r->setEnabled(true);
        marks.push_back(m);
    }
    s->setDoubleValue(0.15);  // nearest 0.2: first echo is a full one
    // The first echo tells all three pads their state, 127 for the current mark and 0 for the
    // others, as nothing is known of them yet.
    ASSERT_EQ(echoes->midi->sent.size(), 3u);
    EXPECT_EQ(echoes->midi->sent[0], (MIDIEchoMessage{144, 0, 60, 127}));
    EXPECT_EQ(echoes->midi->sent[1], (MIDIEchoMessage{144, 0, 61, 0}));
    // The list is emptied so that the next count covers the next change alone.
    echoes->midi->sent.clear();
    s->setDoubleValue(0.45);  // nearest 0.5
    // From here on only the two pads that change are told: the old mark goes off, then the new one
    // comes on. The third was off already.
    ASSERT_EQ(echoes->midi->sent.size(), 2u);
    EXPECT_EQ(echoes->midi->sent[0], (MIDIEchoMessage{144, 0, 60, 0}));
    EXPECT_EQ(echoes->midi->sent[1], (MIDIEchoMessage{144, 0, 61, 127}));
    echoes->midi->sent.clear();
    s->setDoubleValue(0.52);
    // 0.52 is still nearest to 0.5, so there is nothing to tell.
    EXPECT_TRUE(echoes->midi->sent.empty());
    // A new off velocity makes the pads' state out of date, so all of them are told again: 10 for
    // the others, 127 still for the current one.
    s->setEchoMarkNoteOffVel(10);
    ASSERT_EQ(echoes->midi->sent.size(), 3u);
    EXPECT_EQ(echoes->midi->sent[0], (MIDIEchoMessage{144, 0, 60, 10}));
    EXPECT_EQ(echoes->midi->sent[1], (MIDIEchoMessage{144, 0, 61, 127}));
    EchoOutputs::setShared(nullptr);
}

TEST_F(SliderMarksTest, TriggerJumpsAndSnapshotsRoundTrip) {
    auto s = slider();
    s->setMaxRange(10);
    auto m = s->createMarkWithRangedValue(2.5);
    m->boolReceiverValueReceived(m->nodeReceiver().get(), true);
    // The mark's 2.5 is in the slider's range of 0 to 10, while value() is the fraction of that
    // range, 0.25.
    EXPECT_DOUBLE_EQ(s->value(), 0.25);
    EXPECT_EQ(actions.count, 1);
    // A receiver that still has its defaults adds nothing to the snapshot; once a source is set,
    // its keys join the mark's value.
    EXPECT_EQ(m->createSnapshot(), Value::dictionary({{"mval", 2.5}}));
    m->nodeReceiver()->setSrcString("/OSC/pad");
    Value snap = m->createSnapshot();
    EXPECT_EQ(snap["src"], Value("/OSC/pad"));
    auto copy = s->createMarkWithRangedValue(0);
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->markValue(), 2.5);
    EXPECT_EQ(copy->nodeReceiver()->srcString(), "/OSC/pad");
    copy->loadSnapshot(Value::dictionary({{"mval", 4.0}}));
    // Loading a snapshot without receiver keys must reset the receiver, or the mark would keep the
    // source of the earlier load.
    EXPECT_TRUE(copy->nodeReceiver()->defaultState());

    logging::Capture log;
    // A mark cannot exist without a slider: none is returned, and the refusal is logged.
    EXPECT_FALSE(SliderUIObjectMark::createWithSlider(nullptr, 1));
    EXPECT_TRUE(log.contains("\t\terr: -[SliderUIObjectMark initWithSlider:andValue:] - BAIL"));
}

TEST_F(SliderMarksTest, LockedFlagReachesNewAndLiveSprites) {
    auto s = slider();
    auto view = FakeView::make();
    s->addView(view);
    // The lock is a setting of the class, so it applies to a mark made afterwards.
    SliderUIObject::classLockMarks();
    auto m = s->createMarkWithRangedValue(0.3);
    // The mark was made after the view was added and still gets one sprite for it.
    EXPECT_EQ(m->spriteCount(), 1u);
    EXPECT_TRUE(m->spriteLockedForView(view.get()));
    SliderUIObject::classUnlockMarks();
    // Unlocking has to reach sprites that already exist, not just those made later.
    EXPECT_FALSE(m->spriteLockedForView(view.get()));
    s->removeView(view);
    EXPECT_EQ(m->spriteCount(), 0u);
    SliderUIObject::classLockMarks();
}

// Marks deleted while their pads send end their deletions while the messages go on, and leave
// their pads' nodes: once the pads stop, no node keeps a deleted mark's receiver.
TEST_F(SliderMarksTest, MarksDeletedWhileTheirPadsSendLeaveTheirNodes) {
    auto s = slider();
    std::vector<std::string> paths;
    for (int i = 0; i < 16; ++i) {
        auto m = s->createMarkWithRangedValue(i / 16.0);
        // All paths are collected before the thread starts, and it only reads them, so the vector
        // needs no lock.
        paths.push_back(uniquePath("/OSC/pad"));
        m->nodeReceiver()->setSrcString(paths.back());
        m->nodeReceiver()->setEnabled(true);
    }
    std::atomic<bool> stop{false};
    std::thread pads([&] {
        while (!stop) {
            // A sent 1 triggers the mark, so jumps of the slider and deletions of its marks run
            // against each other.
            for (const auto& p : paths) sendFloat(p, 1);
        }
    });
    // The time limit turns a deletion that blocks on a pad's message into a failure.
    testenv::finishWithin(std::chrono::seconds(30), "deleting a slider's marks while their pads send", [&] {
        // Both ways of deleting are used: eight marks one by one from the front, the other eight
        // together.
        for (int i = 0; i < 8; ++i) s->deleteMarkAtIndex(0);
        s->deleteAllMarks();
    });
    stop = true;
    pads.join();
    EXPECT_EQ(s->markArray()->count(), 0u);
    // The nodes are checked after the thread is joined, when no message can still be on its way
    // through them.
    for (const auto& p : paths) {
        auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(p);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->delegateCount(), 0u) << p;
    }
}

// A mark's receiver is made on first use: until then the mark stores, loads, echoes and
// inspects as one with a fresh receiver, and the slider's snapshot is byte-equal.
TEST_F(SliderMarksTest, MarkReceiversAreMadeOnFirstUseAndStoredAsFreshOnes) {
    // Receivers are counted from outside, by their delegate. Calling nodeReceiver() to look would
    // make the very object whose absence is tested.
    auto madeFor = [](const Ref<SliderUIObjectMark>& m) { return receivertest::receiversDelegatedTo(m); };
    auto madeOn = [&](const Ref<SliderUIObject>& s) {
        long n = 0;
        for (const auto& m : s->markArray()->lockCreateArrayCopy()) n += madeFor(m);
        return n;
    };
    // Snapshots are compared as bytes, so a difference in what is stored cannot hide behind an
    // equal meaning.
    const auto bytes = receivertest::binaryBytes;
    struct Case {
        const char* what;
        std::function<void(SliderUIObject&)> set;
    };
    const Case cases[] = {
        {"fresh", [](SliderUIObject&) {}},
        {"described, moved and echoed",
         [](SliderUIObject& s) {
             s.setUIItemDescription("Layer 1 Opacity");
             s.setDoubleValue(0.7);
             s.setEchoMarkNoteOffVel(4);
             s.resendLastEchoMsg();
         }},
        {"loaded with values only, inspected and uninspected",
         [](SliderUIObject& s) {
             s.loadLocalSnapshot(Value::dictionary(
                 {{"markArray",
                   Value::array({Value::dictionary({{"mval", 0.4}}), Value::dictionary({{"mval", 0.8}})})}}));
             s.setInspected(true);
             s.setInspected(false);
         }},
    };
    for (const auto& c : cases) {
        // Two sliders go through the same steps: one whose marks have no receivers yet, and one
        // whose receivers were made beforehand.
        auto unmade = slider();
        unmade->createMarksWithRangedValues({0.25, 0.5});
        c.set(*unmade);
        // This count comes before anything below asks the marks for their receivers.
        EXPECT_EQ(madeOn(unmade), 0) << c.what;
        auto made = slider();
        made->createMarksWithRangedValues({0.25, 0.5});
        // The result is dropped; the call is there to make the receiver.
        for (const auto& m : made->markArray()->lockCreateArrayCopy()) m->nodeReceiver();
        EXPECT_EQ(madeOn(made), 2) << c.what;
        c.set(*made);
        EXPECT_EQ(bytes(unmade->createSnapshot()), bytes(made->createSnapshot())) << c.what;
        const auto marks = unmade->markArray()->lockCreateArrayCopy();
        const auto others = made->markArray()->lockCreateArrayCopy();
        // The loop below uses one index for both lists, so they must be equally long.
        ASSERT_EQ(marks.size(), others.size()) << c.what;
        for (size_t i = 0; i < marks.size(); ++i)
            EXPECT_EQ(marks[i]->nodeReceiver()->receiverDescription(), others[i]->nodeReceiver()->receiverDescription())
                << c.what;
        // The comparison of descriptions has just asked each mark for its receiver, so now all of
        // them exist, and the snapshots must still agree.
        EXPECT_EQ(madeOn(unmade), long(marks.size())) << c.what;
        EXPECT_EQ(bytes(unmade->createSnapshot()), bytes(made->createSnapshot())) << c.what;
    }

    // A stored receiver that is set makes its mark's, which then jumps the slider over OSC.
    auto source = slider();
    auto bound = source->createMarkWithRangedValue(0.6);
    const std::string pad = uniquePath("/OSC/mark");
    bound->nodeReceiver()->setSrcString(pad);
    bound->nodeReceiver()->setEnabled(true);
    source->createMarkWithRangedValue(0.2);
    const Value snap = source->createSnapshot();
    // The source slider is torn down before the pad sends, so that the loaded one is what answers.
    source->prepareToBeDeleted();
    auto loaded = slider();
    // The slider is moved to 0 beforehand; the later jump to 0.6 has to come from the pad.
    loaded->setDoubleValue(0);
    loaded->loadSnapshot(snap);
    EXPECT_EQ(madeOn(loaded), 1) << "only the bound mark's";
    EXPECT_EQ(bytes(loaded->createSnapshot()), bytes(snap));
    sendFloat(pad, 1);
    EXPECT_DOUBLE_EQ(loaded->rangedValue(), 0.6);
    // After sorting, index 0 is the mark at 0.2, which was stored without a receiver. Inspecting
    // it makes one, the second on this slider.
    loaded->inspectMarkAtIndex(0);
    EXPECT_EQ(madeOn(loaded), 2) << "the inspected mark's";

    // Threads asking at once share one receiver; a deleted mark makes none.
    auto holder = slider();
    auto shared = holder->createMarkWithRangedValue(0.5);
    // The vector has its full size before the threads start and never grows, so each thread can
    // write its own element through a reference.
    std::vector<Ref<BoolNodeReceiver>> seen(4);
    std::vector<std::thread> askers;
    for (auto& r : seen) askers.emplace_back([&] { r = shared->nodeReceiver(); });
    for (auto& t : askers) t.join();
    for (const auto& r : seen) EXPECT_EQ(r, seen.front());
    // Equal results alone could also mean that none was made, so the count of one is checked too.
    EXPECT_EQ(madeFor(shared), 1);
    auto gone = holder->createMarkWithRangedValue(0.25);
    gone->prepareToBeDeleted();
    EXPECT_FALSE(gone->nodeReceiver());
    loaded->prepareToBeDeleted();
}

}  // namespace
