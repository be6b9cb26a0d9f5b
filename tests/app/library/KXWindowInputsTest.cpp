// Window and display sources under a virtual X server, read from the project's video inputs:
// a window opened here is listed while window capture is on and found by its in-app name, goes
// missing once it is closed, and is listed no longer once capture is switched off; the server's
// screen is listed as a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "LibraryTestSupport.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/library/items/KXMediaOperations.h"
#include "app/library/live/KXDisplayInputFile.h"
#include "app/library/live/KXMissingSourceIcon.h"
#include "app/library/live/KXWindowInputs.h"
#include "app/render/taps/KXTapSend.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/WindowInput.h"
#include "platform/capture/X11Windows.h"
#include "platform/foundation/Dispatch.h"

// Last: the X headers define macros (Bool, None, Status) that clash with ours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
using libtest::FakeDelegate;
namespace st = kxfilestatus;

constexpr const char* kDisabled = "Window Inputs Disabled - See VidIn Section of Workspace Manager";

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
    void retitle(const char* title) {
        XStoreName(display, window, title);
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

std::vector<std::string> paths(const Ref<KXFile>& dir) {
    std::vector<std::string> out;
    for (auto& f : dir->contents()) out.push_back(f->filePath());
    return out;
}

bool lists(const Ref<KXFile>& dir, const std::string& name) {
    const std::vector<std::string> n = names(dir);
    return std::find(n.begin(), n.end(), name) != n.end();
}

// The project's video inputs with window capture off; rescans only when a test asks.
class WindowSources : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x11windows::available()) << "runs under xvfb-run";
        ProjVideoInputs::windowRescanPeriod.install([] { return 3600.0; });
        inputs = ProjVideoInputs::make();
        m = KXFileManager::defaultManager();
    }
    void TearDown() override {
        if (!inputs) return;
        inputs->setWindowInputsRunning(false);
        m->waitUntilIdle();
        dispatch::drainMainQueue();
        ProjVideoInputs::tearDown();
        ProjVideoInputs::windowRescanPeriod.reset();
        m->waitUntilIdle();
        dispatch::drainMainQueue();
    }
    // The window list read now, as the window system's events have it rescanned.
    void rescan() { inputs->rescanWindows(x11windows::topLevelWindows()); }
    Ref<WindowInput> inputNamed(const std::string& name) {
        return std::dynamic_pointer_cast<WindowInput>(inputs->inputWithJEXOName(LiveInputKind::Window, name));
    }
    // Capture on, the top folder listed for `d` and the application's folder for `ad` (nullptr,
    // and the test told, when it is not listed).
    struct Listed {
        Ref<KXFile> dir, app;
    };
    Listed listApplication(const std::string& application, const Ref<FakeDelegate>& d, const Ref<FakeDelegate>& ad) {
        inputs->setWindowInputsRunning(true);
        Listed l{top(), nullptr};
        if (!l.dir) return l;
        l.dir->addDelegate(d);
        l.dir->refresh();
        m->waitUntilIdle();
        l.app = m->registeredFileAtPath(std::string(KXWindowInputFileManager::kTopPath) + "/" + application);
        if (!l.app) {
            ADD_FAILURE() << application << " is not listed: " << ::testing::PrintToString(names(l.dir));
            return l;
        }
        l.app->addDelegate(ad);
        m->waitUntilIdle();
        return l;
    }
    Ref<KXFile> top() {
        auto t = KXFileManager::fileAtPathOfType(KXWindowInputFileManager::kTopPath, kxfiletype::WindowInputManager);
        EXPECT_TRUE(t && t->type() == kxfiletype::WindowInputManager);
        return t;
    }
    Ref<ProjVideoInputs> inputs;
    Ref<KXFileManager> m;
};
}  // namespace

