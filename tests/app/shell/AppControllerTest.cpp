// The application delegate: start-up and teardown, the seams it installs, open-file requests,
// the window set across launches, the main menu and its actions, quitting.

#include <gtest/gtest.h>

#include "kits/audiokit/KXSystemAudioManager.h"
#include "platform/basics/ScanGuard.h"

#include <dirent.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <typeinfo>

#include "app/Seams.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/control/datasources/BuiltInDS.h"
#include "app/control/ground/HardwareLearn.h"
#include "app/control/inspectors/BoolNodeReceiverInspector.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "app/library/items/KXKQueueCenter.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/quads/CompositeeQuadVertex.h"
#include "app/shell/application/ShellProviders.h"
#include "app/shell/lockscreen/LockScreenController.h"
#include "app/shell/panels/EasterEggGammaWave.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/MainMenuBarView.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "tests/support/Afresh.h"
#include "tests/support/ScopedAlertPresenter.h"
#include "tests/support/ScopedInspectorHook.h"
#include "tests/support/TestEnvironment.h"

namespace {
// The process's threads by name, leaving out the window system's thread pool: its workers start
// as its own background tasks overlap (more of them on a loaded machine) and stay idle for 30 s.
std::multiset<std::string> threadNames() {
    std::multiset<std::string> names;
    // Linux keeps one directory per live thread here. If it can't be opened the set stays empty
    // and the count is zero, so a comparison made with it would say nothing about threads.
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            // Skips "." and ".."; the other entries are thread ids, which start with a digit.
            if (e->d_name[0] == '.') continue;
            std::string name;
            // A thread that ends between the listing and this read leaves the name empty, and the
            // empty name is still counted. So the callers wait for the count to fall before they
            // compare it, instead of trusting one reading.
            std::getline(std::ifstream(std::string("/proc/self/task/") + e->d_name + "/comm"), name);
            // Linux keeps at most 15 characters of a thread's name, and this one is exactly that
            // long, so the plain comparison matches it whole. The set holds duplicates on purpose:
            // two threads of one name count as two.
            if (name != "Thread (pooled)") names.insert(name);
        }
        closedir(d);
    }
    return names;
}
// Each call reads the directory again, so a condition that calls this sees threads end while the
// loop runs.
size_t threadCount() { return threadNames().size(); }

// The names with more threads now than then, with how many more.
std::string grownThreads(const std::multiset<std::string>& then, const std::multiset<std::string>& now) {
    std::string grown;
    // The step jumps past all copies of a name, so each distinct name is looked at once. With then
    // = {a, a} and now = {a, a, a, b}, "a" gives 3 - min(3, 2) = 1 and "b" gives 1 - 0 = 1. Taking
    // the minimum keeps the unsigned subtraction from wrapping when a name has fewer threads than
    // before; such a name gives 0 and is left out.
    for (auto it = now.begin(); it != now.end(); it = now.upper_bound(*it))
        if (const size_t more = now.count(*it) - std::min(now.count(*it), then.count(*it)))
            grown += " \"" + *it + "\" +" + std::to_string(more);
    return grown;
}

std::string makeFile(const std::string& name) {
    const std::string path = paths::temporaryFolder() + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before its path is handed out. Every file gets the same contents: the cases tell
    // kinds apart by the extension alone.
    std::ofstream(path) << "data";
    return path;
}

// What the fake providers were asked to do, in the order they were asked. The cases read it
// through the reference that installProviders returns.
struct Opened {
    std::vector<std::string> projects, pageFiles;
    int newProjects = 0;
};

// The fakes, counting from none.
Opened& installProviders() {
    // Static, because the hooks below outlive this call and write to it without capturing it. A
    // later call clears the same object instead of making another, so a reference taken earlier
    // stays valid but sees the counts start from none again.
    static Opened opened;
    opened = Opened{};
    ShellProviders::openProject.install([](const std::string& path) {
        opened.projects.push_back(path);
        return true;
    });
    ShellProviders::appendFilesToFirstPage.install([](const std::vector<std::string>& paths) {
        // Appends instead of replacing, so files handed over in several calls add up in one list.
        opened.pageFiles.insert(opened.pageFiles.end(), paths.begin(), paths.end());
        return true;
    });
    ShellProviders::newProject.install([] { ++opened.newProjects; });
    return opened;
}

void removeProviders() {
    using P = ShellProviders;
    // A braced list needs one type, and these six hooks share it. The others are reset one by one
    // below; a hook added to the providers has to be added to one of the two groups, or a case's
    // lambda stays installed for the next case.
    for (auto* hook : {&P::newProject, &P::openProjectPanel, &P::saveProject, &P::saveProjectAs, &P::revertProject,
                       &P::showPreferences})
        hook->reset();
    P::openProject.reset();
    P::openProjectAsNew.reset();
    P::appendFilesToFirstPage.reset();
    P::recentProjects.reset();
    P::projectHasUnsavedChanges.reset();
}

// Each case is a launch of its own: the providers it installed and the alert answer it set go,
// learning is off, and a quit it made (which stops the folder scans for the rest of a run) is
// followed by the next launch.
class AppControllerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The hooks go first, since some cases install lambdas that capture their own local
        // variables by reference, and those variables are gone by the time this runs.
        removeProviders();
        clearAlertTestAnswer();
        hardwarelearn::setHardwareLearnFlag(false);
        // Only a run whose scans were stopped is relaunched; a case that never quit leaves the
        // guard as it is.
        if (scanguard::stopped()) scanguard::relaunch();
    }
};

// What a start-up has made when a step looks: the seams installed, the kinds of inspector
// registered, the address space's nodes, the main menu's items and the inspector windows shown.
struct Built {
    // Names are kept instead of the objects, so a snapshot can still be compared after the
    // controller it was taken from has been torn down and released.
    std::set<std::string> seams, inspectors, nodes, menus;
    bool inspectorWindowsShown = false;
};

void collectNodes(const OSCNode& node, std::set<std::string>& out) {
    // Walks the tree depth first and records each child before its own children. The node passed
    // in is not recorded itself, so the root of the address space never appears in the set.
    for (const Ref<OSCNode>& child : node.nodeContents()) {
        out.insert(child->fullName());
        collectNodes(*child, out);
    }
}

