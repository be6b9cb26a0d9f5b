// Windows: frames in global unflipped coordinates, styles and levels as window-system
// flags, delegate calls for resizing, closing and full screen, screens.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/WindowWidget.h"

using namespace ui;
using gfx::Rect;

namespace {
// Counts each delegate call so that tests can compare totals before and after an action.
// allowClose is the answer given to a close request, and a test may change it between requests.
struct Recorder : WindowDelegate {
    bool allowClose = true;
    int shouldClose = 0, willClose = 0, moved = 0, resized = 0, enteredFull = 0, exitedFull = 0;
    bool windowShouldClose(Window*) override {
        // Counted before the answer is given, so a refused request shows up too.
        ++shouldClose;
        return allowClose;
    }
    void windowWillClose(Window*) override { ++willClose; }
    void windowDidMove(Window*) override { ++moved; }
    void windowDidResize(Window*) override { ++resized; }
    void windowDidEnterFullScreen(Window*) override { ++enteredFull; }
    void windowDidExitFullScreen(Window*) override { ++exitedFull; }
};
}  // namespace

class WindowTest : public ::testing::Test {
protected:
    // Runs before each test body: QGuiApplication has no primary screen to report until an
    // application object exists.
    void SetUp() override { app = Application::sharedApplication(); }
    Ref<Application> app;
};

TEST_F(WindowTest, FramesAreUnflippedInTheScreenUnion) {
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_FALSE(Screen::screens().empty());
    Ref<Screen> main = Screen::mainScreen();
    EXPECT_EQ(main->frame(), Rect(0, 0, screen.width(), screen.height()));
    EXPECT_FALSE(main->name().empty());

    Ref<Window> w = Window::initWithContentRect(Rect(100, 50, 320, 200), kTitledWindowMask);
    // 50 up from the bottom edge: the top edge is screen height - 250 from the top.
    EXPECT_EQ(w->widget()->geometry(), QRect(100, screen.height() - 250, 320, 200));
    EXPECT_EQ(w->frame(), Rect(100, 50, 320, 200));
    // Window points are offsets from the frame's bottom-left corner: 100 + 10 and 50 + 10.
    EXPECT_EQ(w->convertPointToScreen({10, 10}), gfx::Point(110, 60));
    EXPECT_EQ(w->convertPointFromScreen({110, 60}), gfx::Point(10, 10));
    // Growing the content keeps the top edge.
    w->setContentSize({320, 300});
    // The top edge sits at 50 + 200 = 250, so a height of 300 puts the bottom at 250 - 300 = -50.
    // A negative y is valid here.
    EXPECT_EQ(w->frame(), Rect(100, -50, 320, 300));
    EXPECT_EQ(w->widget()->geometry().top(), screen.height() - 250);

    struct Case {
        Rect r;
    };
    // The half-point y of 500.5 would not survive if either conversion rounded to whole pixels,
    // and the negative x lies left of the main screen.
    for (Case c : {Case{Rect(0, 0, 10, 10)}, Case{Rect(-30, 500.5, 64, 48)}, Case{Rect(1000, 20, 1, 1)}})
        EXPECT_EQ(Screen::fromWindowSystem(Screen::toWindowSystem(c.r)), c.r);

    // A view's point reaches the screen through its window.
    Ref<View> content = View::make();
    Ref<View> inner = View::initWithFrame(Rect(5, 6, 10, 10));
    content->addSubview(inner);
    w->setContentView(content);
    // The window's origin is now (100, -50), so x is 100 + 5 + 1 and y is -50 + 6 + 1.
    EXPECT_EQ(inner->convertPointToScreen({1, 1}), gfx::Point(106, -43));
}

TEST_F(WindowTest, StylesAndLevelsBecomeWindowFlags) {
    struct Case {
        unsigned style;
        int level;
        Qt::WindowFlags present, absent;
    };
    const Case cases[] = {
        {kTitledWindowMask | kClosableWindowMask, kNormalWindowLevel, Qt::WindowCloseButtonHint | Qt::WindowTitleHint,
         Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint},
        {kBorderlessWindowMask, kNormalWindowLevel, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint},
        {kTitledWindowMask, kFloatingWindowLevel, Qt::WindowStaysOnTopHint, Qt::WindowCloseButtonHint},
        {kBorderlessWindowMask, kScreenSaverWindowLevel, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, {}},
        {kTitledWindowMask | kUtilityWindowMask, kNormalWindowLevel, Qt::Tool, Qt::FramelessWindowHint},
    };
    for (const Case& c : cases) {
        Ref<Window> w = Window::initWithContentRect(Rect(0, 0, 50, 50), c.style);
        w->setLevel(c.level);
        Qt::WindowFlags f = w->widget()->windowFlags();
        // Compared with the whole mask, not just tested for nonzero: Qt::Tool is made of several
        // bits, one of which every window type has.
        EXPECT_EQ(f & c.present, c.present) << c.style << "/" << c.level;
        EXPECT_EQ(f & c.absent, Qt::WindowFlags()) << c.style << "/" << c.level;
    }
    // Changing flags of a shown window keeps it shown and in place.
    Ref<Window> shown = Window::initWithContentRect(Rect(30, 40, 50, 50), kTitledWindowMask);
    shown->orderFront();
    // QWidget::setWindowFlags hides the widget, so a level change made that way has to show the
    // window again at the same frame.
    shown->setLevel(kFloatingWindowLevel);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->frame(), Rect(30, 40, 50, 50));
    shown->close();
}