TEST_F(WindowSources, WindowOpenedHereIsFoundByTitle) {
    TestWindow win("Lyrics/Screen", "Prompter");
    ASSERT_TRUE(win.window);
    auto found = x11windows::topLevelWindows();
    auto it = std::find_if(found.begin(), found.end(), [](auto& w) { return w.title == "Lyrics/Screen"; });
    ASSERT_NE(it, found.end());
    EXPECT_EQ(it->application, "Prompter");
    EXPECT_EQ(uint32_t(it->number), uint32_t(win.window));
    inputs->setWindowInputsRunning(true);

    auto dir = top();
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->fileName(), "Window Inputs");
    auto d = FakeDelegate::make(st::Loaded);
    dir->addDelegate(d);
    // A listing an earlier case made hears of no window opened since (in the application the
    // window list tells it): listed again.
    dir->refresh();
    m->waitUntilIdle();
    // Other programs' windows may share the server: look for ours among them.
    auto apps = dir->contents();
    auto ours = std::find_if(apps.begin(), apps.end(), [](auto& f) { return f->fileName() == "Prompter"; });
    ASSERT_NE(ours, apps.end());
    auto app = *ours;
    EXPECT_EQ(app->filePath(), "/kWindowsInputs/Prompter");
    EXPECT_EQ(app->parent(), dir);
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
    rescan();
    item->refresh();
    EXPECT_EQ(item->status(), st::Missing);
    EXPECT_EQ(id->changes.load(), 1);
    dir->refresh();
    m->waitUntilIdle();
    auto after = names(dir);
    EXPECT_EQ(std::count(after.begin(), after.end(), "Prompter"), 0);
    EXPECT_EQ(dir->emptyDirectoryString(), "No Open Windows Available");
    letGo({{dir, d}, {app, ad}, {item, id}});
}

// A window closed and opened again under its name: listed again, its item finds the new window
// and reads missing no longer.
TEST_F(WindowSources, AWindowOpenedAgainIsNoLongerMissing) {
    std::optional<TestWindow> win;
    win.emplace("Set List", "Returner");
    ASSERT_TRUE(win->window);
    auto d = FakeDelegate::make(st::Loaded), ad = FakeDelegate::make(st::Loaded);
    auto [dir, app] = listApplication("Returner", d, ad);
    ASSERT_TRUE(app);
    ASSERT_EQ(app->contents().size(), 1u);
    Ref<KXFile> item = app->contents()[0];
    win.reset();
    rescan();
    item->refresh();
    ASSERT_EQ(item->status(), st::Missing);

    TestWindow again("Set List", "Returner");
    ASSERT_TRUE(again.window);
    rescan();
    app->refresh();
    m->waitUntilIdle();
    ASSERT_EQ(app->contents(), std::vector<Ref<KXFile>>{item}) << "the same item";
    EXPECT_NE(item->status(), st::Missing);
    EXPECT_EQ(uint32_t(std::dynamic_pointer_cast<KXWindowInputFile>(item)->winNum()), uint32_t(again.window));
    letGo({{dir, d}, {app, ad}});
}