Built built(const AppController& c) {
    Built b;
    for (const seams::Seam& seam : seams::kSeams)
        if (seams::installed(seam)) b.seams.insert(std::string(seam.name));
    // The dynamic type's name stands for the inspector, so two launches compare equal although
    // their inspector objects differ. Several inspectors of one type would make a single entry,
    // which is why the case that cares about duplicates counts the registered list itself.
    for (const Ref<InspectorObject>& i : InspectorChainManager::registeredInspectors())
        b.inspectors.insert(typeid(*i).name());
    collectNodes(*OSCAddressSpace::mainAddressSpace(), b.nodes);
    // Entries look like "File > New". The menu's title is part of the entry, so equal item titles
    // in two menus stay apart; a top item without a submenu adds nothing.
    for (const Ref<ui::MenuItem>& top : c.menu()->items())
        if (top->submenu())
            for (const Ref<ui::MenuItem>& item : top->submenu()->items())
                b.menus.insert(top->title() + " > " + item->title());
    // The null checks let a snapshot be taken before the windows exist; the flag is then false.
    // Both windows have to be visible for it to be true.
    b.inspectorWindowsShown = c.workspaceWindow() && c.workspaceWindow()->isVisible() && c.inspectorWindow() &&
                              c.inspectorWindow()->isVisible();
    return b;
}

// The names one set has and the other lacks.
std::string difference(const std::set<std::string>& a, const std::set<std::string>& b) {
    // "+" marks a name only in the first set and "-" a name only in the second: {x, y} against {y,
    // z} gives " +x -z". Equal sets give an empty string.
    std::string out;
    for (const std::string& s : a)
        if (!b.count(s)) out += " +" + s;
    for (const std::string& s : b)
        if (!a.count(s)) out += " -" + s;
    return out;
}

Ref<ui::MenuItem> menuItem(const Ref<AppController>& c, const std::string& menu, const std::string& title) {
    // The result is null when the bar has no such menu or the menu has no submenu. Cases that use
    // the result without checking it rely on the item being there.
    Ref<ui::MenuItem> top = c->menu()->itemWithTitle(menu);
    return top && top->submenu() ? top->submenu()->itemWithTitle(title) : nullptr;
}
}  // namespace

TEST_F(AppControllerTest, RenderLoopIntervalIsClampedLikeThePane) {
    // The stored value is a rate and the result its reciprocal: 10 gives 1/10 = 0.1. Rates are
    // held between 1 and 30, so 0 and -5 give 1.0 and 1000 gives 1/30. A missing value, a string
    // and NaN all give the default of 20 a second, 0.05; NaN needs its own case because it
    // compares false with both bounds.
    struct Case {
        Value stored;
        double interval;
    } cases[] = {{Value(), 0.05},  {Value(20), 0.05},       {Value(10.0), 0.1}, {Value(0), 1.0},
                 {Value(-5), 1.0}, {Value(1000), 1.0 / 30}, {Value("x"), 0.05}, {Value(std::nan("")), 0.05}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AppController::itemRenderingInterval(c.stored), c.interval) << c.stored.toString();
}

TEST_F(AppControllerTest, FramesAreStoredFromTheTopOfTheFirstScreen) {
    const gfx::Rect screen(0, 0, 1920, 1080);
    const gfx::Rect stored = AppController::topBasedFrame(gfx::Rect(40, 100, 320, 300), screen);
    // The stored y is the gap between the top of the screen and the top of the window: 1080 - (100
    // + 300) = 680. The way back takes the window's present height, 1080 - 680 - 300 = 100, and
    // with a height of 400 it gives 1080 - 680 - 400 = 0.
    EXPECT_DOUBLE_EQ(stored.origin.y, 680);
    EXPECT_EQ(AppController::frameFromTopBased(stored, {320, 300}, screen), gfx::Rect(40, 100, 320, 300));
    // A new height keeps the top edge.
    EXPECT_EQ(AppController::frameFromTopBased(stored, {320, 400}, screen), gfx::Rect(40, 0, 320, 400));
}

TEST_F(AppControllerTest, StartsAndStopsLeavingNoThreadAndInstallsTheSeams) {
    // Taken before anything is started, so it is the base for the first of the two thread checks
    // below.
    const size_t before = threadCount();
    {
        // The qualified name calls the shell's own installer, not the fakes of this file, because
        // this case checks the real seams.
        shell::installProviders();
        Ref<AppController> c = AppController::init();
        ASSERT_TRUE(c);
        EXPECT_EQ(AppController::mainInstance(), c);
        c->applicationDidFinishLaunching();
        ASSERT_TRUE(c->uiItemRenderLoop());
        EXPECT_DOUBLE_EQ(c->uiItemRenderLoop()->interval(), 0.05);
        for (const seams::Seam& seam : seams::kSeams) {
            // The table itself says which seams have no installer; those are passed over and all
            // the others must be in place by now.
            if (seam.installedBy != "nobody") {
                EXPECT_TRUE(seams::installed(seam)) << seam.name;
            }
        }
        // The seams the shell installs, each seen working.
        hardwarelearn::setHardwareLearnFlag(true);
        // The flag is set through one interface and read through the other, so the seam is seen
        // carrying the value and not merely being non-empty. Reading it again after the reset
        // rules out a seam that always answers true.
        EXPECT_TRUE(appservices::hardwareLearnFlag());
        hardwarelearn::setHardwareLearnFlag(false);
        EXPECT_FALSE(appservices::hardwareLearnFlag());
        LockScreenController::activateLockScreen();
        // The same press is sent again after the teardown, where the filter has to answer false;
        // the two checks together show that the shell both put its filter in and took it out.
        EXPECT_TRUE(ui::Application::eventFilter(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {1, 1})));
        LockScreenController::deactivateLockScreen();
        EXPECT_EQ(appservices::hlmColor(), ui::Color::deviceRGB(0, 0, 0.75, 1));
        EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->delegate());
        EXPECT_TRUE(KXSystemAudioManager::defaultManager()->enableSystemDevices());
        {
            // A GLSL mode saved into the user's folder is listed without a restart.
            AssetMgrCompModes::tearDownMainInstance();
            // The instance was torn down just before, so this one is made under the seams of this
            // launch and sets up its watched folder with them.
            Ref<AssetMgrCompModes> modes = AssetMgrCompModes::mainInstance();
            const std::filesystem::path folder = AssetMgrCompModes::watchedFolders().front();
            EXPECT_TRUE(std::filesystem::is_directory(folder)) << "made to be watched";
            // The watch has to be in place before the file is written. Without this wait the file
            // could appear before anyone looks for changes, and the case would sometimes time out.
            KXKQueueCenter::mainCenter()->waitForRequests();
            std::ofstream(folder / "Watched.fs")
                << "vec4 CompositeBottomAndTop(vec4 bottom, vec4 top) { return top; }\n"
                   "vec4 CompositeBottom(vec4 bottom) { return bottom; }\nvec4 CompositeTop(vec4 top) { return top; "
                   "}\n";
            // The new file is noticed asynchronously, so the event loop has to run until the
            // library lists it.
            EXPECT_TRUE(ui::Application::sharedApplication()->runUntil(
                [&] { return modes->assetWithName("Watched.fs") != nullptr; }, 10));
            // The file lies in a folder that later cases share, so it is taken away again, and the
            // library that listed it is torn down as well.
            std::filesystem::remove(folder / "Watched.fs");
            AssetMgrCompModes::tearDownMainInstance();
        }
        // Launching goes on in the event loop after applicationDidFinishLaunching returns. The
        // teardown below is meant to follow a completed launch, so the case waits for it here.
        ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return c->finishedLaunching(); }, 5));
        c->tearDown();
        for (const seams::Seam& seam : seams::kSeams) {
            // Only the seams whose span is the shell have to be gone after the teardown; seams
            // with another span may stay installed and are not checked.
            if (seam.span == seams::Span::Shell) {
                EXPECT_FALSE(seams::installed(seam)) << seam.name;
            }
        }
        EXPECT_FALSE(ui::Application::eventFilter(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {1, 1})));
        EXPECT_FALSE(AppController::mainInstance());
        ShellProviders::appendFilesToFirstPage.reset();
    }
    // The canvas and the pools keep their own threads for the process; the shell's are gone.
    ui::Application::sharedApplication()->runUntil([&] { return threadCount() <= before + 8; }, 2);
    // The second launch is measured against this reading and not against the one from before the
    // first. Threads made once for the whole process are already counted here, so whatever the
    // second round adds was left by that round. The names are kept so that a failure can say which
    // threads grew.
    const std::multiset<std::string> afterFirstNames = threadNames();
    const size_t afterFirst = afterFirstNames.size();
    {
        Ref<AppController> c = AppController::init();
        c->applicationDidFinishLaunching();
        c->tearDown();
    }
    ui::Application::sharedApplication()->runUntil([&] { return threadCount() <= afterFirst; }, 2);
    // No allowance is made here, unlike the eight threads allowed after the first launch. The
    // names are read again for the message, so they may differ slightly from the count that
    // failed.
    EXPECT_LE(threadCount(), afterFirst) << "a second start and stop left threads behind:"
                                         << grownThreads(afterFirstNames, threadNames());
}