TEST_F(WindowTest, DelegateHearsResizeCloseAndFullScreen) {
    auto recorder = std::make_shared<Recorder>();
    Ref<Window> w = Window::initWithContentRect(Rect(10, 10, 200, 100), kTitledWindowMask | kClosableWindowMask);
    w->setDelegate(recorder);
    w->setContentView(View::make());
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return w->isExposed(); }, 5));

    // Showing the window may already have caused resize calls, so only the increase counts. One
    // setFrame may also report more than once.
    int resizedBefore = recorder->resized;
    w->setFrame(Rect(10, 10, 250, 120));
    EXPECT_GT(recorder->resized, resizedBefore);
    // The content view fills the window in the window's own coordinates, so its origin is (0, 0)
    // and not (10, 10).
    EXPECT_EQ(w->contentView()->frame(), Rect(0, 0, 250, 120));

    // The window system's close button asks the delegate.
    recorder->allowClose = false;
    w->widget()->close();
    EXPECT_EQ(recorder->shouldClose, 1);
    EXPECT_EQ(recorder->willClose, 0);
    EXPECT_TRUE(w->isVisible());
    // performClose takes the same route as the close button: it asks first, and a refusal leaves
    // the window open.
    w->performClose();
    EXPECT_EQ(recorder->shouldClose, 2);
    EXPECT_TRUE(w->isVisible());

    // Full screen on the chosen screen, and back to the old frame.
    w->enterFullScreen(Screen::mainScreen());
    EXPECT_TRUE(w->isFullScreen());
    EXPECT_EQ(recorder->enteredFull, 1);
    // The full-screen frame may arrive only after events are processed, hence the wait. The return
    // below is checked at once, so exitFullScreen must restore the frame before it returns.
    EXPECT_TRUE(app->runUntil([&] { return w->frame() == Screen::mainScreen()->frame(); }, 5));
    w->exitFullScreen();
    EXPECT_EQ(recorder->exitedFull, 1);
    EXPECT_EQ(w->frame(), Rect(10, 10, 250, 120));

    recorder->allowClose = true;
    w->widget()->close();
    EXPECT_EQ(recorder->willClose, 1);
    EXPECT_FALSE(w->isVisible());
    w->close();  // already closed: the delegate hears it once per close
    EXPECT_EQ(recorder->willClose, 2);

    // A delegate that went away is not called.
    recorder.reset();
    w->orderFront();
    // With no delegate left to ask, the close goes ahead.
    w->performClose();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WindowTest, ShowingKeepsFractionalFrames) {
    Ref<Window> w = Window::initWithContentRect(Rect(0, 0, 100, 100), kBorderlessWindowMask);
    Ref<View> content = View::make();
    Ref<View> v = View::initWithFrame(Rect(10.4, 20.6, 30.2, 40.5));
    content->addSubview(v);
    w->setContentView(content);
    w->orderFront();  // Qt delivers the widgets' pending moves and resizes now
    ASSERT_TRUE(app->runUntil([&] { return w->isExposed(); }, 5));
    // QWidget geometry holds whole pixels. If the events delivered on showing were copied back
    // into the view, x would turn from 10.4 into 10.
    EXPECT_EQ(v->frame(), Rect(10.4, 20.6, 30.2, 40.5));
    w->close();
}

TEST_F(WindowTest, WindowsAreListedWhileTheyLive) {
    // Other windows may already be listed, so the test compares with this count instead of zero.
    size_t before = app->windows().size();
    {
        Ref<Window> w = Window::initWithContentRect(Rect(0, 0, 10, 10), kTitledWindowMask);
        EXPECT_EQ(app->windows().size(), before + 1);
        // A content view outlives its window.
        Ref<View> content = View::make();
        w->setContentView(content);
        // Drops the test's only reference to the window. The application's list must not keep it
        // alive, and the surviving content view must lose its pointer to it, or the resize below
        // would reach a destroyed window.
        w.reset();
        EXPECT_EQ(content->window(), nullptr);
        content->setFrameSize({5, 5});
    }
    EXPECT_EQ(app->windows().size(), before);
}
