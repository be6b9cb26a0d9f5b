// The machine checks: the GPU table of rendering defaults, the first-launch fill-in, the memory
// threshold, the launch checks shown once each, and the gamma-wave animation.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>

#include "app/shell/checks/KXStatChecker.h"
#include "app/shell/checks/SystemChecks.h"
#include "app/shell/panels/EasterEggGammaWave.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/Context.h"
#include "tests/support/Afresh.h"
#include "tests/support/ScopedAlertPresenter.h"
#include "tests/support/TestEnvironment.h"

// Checks the rendering defaults, the launch checks and the gamma wave mostly with made-up names,
// measurements, tables and times, so that the results do not depend on the machine. A few cases
// read the real driver and memory instead. Defaults, the renderer's name and the list of alerts
// already shown belong to the whole process, so cases reset them or put them back. Where something
// happens only once per process, the case hands itself to a fresh one.
TEST(SystemChecksTest, GPUTableOfRenderingDefaults) {
    struct Row {
        std::optional<std::string> name;
        int mode;
        bool vbl, doubleBuffered;
    } rows[] = {
        {std::nullopt, 0, true, true},
        {"AMD Radeon X1900", 2, false, false},
        {"ATI Radeon X1600", 2, true, false},
        {"AMD Radeon Pro 560", 0, true, false},
        {"NVIDIA GeForce 8600M GT", 2, true, true},
        {"NVIDIA GeForce RTX 3060", 0, true, true},
        {"Mesa Intel(R) UHD Graphics 620", 0, true, false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 0, true, true},
    };
    for (const Row& r : rows) {
        const GPURenderingDefaults d = KXStatChecker::defaultsForRenderer(r.name);
        EXPECT_EQ(d.displayOutputMode, r.mode) << r.name.value_or("(none)");
        EXPECT_EQ(d.vblSync, r.vbl) << r.name.value_or("(none)");
        EXPECT_EQ(d.doubleBufferedOutputs, r.doubleBuffered) << r.name.value_or("(none)");
    }
}

TEST(SystemChecksTest, FirstLaunchFillsInAndLaterLaunchesKeepUserSettings) {
    UserDefaults& d = UserDefaults::standard();
    // A launch of this run filled them in already: a fresh process is a first launch.
    if (d.boolForKey("AutoPopulatedRenderingPrefs")) return testenv::expectPassesAfresh();
    // The driver's name comes back for the later cases.
    const std::shared_ptr<void> driversName(
        nullptr, [name = KXStatChecker::gpuRendererName()](void*) { KXStatChecker::setRendererNameForTesting(name); });
    // The name to put back has been read by now, as a lambda's init capture is evaluated where the
    // lambda is written.
    KXStatChecker::setRendererNameForTesting(std::string("AMD Radeon X1900"));
    d.setObject("VBLSync", Value(true));  // set before the first launch: reset and filled in
    EXPECT_TRUE(KXStatChecker::checkForAutoPopulatedRenderingPrefs());
    // The value set before is overwritten by the one for this card, which the table above gives as
    // false.
    EXPECT_FALSE(d.boolForKey("VBLSync"));
    EXPECT_EQ(d.integerForKey("displayOutputMode"), 2);
    EXPECT_TRUE(d.boolForKey("displayDrivenRenderer"));
    EXPECT_TRUE(d.boolForKey("AutoPopulatedAdvancedRenderingPrefs"));
    d.setObject("VBLSync", Value(true));
    EXPECT_FALSE(KXStatChecker::checkForAutoPopulatedRenderingPrefs());
    // The first fill-in marked the advanced settings as done too, so this finds nothing to do.
    EXPECT_FALSE(KXStatChecker::checkForAutoPopulatedAdvancedRenderingPrefs());
    KXStatChecker::populateDefaultRenderingPrefs();
    // The setting changed after the first launch survives both checks and a direct call of the
    // fill-in.
    EXPECT_TRUE(d.boolForKey("VBLSync"));
}