TEST_F(AppControllerTest, RenderLoopDrawsTheSlidersThatAskForIt) {
    // A control that asks to be drawn once: needsRender starts true and drawing clears it. Both
    // members are atomic, so the drawing pass may run on another thread than the test that reads
    // them.
    struct Control : SliderRenderTarget {
        bool drawsInGL() const override { return false; }
        bool needsRender() const override { return wanted.load(); }
        void renderToBitmap() override {
            ++renders;
            wanted = false;
        }
        bool renderedNeedsDisplay() const override { return false; }
        void setNeedsDisplay(bool) override {}
        std::atomic<bool> wanted{true};
        std::atomic<int> renders{0};
    };
    auto control = std::make_shared<Control>();
    // The control is queued before the launch, so the loop's first pass can find it. The queue is
    // not the controller's and outlives it, which is why the control is removed by hand at the
    // end.
    SliderRenderTarget::renderQueue()->lockAddObject(control);
    Ref<AppController> c = AppController::init();
    ASSERT_TRUE(c);
    c->applicationDidFinishLaunching();
    EXPECT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return control->renders.load() > 0; }, 10))
        << "the UI-item loop never ran the slider pass";
    c->tearDown();
    // Read after the teardown, when the loop has been stopped, so the number is final. Exactly one
    // is expected: a second drawing would mean that the pass ignores needsRender.
    const int renders = control->renders.load();
    EXPECT_EQ(renders, 1) << "a control that no longer asks is drawn again";
    SliderRenderTarget::renderQueue()->lockRemoveIdenticalPtr(control.get());
}

TEST_F(AppControllerTest, FilesBeforeLaunchAreQueuedAndDispatchedByKind) {
    Opened& opened = installProviders();
    const std::string first = makeFile("first.jexo5"), second = makeFile("second.jexo5"), movie = makeFile("clip.mov");
    // The case never calls applicationDidFinishLaunching. Files are therefore held until it calls
    // delayedLaunch itself, and it can look at the lists before and after.
    Ref<AppController> c = AppController::init();
    // The missing file below leads to an alert at the delayed launch; the answer set here lets
    // that alert return without anyone to press a button.
    setAlertTestAnswer(kAlertDefaultReturn);
    EXPECT_TRUE(c->applicationOpenFile(first));
    EXPECT_TRUE(c->applicationOpenFile(second));
    EXPECT_TRUE(c->applicationOpenFile(movie));
    // The answer is given at once, even before the launch: a missing file gets false, while files
    // that are merely held back get true.
    EXPECT_FALSE(c->applicationOpenFile("/nonexistent/gone.mov"));
    EXPECT_TRUE(opened.projects.empty());
    c->delayedLaunch();
    // The launch starts a new project even though a project file is waiting, and does so once
    // however many files are queued.
    EXPECT_EQ(opened.newProjects, 1);
    EXPECT_EQ(opened.projects, std::vector<std::string>{second});  // the last project wins
    EXPECT_EQ(opened.pageFiles, std::vector<std::string>{movie});  // a movie is not a project
    // After launch: at once, and refused (but answered YES) while locked.
    const std::string still = makeFile("still.png");
    EXPECT_TRUE(c->applicationOpenFile(still));
    EXPECT_EQ(opened.pageFiles.back(), still);
    LockScreenController::activateLockScreen();
    // The true answer does not mean that the file was opened. The count of projects stays at 1,
    // which shows that the lock screen kept it out; a drop on the main window answers false in the
    // same state.
    EXPECT_TRUE(c->applicationOpenFile(first));
    EXPECT_EQ(opened.projects.size(), 1u);
    EXPECT_FALSE(c->mainWindow()->openDroppedFiles({first}));
    LockScreenController::deactivateLockScreen();
    // The same drop goes through once the lock is off, so the refusal before came from the lock
    // and not from the file.
    EXPECT_TRUE(c->mainWindow()->openDroppedFiles({first}));
    EXPECT_EQ(opened.projects.size(), 2u);
    c->tearDown();
}

