#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <limits>

#include "DevicesTestSupport.h"
#include "LogFloodRig.h"
#include "app/control/ground/SliderControlModel.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/devices/J5OSCManager.h"
#include "platform/foundation/Log.h"
#include "platform/net/OSCPacket.h"

namespace {
// Hands each received value to a slider, as a slider's view does.
class SliderDelegate : public Object, public FloatReceiverDelegateProtocol {
public:
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double v) override {
        // Counted before the slider moves, so a test that has seen the slider's new value also
        // finds this value in the count.
        ++values;
        slider->setDoubleValue(v, true);
    }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    Ref<SliderControlModel> slider = SliderControlModel::make(0, 1, 0);
    // Atomic because the count is raised while a value is being received and read from the test's
    // thread.
    std::atomic<int> values{0};
};
}  // namespace

TEST(OSCToSlider, OscsendMovesASliderBoundToItsNode) {
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    auto manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    // A port that was free when asked for can be taken before the input binds it, so up to 20
    // ports are tried and the first input made ends the loop.
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "slider");
    ASSERT_TRUE(input);
    auto delegate = std::make_shared<SliderDelegate>();
    // The receiver's path has "/OSC" in front of the address on the wire: oscsend sends to
    // /surface/slider/1 and the node is /OSC/surface/slider/1.
    auto receiver = FloatNodeReceiver::createWithSrc("/OSC/surface/slider/1", true);
    receiver->setDelegate(delegate);
    const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " /surface/slider/1 f 0.625";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // 0.625 is 5/8, which a 32-bit float holds exactly, so the value can be compared with == after
    // it has been widened to double.
    EXPECT_TRUE(devtest::waitFor([&] { return delegate->slider->doubleValue() == 0.625; }))
        << delegate->slider->doubleValue();
    receiver->prepareToBeDeleted();
    manager->prepareToBeDeleted();
}

namespace {
// Counts what a toggle's receiver hands over.
class ToggleDelegate : public Object, public BoolReceiverDelegateProtocol {
public:
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override {}
    // This and the next two callbacks raise the same count, so a count of 0 means that none of the
    // three ways a bool receiver reports a value was taken.
    void boolReceiverValueReceived(BoolNodeReceiver*, bool) override { ++calls; }
    void boolReceiverToggleReceived(BoolNodeReceiver*) override { ++calls; }
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) override { ++calls; }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    std::atomic<int> calls{0};
};
}  // namespace

TEST(OSCToSlider, BlobsReachNodesAsBytesAndNeverMoveNumberReceivers) {
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    auto manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "blobs");
    ASSERT_TRUE(input);
    auto slider = std::make_shared<SliderDelegate>();
    // Starts away from the 0.75 that the last packet brings, so the wait further down can't be met
    // before that packet is handled.
    slider->slider->setDoubleValue(0.5, false);
    auto sliderReceiver = FloatNodeReceiver::createWithSrc("/OSC/blob/slider", true);
    sliderReceiver->setDelegate(slider);
    auto toggle = std::make_shared<ToggleDelegate>();
    auto toggleReceiver = BoolNodeReceiver::createWithSrc("/OSC/blob/toggle", true);
    toggleReceiver->setDelegate(toggle);
    auto recorder = std::make_shared<devtest::Recorder>();
    // The recorder sits on the node itself instead of behind a receiver, so it gets the whole
    // message with both of its values.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/blob/bytes", true)->addDelegate(recorder);

    // Another program's packets, made with Python's struct: blobs alone to the number receivers,
    // a blob and a float to the recorder, then a float the slider takes.
    const std::string script =
        "import socket,struct,sys\n"
        "def s(t): t=t.encode(); return t+b'\\0'*(4-len(t)%4)\n"
        "def blob(b): return struct.pack('>i',len(b))+b+b'\\0'*((4-len(b)%4)%4)\n"
        "u=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); a=('127.0.0.1',int(sys.argv[1]))\n"
        "u.sendto(s('/blob/slider')+s(',b')+blob(b'\\x00\\x00\\x80\\x3f'),a)\n"
        "u.sendto(s('/blob/toggle')+s(',b')+blob(b'\\x01'),a)\n"
        "u.sendto(s('/blob/bytes')+s(',bf')+blob(bytes([0,1,2,255,128]))+struct.pack('>f',0.25),a)\n"
        "u.sendto(s('/blob/slider')+s(',f')+struct.pack('>f',0.75),a)\n";
    // The process id keeps test processes that run side by side from overwriting each other's
    // script. The stream on the next line is a temporary that closes at the end of its statement,
    // so the script is fully written before python3 opens it.
    const std::string path = ::testing::TempDir() + "/blobsend-" + std::to_string(getpid()) + ".py";
    { std::ofstream(path) << script; }
    const std::string cmd = "python3 " + path + " " + std::to_string(input->port());
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The float is sent last, so waiting for its 0.75 gives the three packets before it their turn
    // before the recorder and the counts are read.
    ASSERT_TRUE(devtest::waitFor([&] { return slider->slider->doubleValue() == 0.75; }))
        << slider->slider->doubleValue();
    ASSERT_EQ(recorder->count(), 1u);
    const auto msg = recorder->last();
    ASSERT_EQ(msg->valueCount(), 2);
    // Five blob bytes travel with three NULs of padding, since (4 - 5 % 4) % 4 is 3. The value
    // must hold the five bytes alone, and the float after it reads as 0.25 only if the padding was
    // skipped.
    EXPECT_EQ(msg->valueAtIndex(0)->blobValue(), (std::vector<uint8_t>{0, 1, 2, 255, 128}));
    EXPECT_FLOAT_EQ(msg->valueAtIndex(1)->floatValue(), 0.25f);
    EXPECT_EQ(toggle->calls.load(), 0) << "a blob is no boolean";
    // Two packets went to the slider's address and only the float may count. The final 0.75 alone
    // wouldn't show a blob that had moved the slider for a moment, but the count would then be 2.
    EXPECT_EQ(slider->values.load(), 1) << "a blob is no number";

    // Our output writes blobs oscdump reads.
    devtest::OscDump dump(::testing::TempDir() + "/oscdump-blob-" + std::to_string(getpid()) + ".txt");
    const uint16_t port = dump.port();
    ASSERT_TRUE(dump.started());
    auto out = manager->createNewOutputToAddress("127.0.0.1", port, "dump");
    ASSERT_TRUE(out);
    auto echo = OSCMessage::createWithAddress("/echo");
    // Sends on the blob as it was received, so the check below covers decoding and encoding
    // together.
    echo->addValue(*msg->valueAtIndex(0));
    const bool seen = dump.sendUntilPrinted([&] { out->sendThisMessage(echo); }, "/echo");
    dump.stop();
    ASSERT_TRUE(seen) << dump.contents();
    // oscdump prints the blob's length first and then its bytes in hex: 5 bytes, with 255 as 0xff
    // and 128 as 0x80.
    EXPECT_NE(dump.contents().find("/echo b [5b 00 0x1 0x2 0xff 0x80]"), std::string::npos) << dump.contents();

    sliderReceiver->prepareToBeDeleted();
    toggleReceiver->prepareToBeDeleted();
    manager->prepareToBeDeleted();
}

