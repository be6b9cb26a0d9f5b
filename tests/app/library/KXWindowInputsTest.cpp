// Window and display sources under a virtual X server: a window opened here is found by its
// title, and goes missing once it is closed; the server's screen is listed as a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "LibraryTestSupport.h"
#include "app/library/live/KXDisplayInputFile.h"
#include "app/library/live/KXWindowInputs.h"
#include "platform/capture/X11Windows.h"
#include "platform/foundation/Dispatch.h"

// Last: the X headers define macros (Bool, None, Status) that clash with ours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
using libtest::FakeDelegate;
namespace st = kxfilestatus;

// A mapped top-level window with a title and a class, on its own connection.
// The X server can refuse a connection for a moment while another is being torn down: try
// for a while before giving up.
Display* openDisplay() {
    for (int i = 0; i < 100; ++i) {
        if (Display* d = XOpenDisplay(nullptr)) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

struct TestWindow {
    Display* display = openDisplay();
    Window window = 0;
    TestWindow(const char* title, const char* appClass) {
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 48, 0, 0, 0);
        XStoreName(display, window, title);
        XClassHint hint{const_cast<char*>("instance"), const_cast<char*>(appClass)};
        XSetClassHint(display, window, &hint);
        XMapWindow(display, window);
        XSync(display, False);
    }
    void close() {
        if (window) XDestroyWindow(display, window);
        window = 0;
        XSync(display, False);
    }
    ~TestWindow() {
        if (!display) return;
        close();
        XCloseDisplay(display);
    }
};

// The case's delegates leave its items, and the main queue's news that still hold them run: a
// later case finds the lists unwanted, to be listed afresh, and no delegate of this one.
void letGo(const std::vector<std::pair<Ref<KXFile>, Ref<FakeDelegate>>>& held) {
    for (const auto& [item, delegate] : held) item->removeDelegate(delegate);
    KXFileManager::defaultManager()->waitUntilIdle();
    dispatch::drainMainQueue();
}

std::vector<std::string> names(const Ref<KXFile>& dir) {
    std::vector<std::string> out;
    for (auto& f : dir->contents()) out.push_back(f->fileName());
    return out;
}
}  // namespace

TEST(KXWindowInputs, WindowOpenedHereIsFoundByTitle) {
    ASSERT_TRUE(x11windows::available()) << "runs under xvfb-run";
    TestWindow win("Lyrics/Screen", "Prompter");
    ASSERT_TRUE(win.window);
    auto found = x11windows::topLevelWindows();
    auto it = std::find_if(found.begin(), found.end(), [](auto& w) { return w.title == "Lyrics/Screen"; });
    ASSERT_NE(it, found.end());
    EXPECT_EQ(it->application, "Prompter");
    EXPECT_EQ(uint32_t(it->number), uint32_t(win.window));

    auto m = KXFileManager::defaultManager();
    auto top = KXFileManager::fileAtPathOfType(KXWindowInputFileManager::kTopPath, kxfiletype::WindowInputManager);
    ASSERT_TRUE(top && top->type() == kxfiletype::WindowInputManager);
    EXPECT_EQ(top->fileName(), "Window Inputs");
    auto d = FakeDelegate::make(st::Loaded);
    top->addDelegate(d);
    // A listing an earlier case made hears of no window opened since (in the application the
    // window list tells it): listed again.
    top->refresh();
    m->waitUntilIdle();
    // Other programs' windows may share the server: look for ours among them.
    auto apps = top->contents();
    auto ours = std::find_if(apps.begin(), apps.end(), [](auto& f) { return f->fileName() == "Prompter"; });
    ASSERT_NE(ours, apps.end());
    auto app = *ours;
    EXPECT_EQ(app->filePath(), "/kWindowsInputs/Prompter");
    EXPECT_EQ(app->parent(), top);
    auto ad = FakeDelegate::make(st::Loaded);
    app->addDelegate(ad);
    m->waitUntilIdle();
    ASSERT_EQ(names(app), std::vector<std::string>{"Prompter-Lyrics-Screen"}) << "a \"/\" cannot split the path";
    auto item = std::dynamic_pointer_cast<KXWindowInputFile>(app->contents()[0]);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->filePath(), "/kWindowsInputs/Prompter/Prompter-Lyrics-Screen");
    EXPECT_EQ(uint32_t(item->winNum()), uint32_t(win.window));
    EXPECT_EQ(item->type(), kxfiletype::WindowInput);

    // Closed: the item is missing and its application leaves the list.
    auto id = FakeDelegate::make(st::NotLoaded);
    item->addDelegate(id);
    win.close();
    item->refresh();
    EXPECT_EQ(item->status(), st::Missing);
    EXPECT_EQ(id->changes.load(), 1);
    top->refresh();
    m->waitUntilIdle();
    auto after = names(top);
    EXPECT_EQ(std::count(after.begin(), after.end(), "Prompter"), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<KXWindowInputFileManager>(top)->emptyDirectoryString(),
              "No Open Windows Available");
    letGo({{top, d}, {app, ad}, {item, id}});
}