TEST_F(AppControllerTest, UnservableFilesAreReportedOnceEachAndTheRestStillOpen) {
    removeProviders();
    std::vector<std::string> alerts;
    clearAlertTestAnswer();
    // Collects each alert's message in place of showing it and hands back a default answer, so
    // delayedLaunch returns without waiting for anyone.
    testenv::ScopedAlertPresenter presenter([&](const KXAlertRequest& r) {
        alerts.push_back(r.message);
        return KXAlertAnswer{};
    });
    Ref<AppController> c = AppController::init();
    const std::string unreadable = makeFile("locked.mov");
    // The file exists but grants no permissions, which gives the launch a second kind of refusal
    // beside the missing path.
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    c->applicationOpenFile("/nonexistent/a.mov");
    c->applicationOpenFile(unreadable);
    EXPECT_TRUE(alerts.empty()) << "alerts wait for the delayed launch";
    c->delayedLaunch();
    presenter.end();
    ASSERT_EQ(alerts.size(), 1u) << "one alert holds them all";
    EXPECT_NE(alerts[0].find("/nonexistent/a.mov\": no such file"), std::string::npos) << alerts[0];
    // The first and the last place where the path is found are the same, so the message names it
    // exactly once.
    EXPECT_EQ(alerts[0].find("/nonexistent/a.mov"), alerts[0].rfind("/nonexistent/a.mov")) << alerts[0];
    // Root can read a file whatever its permission bits say, so under root the file counts as
    // readable and this part of the message can't be expected.
    if (getuid() != 0) {
        EXPECT_NE(alerts[0].find("not readable"), std::string::npos) << alerts[0];
    }
    c->tearDown();
}

TEST_F(AppControllerTest, MissingFilesAtLaunchAlertOnceAfterItAndNeverInInstallationMode) {
    Opened& opened = installProviders();
    clearAlertTestAnswer();
    struct Shown {
        std::string title, message;
        int newProjectsBefore;
    };
    std::vector<Shown> shown;
    testenv::ScopedAlertPresenter presenter([&](const KXAlertRequest& r) {
        // The count is copied at the moment the alert is shown. A 1 means that the new project had
        // already been started by then; a 0 would mean that the alert interrupted the launch.
        shown.push_back({r.title, r.message, opened.newProjects});
        return KXAlertAnswer{};
    });
    const std::string movie = makeFile("there.mov");
    for (bool installation : {false, true}) {
        SCOPED_TRACE(installation);
        shown.clear();
        // Both rounds share the fakes and the list of alerts, so they are emptied here; otherwise
        // the second round would be judged on what the first one did.
        opened.newProjects = 0;
        // Set before the controller is made, so the whole launch runs in installation mode. It is
        // removed at the end of the round so that no later launch inherits it.
        if (installation) UserDefaults::standard().setObject("installationMode", Value(true));
        Ref<AppController> c = AppController::init();
        c->applicationOpenFile("/nonexistent/one.mov");
        c->applicationOpenFile(movie);
        c->applicationOpenFile("/nonexistent/two.mov");
        c->delayedLaunch();
        EXPECT_EQ(opened.newProjects, 1);
        if (installation) {
            EXPECT_TRUE(shown.empty()) << "an installation starts unattended";
        } else {
            // Two missing files stand on either side of one that exists. One alert has to name
            // both, so the launch gathers them over the whole queue instead of reporting each as
            // it meets it.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title, "Cannot open files");
            EXPECT_EQ(shown[0].newProjectsBefore, 1) << "the alert comes after the launch";
            EXPECT_NE(shown[0].message.find("one.mov"), std::string::npos) << shown[0].message;
            EXPECT_NE(shown[0].message.find("two.mov"), std::string::npos) << shown[0].message;
        }
        UserDefaults::standard().removeObjectForKey("installationMode");
        c->tearDown();
    }
    presenter.end();
}

// What a project's opening asks during the launch (a damaged file, missing media) is asked after
// it, and never in installation mode.
TEST_F(AppControllerTest, AlertsOfAProjectOpenedAtLaunchComeAfterItAndNeverInInstallationMode) {
    Opened& opened = installProviders();
    clearAlertTestAnswer();
    std::vector<size_t> filesOpenedBefore;
    // Replaces the fake that installProviders put in. It fails like a damaged project and hands
    // its alert to whenShown, which decides when, or whether, the alert runs; the case checks that
    // decision.
    ShellProviders::openProject.install([&](const std::string&) {
        alertpanel::whenShown([&] { KXRunAlertPanel("Project Not Opened", "damaged", "OK"); });
        return false;
    });
    testenv::ScopedAlertPresenter presenter([&](const KXAlertRequest&) {
        // Records how many page files had been opened when the alert came up. The project is
        // queued before the movie, so an alert shown while the project is being opened would
        // record 0, and one shown after the launch records 1.
        filesOpenedBefore.push_back(opened.pageFiles.size());
        return KXAlertAnswer{};
    });
    const std::string project = makeFile("damaged.jexo5"), movie = makeFile("after.mov");
    for (bool installation : {false, true}) {
        SCOPED_TRACE(installation);
        filesOpenedBefore.clear();
        opened.pageFiles.clear();
        if (installation) UserDefaults::standard().setObject("installationMode", Value(true));
        Ref<AppController> c = AppController::init();
        c->applicationOpenFile(project);
        c->applicationOpenFile(movie);
        c->delayedLaunch();
        // The launch opens the project, then the movie; the alert follows both.
        EXPECT_EQ(filesOpenedBefore, installation ? std::vector<size_t>{} : std::vector<size_t>{1});
        UserDefaults::standard().removeObjectForKey("installationMode");
        c->tearDown();
    }
    presenter.end();
    removeProviders();
}

