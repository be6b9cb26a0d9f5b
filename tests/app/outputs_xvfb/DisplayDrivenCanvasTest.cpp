// Under an X server: the driving display's link renders the canvas on its own thread, and
// objects handed to that thread's delete array are released there after the frame.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/ColorFrameSource.h"
#include "app/render/taps/KXTapReceive.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/Screens.h"

namespace {

// Records the thread its destructor runs on. The pointer is not owned, so the atomic must outlive
// the object.
class Released : public Object {
public:
    explicit Released(std::atomic<std::thread::id>* where) : where_(where) {}
    ~Released() override { where_->store(std::this_thread::get_id()); }
    std::atomic<std::thread::id>* where_;
};

// Counts the tap's frames and notes the thread that delivers them. Frames arrive on the render
// thread while the test waits on its own, so the mutex guards both fields for the callback and the
// wait.
class Frames : public Object, public TapReceiveDelegateProtocol, public TapReceiveEveryFrameDelegateProtocol {
public:
    void tapReceiveChanged(KXTapReceive&) override {}
    void tapReceivedNewFrame(KXTapReceive&) override {
        std::lock_guard lock(m);
        ++count;
        thread = std::this_thread::get_id();
        cv.notify_all();
    }
    // Returns at once if n frames have already come, and false after ten seconds without them, so
    // a link that never starts fails the test instead of hanging it.
    bool waitFor(int n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    std::thread::id thread;
};

TEST(DisplayDrivenCanvasTest, TheDrivingDisplayRendersOnItsLinkThread) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    ASSERT_FALSE(gl::Screens::list().empty());
    // Set before Canvas::initialize(), and the assertion below confirms that the canvas took it
    // up.
    UserDefaults::standard().setObject("displayDrivenRenderer", true);
    Canvas::initialize();
    Ref<Canvas> canvas = Canvas::mainCanvas();
    ASSERT_TRUE(canvas && Canvas::bufferPool());
    ASSERT_TRUE(Canvas::displayDrivenRenderer());
    canvas->setCanvasSize({64, 48});

    Ref<Layer> layer = Layer::create();
    layer->srcController()->setFilePlayer(ColorFrameSource::make({64, 48}, {255, 0, 0, 255}));
    layer->setLayerSize({64, 48});
    ASSERT_TRUE(layer->setLayerName("Red"));
    std::atomic<std::thread::id> effectThread, releasedOn;
    // Called for each rendered frame on the thread that renders it, so both atomics are written
    // again every time. Without a delete array on that thread nothing is queued, and releasedOn
    // keeps its empty id.
    canvas->fxController()->addEffect([&](const Ref<KXFrame>& frame) {
        effectThread.store(std::this_thread::get_id());
        // A GL-holding object released after the frame, on the thread that used it.
        if (auto array = RenderThread::threadDeleteArray()) {
            array->lockAddObject(frame->img()->copy());
            array->lockAddObject(makeObject<Released>(&releasedOn));
        }
    });
    canvas->insertLayers({layer}, 0, nullptr);

    auto frames = makeObject<Frames>();
    auto receiver = KXTapReceive::initWithTapNamed(std::string("Main Output"));
    receiver->setDelegate(frames);
    // Asks for each frame, which brings the calls to tapReceivedNewFrame that waitFor counts.
    receiver->setWantsEveryFrame(true);

    auto display = CanvasDisplayPtr::create();
    display->setScreenNumber(0);
    // Marked as driving before it is loaded, so the canvas finds a display to render from in the
    // array it is given.
    display->setDrivesCanvasRender(true);
    canvas->loadDisplayArray({display});
    // Three frames, not one, because objects are released only after their frame: by the third,
    // the first frame's objects have had their turn.
    ASSERT_TRUE(frames->waitFor(3));
    EXPECT_NE(frames->thread, std::this_thread::get_id());
    EXPECT_EQ(effectThread.load(), frames->thread) << "rendered on the link thread";
    EXPECT_EQ(releasedOn.load(), frames->thread) << "released on the thread that used it";
    EXPECT_GT(canvas->nominalRenderingFPS(), 0);

    canvas->loadDisplayArray({});
    EXPECT_FALSE(display->displayLinkIsRunning());
    // Taken once the link is seen to be stopped. The 60 ms that follow would hold about three
    // refreshes at 60 Hz, so a link still running would show up in the count.
    const int after = frames->count;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(frames->count, after) << "no frames once the displays are unloaded";
    EXPECT_DOUBLE_EQ(canvas->nominalRenderingFPS(), 30) << "no driving display";
    receiver->prepareToBeDeleted();
    canvas->deleteAllLayers();
}

}  // namespace