// The GL strings read ahead on a thread of their own are the driver's (read through a context
// outside the share group), and once read no other read starts.
TEST(SystemChecksTest, TheGPUNameReadAheadIsTheDriversAndIsReadOnce) {
    KXStatChecker::readGPUStringsAhead();
    const std::optional<std::string> name = KXStatChecker::gpuRendererName();
    std::optional<std::string> expected;
    {
        // The block lets this context go before the rest of the case runs.
        Ref<gl::Context> ctx = gl::Context::create();
        ASSERT_TRUE(ctx && ctx->makeCurrent());
        // glGetString gives null on failure. The text is copied while the context is still
        // current.
        if (auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) expected = std::string(r);
        gl::Context::clearCurrent();
    }
    // Without this, two absent names would compare equal and the case would pass.
    ASSERT_TRUE(expected);
    EXPECT_EQ(name, expected);
    const std::optional<std::string> version = KXStatChecker::gpuVersionString();
    ASSERT_TRUE(version);
    EXPECT_NE(version->find("Mesa"), std::string::npos) << *version;
    // The thread goes on to warm the driver up; once it has ended it is not started again.
    KXStatChecker::finishReadAhead();
    // Counted only after the read-ahead thread has ended; otherwise its ending could hide a newly
    // started one.
    const size_t before = testenv::settledThreadCount();
    KXStatChecker::readGPUStringsAhead();
    EXPECT_EQ(testenv::settledThreadCount(), before) << "read already: no thread";
    EXPECT_EQ(KXStatChecker::gpuRendererName(), expected);
}

TEST(SystemChecksTest, MemoryThresholdAndFileBudget) {
    // The amounts are in KiB, so the threshold lies between 99 and 101 MiB.
    EXPECT_TRUE(KXStatChecker::belowThreshold(99 * 1024));
    EXPECT_FALSE(KXStatChecker::belowThreshold(101 * 1024));
    // A negative amount counts as below the threshold too.
    EXPECT_TRUE(KXStatChecker::belowThreshold(-2));
    EXPECT_GT(KXStatChecker::availableRAM(), 0);
    // A start-up of this run computed it already: a fresh process has not.
    if (KXStatChecker::maxFileHandlerCount() != 0) return testenv::expectPassesAfresh();
    KXStatChecker::computeMaxFileHandlerCount();
    EXPECT_GT(KXStatChecker::maxFileHandlerCount(), 0);
}

TEST(SystemChecksTest, EachFailingCheckHasItsText) {
    // The version string, 10 GiB of free disk, a writable user folder with its path, and 4e6 KiB
    // of memory, about 3.8 GiB. The LL suffix is needed because 10 << 30 does not fit a 32-bit
    // int.
    SystemMeasurements good{std::string("4.5 (Compatibility Profile) Mesa 22.3.6"), 10LL << 30, true, "/u", 4e6};
    // Has to be empty, so that a failure below can only come from the one value spoiled.
    EXPECT_TRUE(SystemChecks::evaluate(good).empty());
    struct Bad {
        const char* id;
        std::function<void(SystemMeasurements&)> spoil;
        const char* text;
    } bad[] = {
        {"gl", [](SystemMeasurements& m) { m.glVersion = "2.1 Mesa"; }, "needs OpenGL 3.3"},
        {"gl", [](SystemMeasurements& m) { m.glVersion = std::nullopt; }, "could not make an OpenGL context"},
        {"disk", [](SystemMeasurements& m) { m.freeDiskBytes = 100LL << 20; }, "Only 100 MB are free"},
        {"userFolder", [](SystemMeasurements& m) { m.userFolderWritable = false; },
         "cannot write to its user folder /u"},
        {"memory", [](SystemMeasurements& m) { m.availableRAMKiB = 50 * 1024; }, "running low on available memory"},
    };
    for (const Bad& b : bad) {
        // A new copy for each row, so that one spoiled value does not carry over to the next.
        SystemMeasurements m = good;
        b.spoil(m);
        auto failures = SystemChecks::evaluate(m);
        // An assertion, as the lines below read the first failure.
        ASSERT_EQ(failures.size(), 1u) << b.id;
        EXPECT_EQ(failures[0].id, b.id);
        EXPECT_NE(failures[0].message.find(b.text), std::string::npos) << failures[0].message;
    }
    // The first two numbers count; the third and the text after it are ignored.
    EXPECT_EQ(SystemChecks::parseGLVersion("3.3.0 NVIDIA"), (std::pair{3, 3}));
    // Text without a leading number gives no version at all.
    EXPECT_FALSE(SystemChecks::parseGLVersion("OpenGL ES"));
}

TEST(SystemChecksTest, LaunchShowsAnUnwritableUserFolderOnceAndGoesOn) {
    SystemChecks::resetShown();  // a launch of its own, whatever an earlier case showed
    std::vector<std::string> shown;
    clearAlertTestAnswer();
    // Records the titles in place of showing the alerts and answers each at once.
    testenv::ScopedAlertPresenter presenter([&](const KXAlertRequest& r) {
        shown.push_back(r.title);
        return KXAlertAnswer{};
    });
    const std::string missing = "/nonexistent/jexo-user";
    auto first = SystemChecks::runAtLaunch(missing);
    auto second = SystemChecks::runAtLaunch(missing);
    presenter.end();
    // The second run finds the same failures again; only the alert is held back, so the title is
    // counted once.
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "User folder not writable"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "OpenGL too old"), 0);  // llvmpipe offers 4.5
}

