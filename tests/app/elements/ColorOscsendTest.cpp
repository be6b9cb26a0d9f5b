// The RGB colour element's swatch bound to a colour node fed through a real OSC input on
// 127.0.0.1: four floats from liblo's oscsend and a packet of one 'r' colour argument (which
// liblo's tools cannot send; the bytes are written out here) set the swatch, the sliders and
// the host's colour, and a colour wheel listening to the same node; NaN components are
// dropped with a log line. The swatch's OSC colour sender sends each colour as one 'r'
// argument (read as bytes: liblo's oscdump refuses the type), a received one and one the
// host sets alike.

#include <gtest/gtest.h>

#include <cmath>

#include "app/elements/color/ColorElementRGB.h"
#include "app/elements/color/ColorWheel.h"
#include "platform/foundation/Log.h"
#include "platform/net/OSCPacket.h"
#include "platform/net/Sockets.h"
#include "tests/app/devices/LogFloodRig.h"
#include "tests/app/devices/OscLoopTest.h"
#include "tests/support/UniquePath.h"

namespace {
class Safe : public Object, public ColorElementDelegate {
public:
    void colorElementUsed(ElementBox*) override { ++used; }
    std::atomic<int> used{0};
};

// An OSC message of one colour argument, as 32-bit RGBA.
std::vector<uint8_t> rgbaPacket(const std::string& address, uint32_t rgba) {
    std::vector<uint8_t> bytes(address.begin(), address.end());
    do bytes.push_back(0);
    while (bytes.size() % 4);
    for (char c : std::string(",r\0\0", 4)) bytes.push_back(uint8_t(c));
    for (int shift : {24, 16, 8, 0}) bytes.push_back(uint8_t(rgba >> shift));
    return bytes;
}

class ColorOscsendTest : public devtest::OscLoopTest {};

TEST_F(ColorOscsendTest, ColoursFromOSCMoveTheElementAndItsSenderSendsThem) {
    // An address of its own: run again, the node would hand the first run's last colour (NaN) to
    // the receivers as they bind, and the line about it would hold back this run's.
    const std::string tint = testenv::uniquePath("/tint");
    Ref<ColorElementRGB> e = ColorElementRGB::make();
    auto delegate = std::make_shared<Safe>();
    e->setDelegate(delegate);
    Ref<ColorUI> swatch = e->colorUI();
    Ref<KXNodeReceiver> r = swatch->createNewReceiver();
    r->setSrcString("/OSC" + tint);
    r->setEnabled(true);
    ASSERT_EQ(r->srcString(), "/OSC" + tint);
    Ref<ColorWheel> wheel = ColorWheel::make();
    Ref<KXNodeReceiver> wheelReceiver = wheel->createNewReceiver();
    wheelReceiver->setSrcString("/OSC" + tint);
    wheelReceiver->setEnabled(true);
    // Whether the wheel holds that hue, saturation, value and alpha.
    auto wheelAt = [&](const ColorWheel::HSVA& want) {
        return waitLong([&] {
            const ColorWheel::HSVA got = wheel->rawHSVColors();
            for (size_t i = 0; i < 4; ++i)
                if (std::abs(got[i] - want[i]) > 1e-6) return false;
            return true;
        });
    };
    std::optional<net::UDPSocket> raw = net::UDPSocket::bind(net::kLoopback, 0);
    ASSERT_TRUE(raw);
    Ref<J5OSCOutPort> rawOut = managers.osc->createNewOutputToAddress("127.0.0.1", raw->localPort(), "raw");
    ASSERT_TRUE(rawOut);
    long rawIndex = -1;
    const auto ports = SenderOutputs::shared()->oscOutputs();
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].get() == rawOut.get()) rawIndex = long(i);
    ASSERT_GE(rawIndex, 0);
    Ref<DataSender> ds = swatch->createNewSender();
    ds->useOSC();
    ds->switchToOutPortAtIndex(rawIndex);
    ds->oscSender()->setSenderType(16);
    ds->oscSender()->setMsgAddress("/tint/out");
    // Whether the colour went out, among the datagrams that come within the wait.
    auto sent = [&](uint32_t colour) {
        const std::vector<uint8_t> want = rgbaPacket("/tint/out", colour);
        return waitLong([&] {
            uint8_t buffer[512];
            const long n = raw->receive(buffer, sizeof buffer, nullptr, 100);
            return n == long(want.size()) && std::equal(want.begin(), want.end(), buffer);
        });
    };
    auto rgba = [&] { return e->getColorComponents(); };

    oscsend(tint + " ffff 0 0.5 1 1");
    ASSERT_TRUE(waitLong([&] { return std::abs(rgba()[1] - 0.5) < 1e-6; })) << rgba()[1];
    EXPECT_NEAR(e->sliderC()->doubleValue(), 1.0, 1e-6) << "the sliders followed";
    EXPECT_NEAR(swatch->rawRGBColor()[2], 1.0, 1e-6);
    EXPECT_TRUE(sent(0x0080FFFF));
    EXPECT_TRUE(wheelAt({7.0 / 12, 1, 1, 1})) << wheel->rawHSVColors()[0];

    ASSERT_TRUE(devtest::sendUDP(input->port(), rgbaPacket(tint, 0xFF000080)));
    ASSERT_TRUE(waitLong([&] { return std::abs(rgba()[0] - 1) < 1e-6 && std::abs(rgba()[3] - 128 / 255.0) < 1e-6; }))
        << rgba()[0] << " " << rgba()[3];
    EXPECT_TRUE(sent(0xFF000080));
    EXPECT_TRUE(wheelAt({0, 1, 1, 128 / 255.0})) << wheel->rawHSVColors()[0];

    {
        logging::Capture log;
        oscsend(tint + " ffff nan 0 0 1");
        EXPECT_TRUE(waitLong([&] { return log.count("not finite") == 2; })) << "by the swatch and the wheel";
        EXPECT_NEAR(rgba()[0], 1.0, 1e-6) << "a colour with NaN is dropped";
        EXPECT_NEAR(wheel->rawHSVColors()[3], 128 / 255.0, 1e-6) << "by the wheel too";
    }
    {
        // 10 s of 10 000 such colours a second grow the log a little.
        Ref<OSCMessage> m = OSCMessage::createWithAddress(tint);
        for (float v : {std::nanf(""), 0.0f, 0.0f, 1.0f}) m->addFloat(v);
        const std::vector<uint8_t> nan = oscpacket::encodeMessage(*m);
        logflood::Rig rig(input);
        ASSERT_TRUE(rig.redirected());
        ASSERT_TRUE(rig.send({nan}, 100000));
        const size_t grown = rig.grownBytes();
        KXLog("a line after the flood");
        EXPECT_LE(grown, size_t(64) << 10);
        EXPECT_TRUE(rig.fileHas("a line after the flood"));
        EXPECT_NEAR(rgba()[0], 1.0, 1e-6);
    }

    // A colour the host sets goes out too.
    e->setRawRGBColor(0, 1, 0, 1);
    EXPECT_TRUE(sent(0x00FF00FF));
    e->prepareToBeDeleted();
    wheel->prepareToBeDeleted();
}
}  // namespace
