// The curve editor in a window of its own on the X server: drawn on the shared draw thread, its frame
// shows the inspected curve's nodes where the curve has them; a synthetic drag moves a node, the curve's value
// follows, and the next frame shows the node at its new place.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/uiviews/curves/KXWaveformGLView.h"
#include "app/uiviews/curves/KXWaveformInspector.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

using gfx::Point;

namespace {
// Checks the curve editor from end to end: mouse events go in through a real window, and the
// curve's values and the drawn pixels are read back. The fixture builds the window, waits until it
// is exposed and then for a first frame, because pixels are read from the last frame drawn.
// Drawing runs on another thread, so a test that changes the curve must ask for a new frame before
// it reads colours again. The editor's points are backing pixels with y up; they are flipped to
// index the image and scaled down to send events.
struct RGB {
    int r, g, b;
};
// Each channel may differ by up to 12, so a red of 232 still matches the 244 of kNode and a red of
// 231 does not.
bool near(RGB got, RGB want) {
    return std::abs(got.r - want.r) <= 12 && std::abs(got.g - want.g) <= 12 && std::abs(got.b - want.b) <= 12;
}
std::ostream& operator<<(std::ostream& os, RGB c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }
// The inspected curve's nodes: "handleFill".
const RGB kNode{244, 180, 44};

// A window that shows one curve of the default shape in the editor.
struct EditorWindow {
    Ref<ui::Window> win;
    Ref<KXWaveformGLView> view;
    Ref<KXWaveform> wave;
    EditorWindow() {
        const gfx::Rect content(0, 0, 320, 200);
        win = ui::Window::initWithContentRect(content, ui::kTitledWindowMask | ui::kClosableWindowMask);
        win->setTitle("Curve Editor");
        view = KXWaveformGLView::initWithFrame(content);
        win->setContentView(view);
        wave = KXWaveform::make();
        wave->resetToDefaultForType(0);
        view->setWaveforms({wave});
        KXWaveformInspector::instance()->inspectThisObject(wave);
    }
    const Ref<ui::Window>& window() const { return win; }
    const Ref<KXWaveformGLView>& editor() const { return view; }
    const Ref<KXWaveform>& curve() const { return wave; }
    // The inspector is a shared instance that outlives this window, so it lets go of the curve
    // first. The curve itself goes last, after the view that shows it.
    void prepareToBeDeleted() {
        KXWaveformInspector::instance()->uninspectAll();
        view->prepareToBeDeleted();
        win->close();
        wave->prepareToBeDeleted();
    }
};

class CurveEditorXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns before w is set, and TearDown still runs afterwards, which is why it
        // tests w.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        w = std::make_shared<EditorWindow>();
        w->editor()->setMaxDrawFPS(1000);
        w->window()->orderFront();
        ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return w->window()->isExposed(); }, 10));
        ASSERT_TRUE(drawFrame()) << "the editor draws on the shared draw thread";
    }
    void TearDown() override {
        if (w) w->prepareToBeDeleted();
        w.reset();
    }
    // Returns true once the count of presented frames has grown. Each round asks for a draw, then
    // queues a marker on the draw thread and runs the main queue until the marker has run; the
    // limit of 2000 rounds keeps a view that never presents from hanging the test.
    bool drawFrame() {
        const uint64_t before = w->editor()->framesPresented();
        for (int i = 0; i < 2000 && w->editor()->framesPresented() == before; ++i) {
            // The flag is shared with the queued block, which may still run after a timeout has
            // made this function return.
            auto done = std::make_shared<std::atomic<bool>>(false);
            ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
            Ref<KXThreadLoop> thread = ThreadedCallbackSpriteGLView::drawThread();
            if (!thread || !thread->perform([done] { done->store(true); })) return false;
            if (!dispatch::runMainQueueUntil([&] { return done->load(); }, 10)) return false;
        }
        return w->editor()->framesPresented() > before;
    }
    // A pixel of the last frame at a backing point of the editor (y up).
    RGB pixel(Point p) {
        Ref<ui::Image> frame = w->editor()->lastFrame();
        if (!frame) return {-1, -1, -1};
        // Image rows run from the top, so with a height of 200 the point y = 0 reads row 199. A
        // missing frame or a point outside it gives -1 in each channel, which cannot match kNode.
        int x = int(p.x), y = frame->height() - 1 - int(p.y);
        if (x < 0 || y < 0 || x >= frame->width() || y >= frame->height()) return {-1, -1, -1};
        const uint8_t* px = frame->pixels().data() + (size_t(y) * frame->width() + size_t(x)) * 4;
        return {px[0], px[1], px[2]};
    }
    Point inWindow(Point backing) {
        const double m = w->editor()->localToBackingBoundsMultiplier();
        return w->editor()->convertPointToView({backing.x / m, backing.y / m}, nullptr);
    }
    void send(ui::EventType type, Point at) { w->window()->sendEvent(ui::Event::mouseEvent(type, at, 0)); }

    std::shared_ptr<EditorWindow> w;
};
}  // namespace

TEST_F(CurveEditorXvfbTest, DraggingANodeMovesItAndTheCurve) {
    const Point from = w->editor()->pointForNode(0.5, 0.75), to = w->editor()->pointForNode(0.5, 0.25);
    EXPECT_TRUE(near(pixel(from), kNode)) << pixel(from);
    EXPECT_FALSE(near(pixel(to), kNode)) << pixel(to);
    EXPECT_NEAR(w->curve()->evaluateAtTime(0.5), 0.75, 1e-9);

    send(ui::EventType::LeftMouseDown, inWindow(from));
    send(ui::EventType::LeftMouseDragged, inWindow({from.x, (from.y + to.y) / 2}));
    send(ui::EventType::LeftMouseDragged, inWindow(to));
    send(ui::EventType::LeftMouseUp, inWindow(to));

    // Mouse positions may be rounded to pixels, so the node may land up to a pixel and a half from
    // 0.25.
    const double h = w->editor()->plotRect().height();
    EXPECT_NEAR(w->curve()->nodes()[1]->y(), 0.25, 1.5 / h);
    EXPECT_NEAR(w->curve()->evaluateAtTime(0.5), 0.25, 1.5 / h);
    ASSERT_TRUE(drawFrame());
    EXPECT_TRUE(near(pixel(to), kNode)) << pixel(to);
    EXPECT_FALSE(near(pixel(from), kNode)) << pixel(from);
}
