// From the wire to the picture: liblo's oscsend sends to the OSC input on 127.0.0.1, a receiver
// on a layer's opacity slider takes the value, and "Main Output" shows the layer at that opacity.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "../render/RenderTestSupport.h"
#include "DevicesTestSupport.h"
#include "app/devices/J5OSCManager.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "tests/support/UniquePath.h"

extern char** environ;

using namespace rendertest;

namespace {
constexpr RGBA kBlue{0, 0, 255, 255}, kHalfBlue{0, 0, 128, 255}, kBlack{0, 0, 0, 255};

int oscsend(uint16_t port, const std::string& address, const std::string& value) {
    return devtest::oscsend(port, address, "f", value);
}

class OscsendOpacityTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        if (HasFatalFailure()) return;
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        o.oscQueryInPortBase = devtest::freeUDPPort();
        osc = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
        for (int i = 0; i < 20 && !input; ++i) input = osc->createNewInputForPort(devtest::freeUDPPort(), "e2e");
        ASSERT_TRUE(input);
    }
    void TearDown() override {
        if (osc) osc->prepareToBeDeleted();
        CanvasTest::TearDown();
    }
    Ref<J5OSCManager> osc;
    Ref<J5OSCInPort> input;
};
}  // namespace

TEST_F(OscsendOpacityTest, OscsendMovesTheOpacityReceiverAndMainOutputFollows) {
    Ref<Layer> layer = colorLayer("Sent", {64, 48}, kBlue);
    c->insertLayers({layer}, 0, nullptr);
    const Ref<CompositeeController>& cc = layer->compController();
    Ref<KXNodeReceiver> receiver = cc->alphaSlider()->createNewReceiver();
    ASSERT_TRUE(receiver);
    // An address of its own: a node that held a value already would hand it over as the receiver
    // binds.
    const std::string path = testenv::uniquePath("/e2e/layer/opacity");
    receiver->setSrcString("/OSC" + path);
    receiver->setEnabled(true);
    ASSERT_TRUE(near(renderMainOutput().at(32, 24), kBlue)) << renderMainOutput().at(32, 24);

    struct Case {
        const char* sent;
        double opacity;
        RGBA centre;
    };
    const Case cases[] = {{"0.5", 0.5, kHalfBlue}, {"0", 0, kBlack}, {"1", 1, kBlue}, {"0.5", 0.5, kHalfBlue}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.sent);
        ASSERT_EQ(oscsend(input->port(), path, test.sent), 0);
        // The value arrives on the input's thread; the frames rendered after it show it.
        ASSERT_TRUE(devtest::waitFor([&] { return cc->compositee()->opacity() == test.opacity; }, 10000))
            << cc->compositee()->opacity();
        EXPECT_DOUBLE_EQ(cc->alphaSlider()->doubleValue(), test.opacity);
        for (int frame = 0; frame < 2; ++frame) {
            const Picture out = renderMainOutput();
            EXPECT_TRUE(near(out.at(32, 24), test.centre, 4)) << frame << ": " << out.at(32, 24);
            EXPECT_TRUE(near(out.at(4, 4), test.centre, 4)) << frame << ": " << out.at(4, 4);
        }
    }
}