// The window folder follows the capture switch of the video inputs: off, it lists nothing, says
// so in its description and in the menus that show it, and no window item finds its input; the
// list change that comes as capture stops lets the listing go through the unloading queue.
TEST_F(WindowSources, TheFoldersFollowTheWindowCaptureSwitch) {
    TestWindow win("Cue Sheet", "Follower");
    ASSERT_TRUE(win.window);
    auto dir = top();
    ASSERT_TRUE(dir);
    auto d = FakeDelegate::make(st::Loaded);
    dir->addDelegate(d);
    auto item = std::dynamic_pointer_cast<KXWindowInputFile>(
        KXFileManager::fileAtPathOfType("/kWindowsInputs/Follower/Follower-Cue Sheet", kxfiletype::WindowInput));
    ASSERT_TRUE(item);
    auto page = FakeDelegate::make(st::NotLoaded);
    item->addDelegate(page);
    dir->refresh();
    m->waitUntilIdle();

    struct Step {
        bool capture;
        const char* empty;     // the empty-directory text
        const char* contents;  // the description's last line; nullptr: the count of applications
    };
    const Step steps[] = {
        {false, kDisabled, "Contents: No Window Inputs detected. Enable in Workspace Manager / VidIn.\n"},
        {true, "No Open Windows Available", nullptr},
        {false, kDisabled, "Contents: No Window Inputs detected. Enable in Workspace Manager / VidIn.\n"},
    };
    Ref<KXFile> app;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.capture ? "capture on" : "capture off");
        if (!s.capture && app) {
            // Switched off: the list change refreshes the folder and queues it for unloading.
            m->pauseFileLoading();
            m->fileUnloadingQueue()->setSuspended(true);
            inputs->setWindowInputsRunning(false);
            EXPECT_EQ(dir->status(), st::WaitingToUnload);
            bool queued = false;
            for (const auto& op : m->fileUnloadingQueue()->operations())
                if (auto u = std::dynamic_pointer_cast<KXMediaUnloadOperation>(op))
                    queued = queued || (u->mediaFile() == dir && !u->isCancelled());
            EXPECT_TRUE(queued) << "the folder is not on the unloading queue";
            m->fileUnloadingQueue()->setSuspended(false);
            m->resumeFileLoading();
        } else {
            inputs->setWindowInputsRunning(s.capture);
        }
        m->waitUntilIdle();
        if (s.capture) {
            ASSERT_TRUE(lists(dir, "Follower")) << ::testing::PrintToString(names(dir));
            app = m->registeredFileAtPath("/kWindowsInputs/Follower");
        } else {
            EXPECT_TRUE(dir->contents().empty()) << ::testing::PrintToString(names(dir));
        }
        // Listed afresh, as a view that shows it lists it.
        dir->refresh();
        m->waitUntilIdle();
        EXPECT_EQ(dir->emptyDirectoryString(), s.empty);
        const std::string description = dir->extendedFileDescription();
        const std::string line =
            s.contents ? s.contents : "Contents: " + std::to_string(dir->contents().size()) + " Window Inputs\n";
        EXPECT_EQ(description, "Format: Window Inputs\nDescription: Shows active Window Inputs\n" + line);
        // The folder in a menu of the library's sources: its placeholder says why it is empty.
        Ref<KXMenuRep> menu = KXFileManager::menuRepForFiles({dir}, 2);
        Ref<KXMenuRep> sub = menu && menu->numberOfItems() == 1 ? menu->itemAtIndex(0)->submenu() : nullptr;
        ASSERT_TRUE(sub && sub->numberOfItems() > 0);
        if (!s.capture) {
            EXPECT_EQ(sub->itemAtIndex(0)->title().value_or(""), kDisabled);
        }

        EXPECT_EQ(item->windowInput() != nullptr, s.capture);
        item->refresh();
        EXPECT_EQ(item->status() == st::Missing, !s.capture) << item->status();
        EXPECT_EQ(item->copyLockRetainedIcon() == missingsource::icon(), !s.capture);
        EXPECT_FALSE(item->receiverName()) << "a window item not loaded has no consumer";
    }
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->isDeleted()) << "the application folder was not purged";
    letGo({{dir, d}, {item, page}});
}

