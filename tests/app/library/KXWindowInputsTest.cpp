// Window and display sources under a virtual X server: a window opened here is found by its
// title, and goes missing once it is closed; the server's screen is listed as a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "LibraryTestSupport.h"
#include "app/library/live/KXDisplayInputFile.h"
#include "app/library/live/KXWindowInputs.h"
#include "platform/capture/X11Windows.h"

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
}