TEST_F(AppControllerTest, SecondLaunchRestoresTheWindowSet) {
    gfx::Rect moved, workspace;
    {
        Ref<AppController> c = AppController::init();
        c->applicationDidFinishLaunching();
        c->mainWindow()->setFrame(gfx::Rect(60, 70, 800, 500), true);
        c->workspaceWindow()->setFrame(gfx::Rect(10, 120, 300, 400), true);
        // The frames are read back instead of reusing the numbers asked for, so any adjustment
        // made by the window itself does not count as a failed restore.
        moved = c->mainWindow()->frame();
        workspace = c->workspaceWindow()->frame();
        c->applicationWillTerminate();
        c->tearDown();
    }
    scanguard::relaunch();  // the quit stopped the scans for the rest of that run
    // The first check reads the defaults in memory. The second opens the file at their path anew,
    // so it passes only if the quit also wrote them to disk.
    ASSERT_TRUE(UserDefaults::standard().objectForKey("mainWindow").isString());
    ASSERT_TRUE(
        UserDefaults::openAt(UserDefaults::standard().path())->objectForKey("workspaceInspectorWindow").isString());
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    EXPECT_EQ(c->mainWindow()->frame(), moved);
    // The inspector windows follow their chains' heights: x and the top edge come back.
    const gfx::Rect restored = c->workspaceWindow()->frame();
    // The height may differ, so only the left and top edges are compared. The y axis points up,
    // which makes the top edge y plus height: a window at y = 120 with height 400 has its top at
    // 520, and one restored with height 350 would have to sit at y = 170.
    EXPECT_DOUBLE_EQ(restored.origin.x, workspace.origin.x);
    EXPECT_DOUBLE_EQ(restored.origin.y + restored.size.height, workspace.origin.y + workspace.size.height);
    c->tearDown();
}

// The project goes with the shell that had it: a later launch in the process starts untitled,
// with nothing to save (it once showed the earlier project's title and asked to save its
// changes before anything was done).
TEST_F(AppControllerTest, ALaterLaunchStartsUntitledWithNothingUnsaved) {
    // The section's snapshot reads this number each time it is called. The project is saved while
    // it is 1; setting it to 2 makes the next snapshot differ from the saved one, and that alone
    // gives the project unsaved changes. It is shared because the registered section keeps the
    // lambda beyond the inner block.
    auto state = std::make_shared<int>(1);
    ProjectSection section;
    section.key = "laterLaunchCase";
    section.snapshot = [state] { return Value(int64_t(*state)); };
    ProjectFileManager::registerSection(section);
    {
        Ref<AppController> c = AppController::init();
        c->applicationDidFinishLaunching();
        Ref<ProjectFileManager> project = ProjectFileManager::mainInstance();
        ASSERT_TRUE(project->saveProject(paths::temporaryFolder() + "/Earlier Show.jexo5"));
        ASSERT_EQ(project->title(), "Earlier Show");
        *state = 2;
        ASSERT_TRUE(project->hasUnsavedChanges());
        c->tearDown();
    }
    // The number is still 2 at this launch. The new project must therefore take its own starting
    // point from the sections as they are now, and not compare them with what the earlier project
    // saved.
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ProjectFileManager> project = ProjectFileManager::mainInstance();
    EXPECT_EQ(project->pathToOpenProject(), "");
    EXPECT_EQ(project->title(), "<Unsaved Project>");
    EXPECT_FALSE(project->hasUnsavedChanges());
    c->tearDown();
    // The section stays registered across both launches, so it has to be taken out here or later
    // cases would have it in their projects.
    ProjectFileManager::unregisterSection(section.key);
}

TEST_F(AppControllerTest, MenuBarShowsEveryMenuAndUnservedActionsAreDisabled) {
    removeProviders();
    // With the providers removed, only actions the shell serves itself can be enabled. The menus
    // are already there after init, without a finished launch.
    Ref<AppController> c = AppController::init();
    std::vector<std::string> titles;
    for (const auto& t : c->mainWindow()->menuBar()->titles()) titles.push_back(t.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"JEXO5", "File", "Edit", "Workspace", "Output", "Windows", "Help"}));
    const auto bar = c->mainWindow()->menuBar()->titles();
    // The point lies 2 to the right of the second title's left edge, so it falls inside "File" and
    // has to find that title's own submenu.
    EXPECT_EQ(c->mainWindow()->menuBar()->submenuAtPoint({bar[1].rect.origin.x + 2, 5}), bar[1].submenu);
    EXPECT_TRUE(menuItem(c, "JEXO5", "Quit JEXO5")->isEnabled());
    EXPECT_TRUE(menuItem(c, "Workspace", "Hardware Learn Toggle")->isEnabled());
    EXPECT_TRUE(menuItem(c, "Windows", "Close Hidden Windows")->isEnabled());
    EXPECT_TRUE(menuItem(c, "Output", "Output Setup")->isEnabled());
    EXPECT_TRUE(menuItem(c, "JEXO5", "Preferences...")->isEnabled());
    EXPECT_TRUE(menuItem(c, "Help", "Report a Bug")->isEnabled());
    EXPECT_TRUE(menuItem(c, "Output", "Fullscreen Toggle")->isEnabled());
    for (auto [menu, title] :
         {std::pair{"File", "New"}, {"File", "Save"}, {"File", "Import Files..."}, {"File", "Open Demo"}}) {
        Ref<ui::MenuItem> item = menuItem(c, menu, title);
        ASSERT_TRUE(item) << title;
        EXPECT_FALSE(item->isEnabled()) << title;
        item->performAction();  // disabled: nothing, and no crash
    }
    c->tearDown();
}

TEST_F(AppControllerTest, HardwareLearnFromItsKeyEquivalentAndRefusedWhileLocked) {
    Ref<AppController> c = AppController::init();
    Ref<ui::MenuItem> item = menuItem(c, "Workspace", "Hardware Learn Toggle");
    // The letter is given in lower case although Shift is held; the modifiers carry the Shift, and
    // the menu's key equivalent has to match this form.
    const auto cmdShiftH = ui::Event::keyEvent(ui::EventType::KeyDown, 0, "h", ui::kCommandKeyMask | ui::kShiftKeyMask);
    EXPECT_TRUE(ui::Application::sharedApplication()->performKeyEquivalent(cmdShiftH));
    EXPECT_TRUE(hardwarelearn::hardwareLearnFlag());
    // The flag changes at once, but the check mark follows through the main queue, so the queue is
    // emptied before the item's state is read.
    dispatch::drainMainQueue();
    EXPECT_EQ(item->state(), ui::ControlState::On);
    LockScreenController::activateLockScreen();
    c->workspaceHLM(item.get());
    // A toggle that got through the lock would have switched learning off. The flag staying on
    // shows that the call was refused, and the same call after unlocking does switch it off.
    EXPECT_TRUE(hardwarelearn::hardwareLearnFlag());
    LockScreenController::deactivateLockScreen();
    c->workspaceHLM(item.get());
    dispatch::drainMainQueue();
    EXPECT_FALSE(hardwarelearn::hardwareLearnFlag());
    EXPECT_EQ(item->state(), ui::ControlState::Off);
    c->tearDown();
}

