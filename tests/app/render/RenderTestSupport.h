/*
 * Lets a render test build a scene, render it and compare pixels. A test on CanvasTest gets the
 * shared canvas at 64 by 48, makes layers with colorLayer(), tickingLayer() or group(), inserts
 * them, and calls renderMainOutput() for a Picture whose pixels near() can compare. Reading back
 * needs a GL context made from the canvas's shared one, so canvas() has to have run before
 * readBuffer() is given a buffer. FrameCounter covers the other route, where frames are pushed to
 * a receiver, possibly from another thread, and keeps its counts under a mutex.
 */
#pragma once
// The canvas singleton for tests (timer-driven, made once per process), layers with still
// sources, and read-back of buffers as RGBA bytes in a context of the test's own.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/ColorFrameSource.h"
#include "app/render/layers/Layer.h"
#include "app/render/taps/KXTapReceive.h"
#include "platform/bufferpool/BufferReadback.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/ContextLock.h"
#include "tests/app/render/TickingSource.h"

namespace rendertest {

// Four bytes in the order r, g, b, a with nothing between them, because readBuffer() lets
// glGetTexImage write straight into a vector of these. Another member or another order would
// garble the read-back.
struct RGBA {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    uint8_t operator[](int i) const { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    ColorFrameSource::RGBA array() const { return {r, g, b, a}; }
    bool operator==(const RGBA&) const = default;
};

// The channels are cast to int because a uint8_t streams as a character: 65 would print as A.
inline std::ostream& operator<<(std::ostream& os, const RGBA& p) {
    return os << "(" << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << "," << int(p[3]) << ")";
}

// Compares channel by channel, alpha included, and the tolerance itself still passes: with 3, 100
// is near 103 but not 104.
inline bool near(const RGBA& a, const RGBA& b, int tolerance = 3) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
    return true;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<RGBA> pixels;  // rows from the bottom
    // Row by row from the bottom without a range check: in a picture 64 wide, at(2, 1) is index
    // 66.
    RGBA at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Ref<Canvas> canvas() {
    // Runs once. The setting is written before initialize() so the canvas comes up timer-driven. A
    // null result is remembered as well, and SetUp() then fails each test.
    static Canvas* made = [] {
        UserDefaults::standard().setObject("displayDrivenRenderer", false);
        Canvas::initialize();
        return Canvas::mainCanvas().get();
    }();
    return made ? made->selfRef<Canvas>() : nullptr;
}

// The buffer's source rectangle as RGBA bytes.
inline Picture readBuffer(const Ref<KXBuffer>& buffer) {
    Picture picture;
    // No buffer gives a 0 by 0 picture without pixels, so check the size before calling at().
    if (!buffer) return picture;
    static Ref<gl::Context> context = gl::Context::create(Canvas::sharedContext());
    gl::ContextLock lock(context);
    EXPECT_TRUE(lock.bound());
    const gfx::Size size = buffer->size();
    const int w = int(size.width), h = int(size.height);
    // Sized for the whole texture, since glGetTexImage cannot fetch a part; the source rectangle
    // is cut out below.
    std::vector<RGBA> all(size_t(w) * size_t(h));
    glFinish();
    glBindTexture(buffer->target(), buffer->name());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(buffer->target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    glBindTexture(buffer->target(), 0);
    const gfx::Rect src = buffer->srcRect();
    picture.width = int(src.size.width);
    picture.height = int(src.size.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(all[size_t(y + int(src.origin.y)) * size_t(w) + size_t(x + int(src.origin.x))]);
    return picture;
}

// A named top-level or sub-layer of the given size playing a source.
inline Ref<Layer> sourceLayer(const std::string& name, gfx::Size size, const Ref<LayerFrameSource>& source) {
    Ref<Layer> layer = Layer::create();
    layer->srcController()->setFilePlayer(source);
    layer->setLayerSize(size);
    // An EXPECT, because the fatal ASSERT macros return without a value and cannot stand in a
    // function that returns a layer.
    EXPECT_TRUE(layer->setLayerName(name));
    return layer;
}

// ... a still colour, or the colour with frames that keep coming.
inline Ref<Layer> colorLayer(const std::string& name, gfx::Size size, RGBA color) {
    return sourceLayer(name, size, ColorFrameSource::make(size, color.array()));
}
inline Ref<Layer> tickingLayer(const std::string& name, gfx::Size size, RGBA color) {
    return sourceLayer(name, size, TickingSource::make(size, color.array()));
}

inline Ref<Layer> group(const std::string& name, gfx::Size size) {
    Ref<Layer> layer = Layer::create();
    layer->setGroupFlag(true);
    layer->setLayerSize(size);
    EXPECT_TRUE(layer->setLayerName(name));
    return layer;
}

// A fixture on the canvas, emptied and reset after each test.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = canvas();
        ASSERT_TRUE(c);
        ASSERT_TRUE(Canvas::bufferPool()) << "no GL (Mesa surfaceless EGL required)";
        c->setCanvasSize({64, 48});
    }
    void TearDown() override {
        c->loadDisplayArray({});
        // Paused before the layers and effects go, so the canvas's own thread does not render a
        // scene that is being taken apart.
        c->canvasRenderThread()->pause();
        c->deleteAllLayers();
        c->fxController()->removeAllEffects();
        c->setMasterOpacity(1.0);
        Canvas::setSkipCanvasRenderFlag(false);
        Canvas::setApplyFXToDuplicateFrames(false);
    }
    Picture renderMainOutput() {
        // Renders on the calling thread, so the result is there at once and the canvas's own
        // thread can stay paused.
        c->renderCallback();
        return readBuffer(c->sTap()->allocAndSafelyGetBuffer());
    }
    Ref<Canvas> c;
};

// Counts frames pushed to an every-frame receiver and lets the test wait for a number of them.
class FrameCounter : public Object, public TapReceiveDelegateProtocol, public TapReceiveEveryFrameDelegateProtocol {
public:
    static Ref<FrameCounter> make() { return makeObject<FrameCounter>(); }
    void tapReceiveChanged(KXTapReceive&) override {
        std::lock_guard lock(m);
        ++changes;
    }
    void tapReceivedNewFrame(KXTapReceive& r) override {
        std::lock_guard lock(m);
        ++frames;
        Ref<KXBuffer> buffer = r.allocAndSafelyGetBuffer();
        // Compared before last is replaced; the other way round the buffer would be compared with
        // itself.
        if (!readback::samePicture(last, buffer)) ++pictures;
        last = buffer;
        cv.notify_all();
    }
    // Counts from the creation of the counter, not from this call: after three frames
    // waitForFrames(3) returns at once, and two more need frameCount() + 2. False means the time
    // ran out.
    bool waitForFrames(int n, double seconds = 5) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return frames >= n; });
    }
    int frameCount() {
        std::lock_guard lock(m);
        return frames;
    }
    // Frames whose picture differs from the one before.
    int pictureCount() {
        std::lock_guard lock(m);
        return pictures;
    }
    int changeCount() {
        std::lock_guard lock(m);
        return changes;
    }
    // Guards the counters and last; use the count methods while frames can still arrive.
    std::mutex m;
    std::condition_variable cv;
    int frames = 0, pictures = 0, changes = 0;
    Ref<KXBuffer> last;
};

}  // namespace rendertest