TEST(OSCToSlider, AFloodOfNaNsToBoundControlsGrowsTheLogALittle) {
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    auto manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "nan");
    ASSERT_TRUE(input);
    auto slider = std::make_shared<SliderDelegate>();
    slider->slider->setDoubleValue(0.5, false);
    auto fader = FloatNodeReceiver::createWithSrc("/OSC/nan/fader", true);
    fader->setDelegate(slider);
    auto toggle = std::make_shared<ToggleDelegate>();
    auto follower = BoolNodeReceiver::createWithSrc("/OSC/nan/toggle", true);
    follower->setToggleOnInputFlag(false);
    follower->setDelegate(toggle);
    {
        // One NaN from liblo's oscsend: said, with its sender.
        logging::Capture log;
        ASSERT_EQ(devtest::oscsend(input->port(), "/nan/fader", "f", "nan"), 0);
        ASSERT_TRUE(devtest::waitFor([&] { return log.contains("not finite"); }, 10000));
        // The logged address is the node's, with "/OSC" in front. The text stops after the colon
        // because the sender's port differs from run to run.
        EXPECT_TRUE(log.contains("(/OSC/nan/fader from 127.0.0.1:")) << log.lines().back();
    }
    // Encodes the message to packet bytes once, so the rig can repeat them at a high rate without
    // starting a process for each.
    const auto nan = [](const std::string& address) {
        auto m = OSCMessage::createWithAddress(address);
        m->addFloat(std::numeric_limits<float>::quiet_NaN());
        return oscpacket::encodeMessage(*m);
    };
    logflood::Rig rig(input);
    ASSERT_TRUE(rig.redirected());
    // 10 s of 10 000 NaNs a second, to both.
    ASSERT_TRUE(rig.send({nan("/nan/fader"), nan("/nan/toggle")}, 100000));
    // Read before the marker line is logged, so that line isn't part of the measured growth.
    const size_t grown = rig.grownBytes();
    KXLog("a line after the flood");
    // 64 << 10 is 65536 bytes, less than one byte for each of the 100000 NaNs, so logging a line
    // for each would go far past the limit.
    EXPECT_LE(grown, size_t(64) << 10);
    // Shows that the log still takes lines after the flood; without this, a log that had stopped
    // writing would pass the size check too.
    EXPECT_TRUE(rig.fileHas("a line after the flood"));
    EXPECT_TRUE(rig.fileHas("more like it left out")) << "the count is said";
    // Still the value set at the start: no NaN has reached the slider.
    EXPECT_DOUBLE_EQ(slider->slider->doubleValue(), 0.5);
    std::printf("log grew %zu bytes for 100000 NaNs\n", grown);
    fader->prepareToBeDeleted();
    follower->prepareToBeDeleted();
    manager->prepareToBeDeleted();
}