TEST_F(AppControllerTest, SingleShotLearnsOnWhatIsInspected) {
    // Stands in for a class-wide inspector showing one object.
    struct Shown : ReceiverInspectorHook {
        explicit Shown(Ref<Object> o) : shown(std::move(o)) {}
        void setNeedsRefresh(bool) override {}
        void inspectThisObject(const Ref<Object>&) override {}
        void inspectThisObjectToo(const Ref<Object>&) override {}
        void uninspectThisObject(const Object*) override {}
        void uninspectAll() override {}
        Ref<Object> firstInspectedObject() const override { return shown; }
        Ref<Object> shown;
    };
    Ref<AppController> c = AppController::init();
    Ref<ui::MenuItem> item = menuItem(c, "Workspace", "Single Shot Learn");
    ASSERT_TRUE(item && item->isEnabled());

    Ref<SliderUIObject> slider = SliderUIObject::make();
    const ScopedInspectorHook showSlider(SliderUIObject::inspectorInstance(), std::make_shared<Shown>(slider));
    LockScreenController::activateLockScreen();
    item->performAction();
    EXPECT_EQ(slider->receiverArray()->lockCount(), 0u) << "learned under the lock screen";
    LockScreenController::deactivateLockScreen();
    item->performAction();
    ASSERT_EQ(slider->receiverArray()->lockCount(), 1u) << "an inspected slider with no receiver gets one";
    Ref<KXNodeReceiver> made = slider->receiverArray()->lockFirstObject();
    // Making the receiver is only half of the action: it also has to be waiting for a message.
    EXPECT_TRUE(made->detectFlag());

    // An inspected receiver comes before the inspected control.
    made->stopAllDetects();
    // The first receiver's learning was stopped just before, so its flag can only be on again
    // below if the second action chose the slider instead of the receiver.
    Ref<KXNodeReceiver> receiver = FloatNodeReceiver::createWithSrc("/singleShot/value", false);
    const ScopedInspectorHook showReceiver(FloatNodeReceiver::inspectorInstance(), std::make_shared<Shown>(receiver));
    item->performAction();
    EXPECT_TRUE(receiver->detectFlag());
    EXPECT_FALSE(made->detectFlag());
    // The slider is still inspected during the second action. Its count staying at 1 shows that
    // the inspected receiver was used and no further one was made.
    EXPECT_EQ(slider->receiverArray()->lockCount(), 1u);

    receiver->prepareToBeDeleted();
    slider->prepareToBeDeleted();
    c->tearDown();
}

// A corner added to the corner selection keeps the corners and lets go of the controls
// inspected beside them.
TEST_F(AppControllerTest, AddingACornerDropsTheInspectedControlsButNotTheCorners) {
    // Stands in for the slider class's inspector and counts how often it is told to let everything
    // go.
    struct Counting : ReceiverInspectorHook {
        void setNeedsRefresh(bool) override {}
        void inspectThisObject(const Ref<Object>&) override {}
        void inspectThisObjectToo(const Ref<Object>&) override {}
        void uninspectThisObject(const Object*) override {}
        void uninspectAll() override { ++cleared; }
        Ref<Object> firstInspectedObject() const override { return nullptr; }
        int cleared = 0;
    };
    Ref<AppController> c = AppController::init();
    auto sliders = std::make_shared<Counting>();
    const ScopedInspectorHook showSliders(SliderUIObject::inspectorInstance(), sliders);
    Ref<CompositeeQuadVertex> a = CompositeeQuadVertex::make(), b = CompositeeQuadVertex::make();
    CompositeeQuadVertex::inspectThisObject(a);
    // Read after the first corner is inspected, because that step may clear the sliders too. Only
    // what adding the second corner does is measured, and how many times it clears them is left
    // open.
    const int before = sliders->cleared;
    CompositeeQuadVertex::inspectThisObjectToo(b);
    EXPECT_GT(sliders->cleared, before) << "a slider stays inspected beside the corners";
    EXPECT_TRUE(a->inspected());
    EXPECT_TRUE(b->inspected());
    CompositeeQuadVertex::uninspectAll();
    a->prepareToBeDeleted();
    b->prepareToBeDeleted();
    c->tearDown();
}

TEST_F(AppControllerTest, LockWindowsIsStoredAndReachesTheWindows) {
    Ref<AppController> c = AppController::init();
    Ref<ui::MenuItem> item = menuItem(c, "Windows", "Lock Windows");
    item->performAction();
    // One action has to change three things: the flag the windows ask for, the stored default and
    // the menu's check mark. The second action takes the flag back, so the lock is not left on for
    // later cases.
    EXPECT_TRUE(appservices::windowLock());
    EXPECT_TRUE(UserDefaults::standard().boolForKey("windowLock"));
    EXPECT_EQ(item->state(), ui::ControlState::On);
    item->performAction();
    EXPECT_FALSE(appservices::windowLock());
    c->tearDown();
}

TEST_F(AppControllerTest, QuitAsksFromTheMenuButNotForSignalsOrTheMainWindow) {
    Ref<AppController> c = AppController::init();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Nope"
    EXPECT_FALSE(c->applicationShouldTerminate());
    setAlertTestAnswer(kAlertOtherReturn);  // "Yep"
    EXPECT_TRUE(c->applicationShouldTerminate());
    // The answer is set back to the one that refuses. Quitting is still allowed in installation
    // mode, so there the answer is not consulted.
    setAlertTestAnswer(kAlertDefaultReturn);
    UserDefaults::standard().setObject("installationMode", Value(true));
    EXPECT_TRUE(c->applicationShouldTerminate());
    UserDefaults::standard().removeObjectForKey("installationMode");
    // Quitting saves the window set.
    UserDefaults::standard().removeObjectForKey("mainWindow");
    c->quitWithoutAsking();
    // The key was removed before quitting, so finding a string here means that this quit wrote it.
    EXPECT_TRUE(UserDefaults::standard().objectForKey("mainWindow").isString());
    c->tearDown();
}

