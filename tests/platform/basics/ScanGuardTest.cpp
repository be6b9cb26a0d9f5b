// A file whose reader crashed a run is left out while it is unchanged, said once in the log and
// in an alert; a run killed or crashed elsewhere blames no file, a run still going keeps its
// markers, and a finished read leaves none.

#include "platform/basics/ScanGuard.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/crash/CrashHandler.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* kChildReads = "JEXO_TEST_SCANGUARD_READS";
constexpr const char* kChildDies = "JEXO_TEST_SCANGUARD_DIES";

[[gnu::noinline]] void crashHere() {
    auto* page = static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    *page = 1;
}

// The child: this program started afresh in the test's home, with the crash handler, dying
// (without a core file) while a thread reads the file named: the reader crashes ("reader"),
// another thread does ("elsewhere"), or the process is killed ("killed"). It runs before the
// tests.
[[maybe_unused]] const int childDied = [] {
    const char* path = std::getenv(kChildReads);
    if (!path) return 0;
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    crash::setCrashingThreadHook(scanguard::crashedHere);
    crash::install({crash::defaultRecordsFolder(), "test"});
    const std::string dies = std::getenv(kChildDies) ? std::getenv(kChildDies) : "reader";
    if (dies == "reader") {
        const scanguard::Reading reading(path);
        crashHere();
    }
    std::atomic<bool> reading{false};
    std::thread([&] {
        const scanguard::Reading held(path);
        reading = true;
        for (;;) pause();
    }).detach();
    while (!reading) std::this_thread::yield();
    if (dies == "killed") raise(SIGKILL);
    crashHere();
    _exit(0);
}();

void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

size_t markers() {
    std::error_code error;
    size_t n = 0;
    for (fs::directory_iterator it(paths::stateFolder() + "/reading", error), end; !error && it != end;
         it.increment(error))
        ++n;
    return n;
}

struct ScanGuardTest : ::testing::Test {
    void SetUp() override {
        std::error_code error;
        fs::remove_all(paths::stateFolder(), error);
        scanguard::relaunch();
    }
    void TearDown() override { scanguard::relaunch(); }
};
}  // namespace

TEST_F(ScanGuardTest, AFileBeingReadWhenARunDiedIsLeftOutUntilItChanges) {
    const std::string bad = testenv::makeTempFolder("scan") + "/Bad File\nwith a newline.vuo";
    const std::string good = fs::path(bad).parent_path() / "Good.vuo";
    write(bad, "bad");
    write(good, "good");
    {
        const scanguard::Reading reading(good);
        EXPECT_EQ(markers(), 1u);
    }
    EXPECT_EQ(markers(), 0u) << "a finished read leaves its marker";

    const int status = testenv::spawnSelf({std::string(kChildReads) + "=" + bad});
    ASSERT_NE(status, -1);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child lived";
    EXPECT_EQ(markers(), 1u);

    scanguard::relaunch();
    logging::Capture log;
    EXPECT_FALSE(scanguard::skips(good));
    EXPECT_TRUE(scanguard::skips(bad));
    EXPECT_TRUE(scanguard::skips(bad));
    EXPECT_EQ(markers(), 0u);
    EXPECT_EQ(scanguard::skippedPaths(), std::vector<std::string>{bad});
    EXPECT_EQ(log.count("the file is left out until it changes"), 1u);
    EXPECT_EQ(log.count("is left out: a run ended while it read the file"), 1u) << "once a run";
    dispatch::drainMainQueue();
    EXPECT_EQ(log.count("Files Left Out"), 1u) << "no alert";

    // Later launches leave it out as long as it is as it was, and tell no more.
    scanguard::relaunch();
    EXPECT_TRUE(scanguard::skips(bad));
    dispatch::drainMainQueue();
    EXPECT_EQ(log.count("Files Left Out"), 1u);
    write(bad, "mended");
    EXPECT_FALSE(scanguard::skips(bad)) << "a changed file is read again";
    scanguard::relaunch();
    EXPECT_FALSE(scanguard::skips(bad));
    EXPECT_TRUE(scanguard::skippedPaths().empty());
}

TEST_F(ScanGuardTest, ARunThatDiedOutsideTheReaderBlamesNoFile) {
    for (const char* dies : {"elsewhere", "killed"}) {
        const std::string file = testenv::makeTempFolder("scan") + "/Innocent.fs";
        write(file, "x");
        const int status =
            testenv::spawnSelf({std::string(kChildReads) + "=" + file, std::string(kChildDies) + "=" + dies});
        ASSERT_TRUE(WIFSIGNALED(status)) << dies << ": the child lived";
        ASSERT_EQ(markers(), 1u) << dies << ": the child read nothing";
        scanguard::relaunch();
        logging::Capture log;
        EXPECT_FALSE(scanguard::skips(file)) << dies;
        EXPECT_TRUE(scanguard::skippedPaths().empty()) << dies;
        EXPECT_EQ(markers(), 0u) << dies << ": the dead run's marker stays";
        dispatch::drainMainQueue();
        EXPECT_EQ(log.count("Files Left Out"), 0u) << dies;
    }
}

TEST_F(ScanGuardTest, MarkersOfARunStillGoingAndDamagedOnesAreNoSkips) {
    const std::string file = testenv::makeTempFolder("scan") + "/Busy.fs";
    write(file, "x");
    const std::string folder = paths::stateFolder() + "/reading";
    // The parent of this process (ctest, a shell) still runs.
    write(folder + "/" + std::to_string(getppid()) + ".0.crashed", "1 1\n" + file);
    write(folder + "/999999999.0.crashed", "no numbers\n" + file);
    write(folder + "/junk", "1 1\n" + file);
    scanguard::relaunch();
    EXPECT_FALSE(scanguard::skips(file));
    EXPECT_TRUE(fs::exists(folder + "/" + std::to_string(getppid()) + ".0.crashed"))
        << "another run's marker was taken";
    EXPECT_FALSE(fs::exists(folder + "/999999999.0.crashed"));
    EXPECT_FALSE(fs::exists(folder + "/junk"));
}
