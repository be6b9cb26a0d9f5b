// Hardware learn down a list: continuous and range runs fed from input threads, the row kept
// by the run rather than read back from a table, the end of a run, and teardown while input
// threads deliver.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "app/control/ground/ControlNotifications.h"
#include "app/control/ground/EchoOutputs.h"
#include "app/control/ground/HardwareLearn.h"
#include "app/elements/inspectors/DetectRun.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/elements/DetectRunTestSupport.h"

namespace {

using detecttest::press;
using detecttest::Rows;
using detecttest::unique;

// TearDown deletes the run before it drains the main queue, so blocks still queued by the last
// presses meet a deleted run. A test that never calls make() has no run to delete.
struct Fixture : ::testing::Test {
    void TearDown() override {
        if (run) run->prepareToBeDeleted();
        dispatch::drainMainQueue();
    }
    // Replaces both the rows and the run that the fixture holds. TearDown deletes just the last
    // run, so a test that calls this in a loop must delete each earlier run itself.
    Ref<DetectRun> make(long n) {
        rows = std::make_shared<Rows>(n);
        run = DetectRun::make("test 'Detect' Receiver", rows);
        return run;
    }
    std::shared_ptr<Rows> rows;
    Ref<DetectRun> run;
};
using DetectRunTest = Fixture;

TEST_F(DetectRunTest, ContinuousRunSkipsRepeatsAndEndsAtTheLastRow) {
    const std::string base = unique("/MIDI/cont");
    make(3)->start(DetectRun::kContinuous, ReceiverDetectKind::MIDI);
    for (const char* c : {"a", "a", "b", "c"}) press(base + c);
    // Assignments are made on the pressing thread, but the selection and the end count are written
    // on the main thread, so they can be read once the queue is drained.
    dispatch::drainMainQueue();
    EXPECT_EQ(rows->snapshot(), (std::map<long, std::string>{{0, base + "a"}, {1, base + "b"}, {2, base + "c"}}));
    // The selection starts at -2 in Rows, so -1 shows that a change without a row really arrived.
    EXPECT_EQ(rows->selected, -1) << "the selection clears at the end";
    EXPECT_EQ(rows->ended, 1);
    EXPECT_FALSE(run->detectingCont());
    EXPECT_FALSE(run->receiver()) << "the run's receiver goes at its end";
}

TEST_F(DetectRunTest, AddressesBeforeAMainLoopTurnGoToSuccessiveRows) {
    // Both presses arrive before the main thread has shown any selection.
    const std::string base = unique("/MIDI/burst");
    make(4)->start(DetectRun::kContinuous, ReceiverDetectKind::MIDI);
    press(base + "a");
    press(base + "b");
    // Read without draining the queue first: press() joins its thread, so both assignments are
    // already made. The run must therefore count its rows itself and not wait for the main
    // thread's selection.
    EXPECT_EQ(rows->snapshot(), (std::map<long, std::string>{{0, base + "a"}, {1, base + "b"}}));
    EXPECT_EQ(run->nextRow(), 2);
}

TEST_F(DetectRunTest, APressAfterTheEndOfARunChangesNothing) {
    // In hardware-learn mode a learning receiver keeps listening after each event.
    hardwarelearn::setHardwareLearnFlag(true);
    const std::string base = unique("/MIDI/after");
    make(2)->start(DetectRun::kContinuous, ReceiverDetectKind::MIDI);
    // Two rows and three presses: "a" and "b" end the run, and "c" arrives while hardware-learn
    // mode is still on.
    for (const char* c : {"a", "b", "c"}) press(base + c);
    dispatch::drainMainQueue();
    // The flag is global, so it is cleared before the checks and does not carry over into other
    // tests.
    hardwarelearn::setHardwareLearnFlag(false);
    EXPECT_EQ(rows->snapshot(), (std::map<long, std::string>{{0, base + "a"}, {1, base + "b"}}));
}

TEST_F(DetectRunTest, RangeFillsTheRowsBetweenTwoPresses) {
    struct Case {
        long rows;
        std::vector<const char*> presses;
        size_t assigned;
    };
    // Presses 1 and 4 span four notes, which fill four of six rows but are cut to two when there
    // are just two rows. In the last case the repeated 1 does not count as the second end, so the
    // range runs from 1 to 3.
    for (const Case& c : {Case{6, {"1", "4"}, 4}, Case{2, {"1", "4"}, 2}, Case{6, {"1", "1", "3"}, 3}}) {
        const std::string base = unique("/MIDI/range");
        make(c.rows)->start(DetectRun::kRange, ReceiverDetectKind::MIDI);
        // Sends all presses but the last. After each one the range must still be open and keep the
        // first press as its start.
        for (size_t i = 0; i + 1 < c.presses.size(); ++i) {
            press(base + "note/" + c.presses[i]);
            EXPECT_TRUE(run->detectingRange()) << "waits for the second end";
            EXPECT_EQ(run->lastDetectedAddress(), base + "note/" + c.presses[0]);
        }
        press(base + "note/" + c.presses.back());
        dispatch::drainMainQueue();
        auto got = rows->snapshot();
        // Stops here on a wrong size, because operator[] below would quietly insert an empty
        // string for a missing row.
        ASSERT_EQ(got.size(), c.assigned);
        for (size_t i = 0; i < c.assigned; ++i) EXPECT_EQ(got[long(i)], base + "note/" + std::to_string(i + 1));
        EXPECT_FALSE(run->detectingRange());
        EXPECT_FALSE(run->receiver());
        // The next case makes a new run, so this one is deleted here first.
        run->prepareToBeDeleted();
    }
}

// The rows of a range echo where the managers answer the second corner's source, not where the
// learning receiver echoed the first corner.
TEST_F(DetectRunTest, RangeRowsEchoToTheSecondCornersSourcesDestination) {
    // Answers a default echo destination for the source "Desk In" and an empty name for others, so
    // the echo a row gets reveals which corner's source was asked about.
    struct Outputs : EchoOutputs {
        std::string defaultEchoDestNameForSrcNamed(const std::string& src) override {
            return src == "Desk In" ? "Desk Out" : "";
        }
        Ref<MIDIEchoDestination> findDestNodeNamed(const std::string&) override { return nullptr; }
        Ref<MIDIEchoDestination> findDestNodeWithFullName(const std::string&) override { return nullptr; }
        std::string defaultEchoLabelForRawAddress(uint32_t, uint16_t) override { return ""; }
        Ref<OSCOutPort> findOutputWithLabel(const std::string&) override { return nullptr; }
    };
    // The outputs are shared by the whole process, so the previous ones are kept and put back at
    // the end.
    const Ref<EchoOutputs> before = EchoOutputs::shared();
    EchoOutputs::setShared(std::make_shared<Outputs>());
    struct Case {
        const char *first, *second, *echo;
    };
    // The two cases swap the sources. With "Desk In" first, the second corner's "Pad In" has no
    // destination and the rows get an empty echo; with "Desk In" second, all three rows get "Desk
    // Out".
    for (const Case& c : {Case{"Desk In", "Pad In", ""}, Case{"Pad In", "Desk In", "Desk Out"}}) {
        SCOPED_TRACE(c.first);
        const std::string base = unique("/MIDI/echo");
        make(3)->start(DetectRun::kRange, ReceiverDetectKind::MIDI);
        detecttest::pressFrom(base + "note/1", c.first);
        detecttest::pressFrom(base + "note/3", c.second);
        dispatch::drainMainQueue();
        {
            // Rows has no locked getter for the echoes, so the test takes its lock itself.
            std::lock_guard lk(rows->lock);
            EXPECT_EQ(rows->echoes, (std::map<long, std::string>{{0, c.echo}, {1, c.echo}, {2, c.echo}}));
        }
        run->prepareToBeDeleted();
    }
    EchoOutputs::setShared(before);
}

TEST_F(DetectRunTest, StoppingOnMainWhileInputThreadsDeliverNeverHangs) {
    const std::string base = unique("/MIDI/churn");
    // The nodes are looked up before the thread starts, so its loop does nothing but deliver.
    std::vector<Ref<OSCNode>> nodes;
    for (int i = 0; i < 8; ++i)
        nodes.push_back(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(base + std::to_string(i), true));
    make(1000);
    std::atomic<bool> done{false};
    std::thread input([&] {
        for (int i = 0; !done.load(); ++i) controlnotes::postDetect(KXMIDIDetectNotification, nodes[size_t(i) % 8]);
    });
    // Continuous and range runs alternate. Draining on one round in three leaves blocks from
    // stopped runs queued while later runs start, so stale work meets a new run as well.
    for (int round = 0; round < 10000; ++round) {
        run->start(round % 2 ? DetectRun::kRange : DetectRun::kContinuous, ReceiverDetectKind::MIDI);
        if (round % 3 == 0) dispatch::drainMainQueue();
        // The input thread may be inside a delivery at this moment. If stop() waited for it while
        // holding a lock that the delivery needs, the test would hang here.
        run->stop();
    }
    // The flag must be set before the join, or the input loop never ends. The drain after it runs
    // what the last deliveries queued.
    done = true;
    input.join();
    dispatch::drainMainQueue();
    EXPECT_FALSE(run->receiver());
}

}  // namespace