TEST_F(AppControllerTest, ClosingWindowsByScreenEndsWhenAWindowStaysListed) {
    Ref<AppController> c = AppController::init();
    // A modular window far off every screen whose content view stays listed after closing.
    const gfx::Rect far(90000, 90000, 200, 100);
    auto view = ModularWindowContentView::initWithFrame(gfx::Rect(0, 0, 200, 100));
    auto window = ui::Window::initWithContentRect(far, ui::kBorderlessWindowMask);
    window->setContentView(view);
    window->setFrame(far, false);
    size_t closed = 0;
    // Every window matches the condition, and this one stays in the list after it is closed. A
    // loop that ran until no window matched would never end, so the time limit turns that into a
    // failure instead of a hang.
    testenv::finishWithin(std::chrono::seconds(30), "closing windows by screen went round a window that stays listed",
                          [&] { closed = c->closeModularWindowsWhere([](const gfx::Rect&) { return true; }); });
    // The window counts once even though it is still listed, so each window is closed at most one
    // time in a pass.
    EXPECT_EQ(closed, 1u);
    const auto& listed = ModularWindowContentView::_modWinContentViewArray();
    // Checks the premise of the case: if the view left the list on closing, the pass above would
    // end by itself and prove nothing.
    EXPECT_TRUE(listed->lockContainsIdenticalPtr(view)) << "the fixture no longer shows the fault";
    // The other two ways of closing windows run while the view is still listed. Nothing is
    // compared; they only have to return.
    c->closeHiddenWindowsUsed(nullptr);
    c->closeNonMainWindowsUsed(nullptr);
    c->tearDown();
}

TEST_F(AppControllerTest, InstallationModeHidesTheInspectorWindowsAtLaunch) {
    UserDefaults::standard().setObject("installationMode", Value(true));
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    EXPECT_FALSE(c->workspaceWindow()->isVisible());
    EXPECT_FALSE(c->inspectorWindow()->isVisible());
    EXPECT_TRUE(c->mainWindow()->isVisible());
    c->tearDown();
    UserDefaults::standard().removeObjectForKey("installationMode");
    // The second launch, without the mode, has to show the window again: hiding it at an
    // unattended start must not be remembered as the user's own arrangement.
    Ref<AppController> d = AppController::init();
    d->applicationDidFinishLaunching();
    EXPECT_TRUE(d->workspaceWindow()->isVisible());
    d->tearDown();
}

// A launch makes the preferences window once its windows are up, before the delayed launch: the
// panes' stored settings and a new user's fallbacks are in place by then, and the menu item shows it.
TEST_F(AppControllerTest, ALaunchMakesThePreferencesWindowBeforeTheDelayedLaunch) {
    // The fallback is only seen being stored if no earlier value is there, so the key is cleared
    // first.
    UserDefaults::standard().removeObjectForKey("triggerPresetOnOpen");
    shell::installProviders();
    Ref<AppController> c = AppController::launch({});
    ASSERT_TRUE(c);
    // launch returns before the start-up is complete. The rest runs in the event loop, which has
    // to turn until the delayed launch is over.
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return c->finishedLaunching(); }, 20));
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->shownIndex(), 0) << "its awake step shows the first section";
    EXPECT_EQ(UserDefaults::standard().integerForKey("triggerPresetOnOpen"), 1)
        << "a pane's fallback, stored as it woke";
    EXPECT_TRUE(c->workspaceWindow()->isVisible());
    Ref<ui::MenuItem> item = menuItem(c, "JEXO5", "Preferences...");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    // The window exists from the launch on but stays hidden until the menu action asks for it.
    EXPECT_FALSE(prefs->window()->isVisible());
    c->appMenuPrefs(nullptr);
    EXPECT_TRUE(prefs->window()->isVisible());
    EXPECT_EQ(J5PrefsController::sharedController(), prefs) << "made once";
    c->tearDown();
    EXPECT_FALSE(J5PrefsController::sharedController());
}

// A new user's panes store their fallbacks one by one through the start-up and launch finishing:
// the defaults file is written once for all of them, when launch finishing ends.
TEST_F(AppControllerTest, ANewUsersLaunchWritesTheDefaultsOnce) {
    UserDefaults& defaults = UserDefaults::standard();
    // An earlier case of this run made the user: a fresh process has a new one.
    if (std::filesystem::exists(defaults.path())) return testenv::expectPassesAfresh();
    shell::installProviders();
    // The count runs for the whole process, so the case compares it with this reading instead of
    // expecting an absolute number.
    const uint64_t before = defaults.writeCount();
    Ref<AppController> c = AppController::launch({});
    ASSERT_TRUE(c);
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return c->finishedLaunching(); }, 20));
    // More than one write would mean that a fallback was saved on its own, outside the batch; none
    // would mean that the new user's settings never reached the disk.
    EXPECT_EQ(defaults.writeCount() - before, 1u);
    EXPECT_EQ(defaults.integerForKey("triggerPresetOnOpen"), 1) << "a pane's fallback, stored";
    EXPECT_TRUE(std::filesystem::exists(defaults.path()));
    c->tearDown();
}