namespace {
GammaTables flat(float v, size_t n = 256) {
    // The parentheses make n entries that all hold v.
    return {std::vector<float>(n, v), std::vector<float>(n, v), std::vector<float>(n, v)};
}
}  // namespace

TEST(SystemChecksTest, GammaWaveBlendsInThrottlesAndRestores) {
    const GammaTables old = flat(0.5f);
    const GammaTables start = EasterEggGammaWave::waveTables(old, 0);
    // At time 0 the wave has no share yet, so the display's own tables come back unchanged.
    EXPECT_FLOAT_EQ(start.red[10], 0.5f);
    const GammaTables later = EasterEggGammaWave::waveTables(old, 3);
    const double a = 2 * M_PI * 10 / 256 + 3;
    // By time 3 the old tables no longer count. For entry 10, a is about 3.245, which gives red
    // about 0.003 and blue about 0.812, both far from the old 0.5.
    EXPECT_NEAR(later.red[10], (std::cos(a) + 1) / 2, 1e-5);
    EXPECT_NEAR(later.blue[10], (std::sin(0.76 * a) + 1) / 2, 1e-5);

    int writes = 0, restores = 0;
    // The functions, in order: find the display, read its tables (0 for success), write tables,
    // restore them.
    auto wave = EasterEggGammaWave::init({[] { return std::optional<uint32_t>(7); },
                                          [&](uint32_t, GammaTables& t) {
                                              t = old;
                                              return 0;
                                          },
                                          [&](const GammaTables&) { ++writes; }, [&] { ++restores; }});
    // A clock that moves only when the loop below advances it, so the throttling does not depend
    // on the machine's speed.
    auto now = EasterEggGammaWave::Clock::time_point{};
    wave->setNowForTesting([&] { return now; });
    wave->toggle();
    ASSERT_TRUE(wave->isOn());
    for (int frame = 0; frame < 60; ++frame) {  // one second at 60 frames per second
        wave->update();
        now += std::chrono::microseconds(16667);
    }
    // The 60 updates in one second must lead to fewer than half as many writes, yet enough for the
    // wave to keep moving.
    EXPECT_LE(writes, 27);
    EXPECT_GE(writes, 20);
    wave->toggle();
    EXPECT_FALSE(wave->isOn());
    EXPECT_EQ(restores, 1);
    const int before = writes;
    wave->update();
    // Once off, an update writes nothing, so the restored tables stay in place.
    EXPECT_EQ(writes, before);

    auto nothing = EasterEggGammaWave::init();
    nothing->toggle();
    // Without functions to reach a display, toggling leaves the animation off.
    EXPECT_FALSE(nothing->isOn());
}

// A display without tables to read (no screen, no gamma on its CRTC, a short read) leaves the
// animation off with one line that says why, and nothing written.
TEST(SystemChecksTest, GammaWaveStaysOffWithOneLineWhenTheTablesCannotBeRead) {
    // The rows cover no display, a read that reports error 3, and two reads that succeed with 0 or
    // 513 entries. A wrong number of entries is logged as -1, an error as its own code.
    struct Case {
        std::optional<uint32_t> display;
        int err;
        size_t entries;
        const char* line;
    };
    const Case cases[] = {
        {std::nullopt, 0, 256, "\t\terr: displayID nil, enable"},
        {7, 3, 0, "\t\terr: 3d at CGGetDisplayTransferByTable() in enable"},
        {7, 0, 0, "\t\terr: -1d at CGGetDisplayTransferByTable() in enable"},
        {7, 0, 513, "\t\terr: -1d at CGGetDisplayTransferByTable() in enable"},
    };
    for (const Case& k : cases) {
        int writes = 0;
        auto wave = EasterEggGammaWave::init({[&] { return k.display; },
                                              [&](uint32_t, GammaTables& t) {
                                                  // The tables get the row's size even where an error
                                                  // is returned with them.
                                                  t = flat(0.5f, k.entries);
                                                  return k.err;
                                              },
                                              [&](const GammaTables&) { ++writes; }, [] {}});
        // Starts after the animation is made, so only lines from toggling and updating are caught.
        logging::Capture log;
        wave->toggle();
        // An update after the failed start must neither write nor log a second line.
        wave->update();
        EXPECT_FALSE(wave->isOn()) << k.line;
        EXPECT_EQ(writes, 0) << k.line;
        EXPECT_EQ(log.lines(), std::vector<std::string>{k.line});
    }
}
