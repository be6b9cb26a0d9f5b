// Hardware learn down a list fed through the device managers: liblo's oscsend through a real
// OSC input on 127.0.0.1 and notes from the in-memory MIDI source. A continuous run gives each
// new address to the next row, a range run fills the rows between two presses.

#include <gtest/gtest.h>

#include <map>

#include "app/devices/Devices.h"
#include "app/devices/J5OSCManager.h"
#include "app/elements/inspectors/DetectRun.h"
#include "platform/foundation/Dispatch.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/LoopbackDevices.h"
#include "tests/app/elements/DetectRunTestSupport.h"

namespace {
using detecttest::Rows;

class DetectRunOscsendTest : public ::testing::Test {
protected:
    void SetUp() override {
        managers = devtest::startWithLoopbackMIDI({"Pad"}, &midi);
        ASSERT_TRUE(managers.osc);
        for (int i = 0; i < 20 && !input; ++i)
            input = managers.osc->createNewInputForPort(devtest::freeUDPPort(), "learn");
        ASSERT_TRUE(input);
    }
    void TearDown() override {
        if (run) run->prepareToBeDeleted();
        dispatch::drainMainQueue();
        devices::shutDown();
    }
    void oscsend(const std::string& address) {
        ASSERT_EQ(devtest::oscsend(input->port(), address, "f", "1"), 0) << address;
    }
    // Waits (generously: the tools start as processes on a loaded machine) for n rows.
    bool assignedRows(size_t n) {
        return devtest::waitFor([&] { return rows->snapshot().size() >= n; }, 20000);
    }

    devices::Managers managers;
    midi::LoopbackMIDIBackend* midi = nullptr;
    Ref<J5OSCInPort> input;
    std::shared_ptr<Rows> rows;
    Ref<DetectRun> run;
};

TEST_F(DetectRunOscsendTest, ContinuousAndRangeRunsLearnFromOscsend) {
    rows = std::make_shared<Rows>(2);
    run = DetectRun::make("test", rows);
    run->start(DetectRun::kContinuous, ReceiverDetectKind::OSC);
    oscsend("/learn/a");
    ASSERT_TRUE(assignedRows(1));
    oscsend("/learn/b");
    ASSERT_TRUE(assignedRows(2));
    EXPECT_EQ(rows->snapshot(), (std::map<long, std::string>{{0, "/OSC/learn/a"}, {1, "/OSC/learn/b"}}));
    EXPECT_FALSE(run->receiver()) << "the run ended at its last row";
    run->prepareToBeDeleted();

    rows = std::make_shared<Rows>(5);
    run = DetectRun::make("test", rows);
    run->start(DetectRun::kRange, ReceiverDetectKind::OSC);
    oscsend("/grid/2");
    ASSERT_TRUE(devtest::waitFor([&] { return run->lastDetectedAddress().has_value(); }, 20000));
    oscsend("/grid/4");
    ASSERT_TRUE(assignedRows(3));
    EXPECT_EQ(rows->snapshot(),
              (std::map<long, std::string>{{0, "/OSC/grid/2"}, {1, "/OSC/grid/3"}, {2, "/OSC/grid/4"}}));
    EXPECT_FALSE(run->detectingRange());
}

TEST_F(DetectRunOscsendTest, ContinuousRunLearnsNotesFromTheMIDILoopback) {
    rows = std::make_shared<Rows>(3);
    run = DetectRun::make("test", rows);
    run->start(DetectRun::kContinuous, ReceiverDetectKind::MIDI);
    for (uint8_t note : {60, 60, 62}) midi->inject("Pad", {0x90, note, 100});
    ASSERT_TRUE(assignedRows(2));
    EXPECT_EQ(rows->snapshot(),
              (std::map<long, std::string>{{0, "/MIDI/ch. 1/note [60]"}, {1, "/MIDI/ch. 1/note [62]"}}))
        << "the repeated note is skipped";
    EXPECT_TRUE(run->detectingCont()) << "one row is left";
}
}  // namespace