// A launch builds its inspectors, menus and windows in launch finishing, while the delayed launch
// waits: by the time that runs it has what a start-up in one go has. An inspector asked for
// before the launch builds it is the one the launch then uses.
TEST_F(AppControllerTest, TheDelayedLaunchFindsWhatAStartUpInOneGoBuilds) {
    installProviders();
    Ref<BoolNodeReceiverInspector> early = BoolNodeReceiverInspector::install();
    ASSERT_TRUE(early);
    // Stays empty until the hook below runs, so the case can tell a delayed launch that found
    // nothing from one that never started a project.
    std::optional<Built> atDelayedLaunch;
    // Declared before the hook, which captures it by reference and dereferences it. This works
    // because the hook runs later, from the event loop, when launch has returned and the
    // controller has been assigned; a launch that started the project before returning would find
    // a null reference here.
    Ref<AppController> c;
    // A queued file makes the delayed launch start a new project before it opens the file.
    ShellProviders::newProject.install([&] { atDelayedLaunch = built(*c); });
    c = AppController::launch({makeFile("queued.txt")});
    ASSERT_TRUE(c);
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return c->finishedLaunching(); }, 20));
    ASSERT_TRUE(atDelayedLaunch) << "the delayed launch started no project";
    EXPECT_TRUE(atDelayedLaunch->inspectorWindowsShown);
    EXPECT_EQ(BoolNodeReceiverInspector::install(), early);
    const auto registered = InspectorChainManager::registeredInspectors();
    // Getting the same object back from install does not rule out that the launch registered it
    // again, so its entries in the list are counted as well.
    EXPECT_EQ(std::count(registered.begin(), registered.end(), std::static_pointer_cast<InspectorObject>(early)), 1);
    {
        // Inspecting through the receiver's class has to reach the early inspector, which ties the
        // class slot, the registered list and the object made before the launch together.
        Ref<BoolNodeReceiver> receiver = BoolNodeReceiver::createWithSrc("/asked/early", true);
        BoolNodeReceiver::inspectThisObject(receiver);
        EXPECT_EQ(early->firstInspectedObject(), receiver) << "the class slot does not lead to the early inspector";
        BoolNodeReceiver::uninspectAll();
        receiver->prepareToBeDeleted();
    }
    c->tearDown();
    c.reset();

    // Also replaces the newProject hook set above. That one reads the first controller, which has
    // just been released, and must not run during the second launch.
    installProviders();
    Ref<AppController> d = AppController::init();
    d->applicationDidFinishLaunching();
    // Taken straight after the call returns, without running the event loop, since this way of
    // starting builds everything before it comes back.
    const Built inOneGo = built(*d);
    EXPECT_TRUE(inOneGo.inspectorWindowsShown);
    // The four sets have to match exactly in both directions: a name the staged launch has too
    // many fails as much as one it has not built yet. The message lists the extra names with "+"
    // and the missing ones with "-".
    EXPECT_EQ(atDelayedLaunch->seams, inOneGo.seams) << difference(atDelayedLaunch->seams, inOneGo.seams);
    EXPECT_EQ(atDelayedLaunch->inspectors, inOneGo.inspectors)
        << difference(atDelayedLaunch->inspectors, inOneGo.inspectors);
    EXPECT_EQ(atDelayedLaunch->nodes, inOneGo.nodes) << difference(atDelayedLaunch->nodes, inOneGo.nodes);
    EXPECT_EQ(atDelayedLaunch->menus, inOneGo.menus) << difference(atDelayedLaunch->menus, inOneGo.menus);
    d->tearDown();
}

// The main window is shown before the inspector windows, and is the key window once they are up.
TEST_F(AppControllerTest, TheMainWindowEndsKeyWithTheInspectorWindowsShown) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    EXPECT_TRUE(c->workspaceWindow()->isVisible());
    EXPECT_TRUE(c->inspectorWindow()->isVisible());
    EXPECT_TRUE(c->mainWindow()->isVisible());
    // The window system grants the keys asynchronously, so the loop runs until the main window has
    // them instead of asking once.
    EXPECT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return c->mainWindow()->isKeyWindow(); }, 10))
        << "an inspector window took the keys from the main window";
    c->tearDown();
}

TEST_F(AppControllerTest, ClosingTheMainWindowQuitsAndSaves) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    // Cleared so that the string waited for below can only come from this quit and not from an
    // earlier case.
    UserDefaults::standard().removeObjectForKey("mainWindow");
    // Closing asks the quit question as the menu does; "Yep" quits.
    setAlertTestAnswer(kAlertOtherReturn);
    c->mainWindow()->performClose();
    // The quit is carried out through the event loop after performClose returns, so the stored
    // window set is waited for.
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil(
        [] { return UserDefaults::standard().objectForKey("mainWindow").isString(); }, 5))
        << "closing the main window did not quit";
    c->tearDown();
}

// Quitting saves the asset libraries the session made and makes none just to save it: a
// library made at quit scans its folders and builds its kernels on the way out.
TEST_F(AppControllerTest, QuitSavesTheAssetLibrariesTheSessionMadeAndMakesNoOther) {
    // The libraries belong to the process and may be left from earlier cases. Tearing all three
    // down makes sure that whatever exists later was made by this launch.
    AssetMgrVidFX::tearDownMainInstance();
    AssetMgrCompModes::tearDownMainInstance();
    AssetMgrNumFX::tearDownMainInstance();
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    // A launch with no layer makes the effect libraries (the effects tab lists them) and no
    // composition-mode library.
    Ref<AssetMgrVidFX> effects = AssetMgrVidFX::existingInstance();
    ASSERT_TRUE(effects);
    // existingInstance only looks and never makes a library. Asking through mainInstance would
    // make the very library whose absence is checked here and again after the quit.
    ASSERT_FALSE(AssetMgrCompModes::existingInstance());
    // A library whose first scan the quit stops keeps its file as it was: this one is scanned.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return effects->scanned(); }, 60));
    // With the file gone, its presence after the quit proves that the library was saved then.
    std::filesystem::remove(effects->libraryPath());
    c->applicationWillTerminate();
    EXPECT_FALSE(AssetMgrCompModes::existingInstance()) << "made at quit only to be saved";
    EXPECT_TRUE(std::filesystem::exists(effects->libraryPath())) << "the library made was saved";
    c->tearDown();
}

TEST_F(AppControllerTest, OptionShowsTheHiddenHelpItemWhichTogglesTheGammaWave) {
    // No X server: the main screen is the virtual one, which has no tables.
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // The value was copied into a string first, since the pointer getenv gives is not to be relied
    // on once the variable is removed. It is put back at the end for the cases that follow.
    unsetenv("DISPLAY");
    Ref<AppController> c = AppController::init();
    const Ref<ui::Menu>& help = c->helpMenu();
    const size_t plain = help->items().size();
    // The menu is opened twice with the key held, and the count may still grow by only one: the
    // hidden item must not be added again when it is already there.
    c->menuWillOpenWithModifiers(help.get(), ui::kAlternateKeyMask);
    c->menuWillOpenWithModifiers(help.get(), ui::kAlternateKeyMask);
    ASSERT_EQ(help->items().size(), plain + 1);
    Ref<ui::MenuItem> shrug = help->items().back();
    EXPECT_EQ(shrug->title(), "\u00AF\\_(\u30C4)_/\u00AF");
    {
        logging::Capture log;
        shrug->performAction();
        // Without a display the action has nothing to work on, so it has to log the error and
        // leave the effect off instead of reporting it as on.
        EXPECT_FALSE(c->gammaWave()->isOn());
        EXPECT_TRUE(log.contains("\t\terr: displayID nil, enable"));
    }
    // Opening the menu without the key takes the item out again, so the count returns to what it
    // was at the start.
    c->menuWillOpenWithModifiers(help.get(), 0);
    EXPECT_EQ(help->items().size(), plain);
    c->menuWillOpenWithModifiers(c->menu().get(), ui::kAlternateKeyMask);  // another menu: nothing
    EXPECT_EQ(help->items().size(), plain);
    c->tearDown();
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}