// Listed, a window item stays unloaded with its input off; a player that wants it switches the
// input on and binds a consumer to its tap, and letting go switches the input off again unless
// the user keeps it on in the list.
TEST_F(WindowSources, AListedWindowStaysOffUntilAPlayerLoadsIt) {
    TestWindow win("Score", "Loader");
    ASSERT_TRUE(win.window);
    inputs->setWindowInputsRunning(true);
    auto app = KXFileManager::fileAtPathOfType("/kWindowsInputs/Loader", kxfiletype::WindowInputManager);
    ASSERT_TRUE(app);
    auto ad = FakeDelegate::make(st::Loaded);
    app->addDelegate(ad);
    app->refresh();
    m->waitUntilIdle();
    ASSERT_EQ(paths(app), std::vector<std::string>{"/kWindowsInputs/Loader/Loader-Score"});
    auto item = std::dynamic_pointer_cast<KXWindowInputFile>(app->contents()[0]);
    ASSERT_TRUE(item);
    Ref<WindowInput> input = inputNamed("Loader-Score");
    ASSERT_TRUE(input);
    EXPECT_EQ(item->windowInput(), input);
    EXPECT_EQ(item->status(), st::NotLoaded) << "only listed";
    EXPECT_FALSE(input->isRunning());
    EXPECT_FALSE(item->receiverName());

    for (bool keptOn : {false, true}) {
        SCOPED_TRACE(keptOn ? "kept on in the list" : "switched on by the player");
        if (keptOn) input->setForceEnabled(true);
        auto player = FakeDelegate::make(st::Loaded);
        item->addDelegate(player);
        m->waitUntilIdle();
        EXPECT_EQ(item->status(), st::Loaded);
        EXPECT_TRUE(input->isRunning());
        EXPECT_EQ(item->receiverName(), std::optional<std::string>("Loader-Score"));
        EXPECT_TRUE(KXTapSend::findTapNamed("Loader-Score"));
        item->removeDelegate(player);
        m->waitUntilIdle();
        dispatch::drainMainQueue();
        EXPECT_EQ(item->status(), st::NotLoaded);
        EXPECT_EQ(input->isRunning(), keptOn);
    }
    input->setForceEnabled(false);
    letGo({{app, ad}});
}

// A retitled window: the item a page holds keeps its path and takes the new in-app name at its
// refresh, found by its application and window number; the application folder lists the new path.
TEST_F(WindowSources, ARetitledWindowsItemKeepsItsPathAndTakesTheNewName) {
    TestWindow win("Draft", "Writer");
    ASSERT_TRUE(win.window);
    auto d = FakeDelegate::make(st::Loaded), ad = FakeDelegate::make(st::Loaded);
    auto [dir, app] = listApplication("Writer", d, ad);
    ASSERT_TRUE(app);
    auto held = std::dynamic_pointer_cast<KXWindowInputFile>(
        KXFileManager::fileAtPathOfType("/kWindowsInputs/Writer/Writer-Draft", kxfiletype::WindowInput));
    ASSERT_TRUE(held);
    auto page = FakeDelegate::make(st::NotLoaded);
    held->addDelegate(page);
    ASSERT_EQ(uint32_t(held->winNum()), uint32_t(win.window));

    win.retitle("Final");
    rescan();
    m->waitUntilIdle();
    EXPECT_EQ(held->filePath(), "/kWindowsInputs/Writer/Writer-Draft");
    EXPECT_EQ(held->fileName(), "Writer-Final");
    EXPECT_NE(held->status(), st::Missing);
    EXPECT_EQ(held->windowInput(), inputNamed("Writer-Final"));
    EXPECT_EQ(paths(app), std::vector<std::string>{"/kWindowsInputs/Writer/Writer-Final"});
    letGo({{dir, d}, {app, ad}, {held, page}});
}

// An item made from a stored path names itself from the path until its input is found; a window
// name that holds "/" spans the path's last components.
TEST_F(WindowSources, AWindowItemIsNamedFromItsPathBeforeItsInputIsFound) {
    const std::pair<const char*, const char*> cases[] = {
        {"/kWindowsInputs/Prompter/Prompter-Lyrics/Screen", "Prompter-Lyrics/Screen"},
        {"/kWindowsInputs/Prompter/Prompter-Cue", "Prompter-Cue"},
        {"/kWindowsInputs/Damaged", "Damaged"},
    };
    for (const auto& [path, name] : cases) {
        Ref<KXWindowInputFile> item = KXWindowInputFile::createWithPath(path);
        ASSERT_TRUE(item) << path;
        EXPECT_EQ(item->fileName(), name) << path;
        EXPECT_EQ(item->windowInput(), nullptr) << path << ": window capture is off";
    }
}

TEST_F(WindowSources, TheServersScreensAreListedAndAnAbsentOneIsMissing) {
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
