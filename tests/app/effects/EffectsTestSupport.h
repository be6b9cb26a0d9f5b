#pragma once
// Effects for tests: a still-colour effect of the test's own, frames of still-colour buffers,
// and the canvas fixture of the render tests.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/effects/core/VidFXChain.h"
#include "app/effects/core/VidFXObject.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/elements/clocks/ClockElements.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/render/RenderTestSupport.h"

namespace fxtest {
using namespace rendertest;

inline Ref<KXBuffer> solidBuffer(gfx::Size size, RGBA color) {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    Ref<KXBuffer> buffer = pool->allocBGRTexSized(size);
    if (!buffer) return nullptr;
    std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c) pixels[i + size_t(c)] = color[c < 3 ? 2 - c : 3];  // BGRA
    EXPECT_TRUE(KXBufferPool::pushProperlySizedRAM(pixels.data(), buffer));
    KXBufferPool::timestampThisBuffer(buffer);
    return buffer;
}

inline Ref<KXFrame> frameOf(const Ref<KXBuffer>& img) {
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(img);
    return frame;
}

// Replaces the image with a still colour of its size, through the common render-and-mix step.
class TintEffect : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<TintEffect> make(RGBA color) { return makeEffect<TintEffect>(color); }
    std::atomic<int> renders{0};
    std::function<void()> duringRender;  // runs inside the render step
    VidFXOutputChoice lastChoice;

protected:
    explicit TintEffect(RGBA color) : color_(color) {}
    void processFrame(KXFrame& frame, double a) override {
        renderAndMix(frame, a, [this](KXFrame& f, const VidFXOutputChoice& choice) {
            ++renders;
            lastChoice = choice;
            if (duringRender) duringRender();
            f.setImg(solidBuffer(f.img() ? f.img()->srcRect().size : size(), color_));
        });
    }

private:
    RGBA color_;
};

// An enabled receiver of the slider on the OSC path; send() dispatches a value to the path.
inline void bindOSC(const Ref<SliderUIObject>& slider, const std::string& path) {
    auto receiver = std::dynamic_pointer_cast<FloatNodeReceiver>(slider->createNewReceiver());
    ASSERT_TRUE(receiver);
    receiver->setSrcString(path);
    receiver->setEnabled(true);
}

// Stands in for the clock plug-ins' list while it lives: "-" and the named clocks.
struct ClockListStandIn {
    explicit ClockListStandIn(std::vector<std::string> clocks) {
        ClockElement::clockMenu.install([clocks] {
            auto menu = KXMenuRep::initWithTitle(std::string("Clocks"));
            menu->addItem(KXMenuItemRep::initWithTitle(std::string("-")));
            for (const std::string& clock : clocks) menu->addItem(KXMenuItemRep::initWithTitle(clock));
            return menu;
        });
    }
    ~ClockListStandIn() { ClockElement::clockMenu.reset(); }
    ClockListStandIn(const ClockListStandIn&) = delete;
    ClockListStandIn& operator=(const ClockListStandIn&) = delete;
};

// A folder node of the main address space holding the number node "level"; the folder leaves
// the address space with the struct.
struct LevelTree {
    explicit LevelTree(const std::string& folder) : address("/" + folder) {
        const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
        space->findNodeForAddress(address, true)->setNodeType(kOSCNodeTypeUntyped);
        level = space->findNodeForAddress(address + "/level", true);
        level->setNodeType(kOSCNodeTypeNumber);
    }
    ~LevelTree() {
        Ref<OSCNode> tree = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
        if (tree && tree->parentNode()) tree->parentNode()->removeLocalNode(tree);
    }
    LevelTree(const LevelTree&) = delete;
    LevelTree& operator=(const LevelTree&) = delete;
    void send(float v) const {
        auto msg = OSCMessage::createWithAddress(address + "/level");
        msg->addValue(OSCValue::createWithFloat(v));
        level->dispatchMessage(msg);
    }
    const std::string address;
    Ref<OSCNode> level;
};

// A stereo input device of that name on the backend.
inline uint32_t addStereoInput(NullAudioBackend& backend, const std::string& name) {
    AudioDeviceInfo in;
    in.name = name;
    in.inputChannels = 2;
    return backend.addDevice(in);
}

inline void sendOSC(const std::string& path, double v) {
    auto msg = OSCMessage::createWithAddress(path);
    msg->addValue(OSCValue::createWithDouble(v));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

// Runs change on another thread, as an input or loader thread would, and checks that the panel
// is rebuilt on the main thread: no control is made off it, the old keys stay until the main
// queue runs, then the panel has the new ones.
inline void expectPanelRebuiltOnMainThread(const Ref<UIBuilder>& panel, const std::function<void()>& change,
                                           const std::vector<std::string>& after) {
    const std::vector<std::string> before = panel->keys();
    const uint64_t offMain = UIBuilder::controlsMadeOffMainThread();
    std::thread(change).join();
    EXPECT_EQ(UIBuilder::controlsMadeOffMainThread(), offMain) << "controls made off the main thread";
    EXPECT_EQ(panel->keys(), before) << "the old controls stay until the main thread has built the new ones";
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return !panel->rebuildPending(); }, 30));
    EXPECT_EQ(panel->keys(), after);
    EXPECT_EQ(UIBuilder::controlsMadeOffMainThread(), offMain);
}

inline void setWetDry(const Ref<VidFXObject>& effect, double v) { effect->wetDrySlider()->setDoubleValue(v, true); }
}  // namespace fxtest