// A window closed and opened again under its name: listed again, its item finds the new window
// and reads missing no longer.
TEST(KXWindowInputs, AWindowOpenedAgainIsNoLongerMissing) {
    ASSERT_TRUE(x11windows::available()) << "runs under xvfb-run";
    auto m = KXFileManager::defaultManager();
    std::optional<TestWindow> win;
    win.emplace("Set List", "Returner");
    ASSERT_TRUE(win->window);
    auto top = KXFileManager::fileAtPathOfType(KXWindowInputFileManager::kTopPath, kxfiletype::WindowInputManager);
    ASSERT_TRUE(top);
    auto d = FakeDelegate::make(st::Loaded);
    top->addDelegate(d);
    top->refresh();
    m->waitUntilIdle();
    auto app = KXFileManager::defaultManager()->registeredFileAtPath("/kWindowsInputs/Returner");
    ASSERT_TRUE(app) << ::testing::PrintToString(names(top));
    auto ad = FakeDelegate::make(st::Loaded);
    app->addDelegate(ad);
    m->waitUntilIdle();
    ASSERT_EQ(app->contents().size(), 1u);
    Ref<KXFile> item = app->contents()[0];
    win.reset();
    item->refresh();
    ASSERT_EQ(item->status(), st::Missing);

    TestWindow again("Set List", "Returner");
    ASSERT_TRUE(again.window);
    app->refresh();
    m->waitUntilIdle();
    ASSERT_EQ(app->contents(), std::vector<Ref<KXFile>>{item}) << "the same item";
    EXPECT_NE(item->status(), st::Missing);
    EXPECT_EQ(uint32_t(std::dynamic_pointer_cast<KXWindowInputFile>(item)->winNum()), uint32_t(again.window));
    letGo({{top, d}, {app, ad}});
}

TEST(KXDisplayInputs, TheServersScreensAreListedAndAnAbsentOneIsMissing) {
    ASSERT_TRUE(x11windows::available()) << "runs under xvfb-run";
    auto m = KXFileManager::defaultManager();
    auto dir = KXFileManager::fileAtPathOfType(KXDisplayInputFileManager::kPath, kxfiletype::DisplayInputManager);
    ASSERT_TRUE(dir && dir->type() == kxfiletype::DisplayInputManager);
    EXPECT_EQ(dir->fileName(), "Display Inputs");
    auto d = FakeDelegate::make(st::Loaded);
    dir->addDelegate(d);
    m->waitUntilIdle();
    auto listed = dir->contents();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0]->filePath(), "Display 0");
    EXPECT_EQ(listed[0]->type(), kxfiletype::DisplayInput);
    EXPECT_EQ(listed[0]->parent(), dir);
    EXPECT_NE(dir->extendedFileDescription().find("Contents: " + std::to_string(listed.size()) + " Screens\n"),
              std::string::npos);
    EXPECT_EQ(listed[0]->delegateCount(), 1u) << "listing does not keep displays loaded";

    auto screen = listed[0];
    auto holder = FakeDelegate::make(st::Loaded);
    screen->addDelegate(holder);
    m->waitUntilIdle();
    EXPECT_EQ(screen->status(), st::Loaded);

    auto absent = KXFileManager::fileAtPathOfType("Display 9", kxfiletype::DisplayInput);
    ASSERT_TRUE(absent);
    absent->addDelegate(holder);
    m->waitUntilIdle();
    EXPECT_EQ(absent->status(), st::Missing);
    dir->refresh();
    m->waitUntilIdle();
    EXPECT_EQ(dir->contents(), listed) << "listing again keeps the items";
    letGo({{dir, d}, {screen, holder}, {absent, holder}});
}
