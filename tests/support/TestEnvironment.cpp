#include "tests/support/TestEnvironment.h"

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace testenv {
namespace {
std::string home;
void removeHome() {
    std::error_code ec;
    if (!home.empty() && !std::getenv("JEXO_KEEP_TEST_HOME")) std::filesystem::remove_all(home, ec);
}

// gdb's environment, made before the tests start: the process's may be changing meanwhile.
std::string gdbPathEntry = "PATH=/usr/bin:/bin";

// Prints every thread's stack to stderr through gdb, when it is installed.
void printThreadStacks() {
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(getpid());
    const char* argv[] = {
        "gdb", "-nx", "-batch", "-p", pid.c_str(), "-ex", "set pagination off", "-ex", "thread apply all bt", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t child = 0;
    const char* envp[] = {gdbPathEntry.c_str(), nullptr};
    if (posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char* const*>(argv),
                     const_cast<char* const*>(envp)) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
    } else {
        std::fprintf(stderr, "test watchdog: gdb is not installed; no stacks\n");
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Whether the thread sleeps (state S) in a futex wait.
bool waitsInAFutex(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The command name in parentheses may hold spaces: the state follows its last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') return false;
    std::ifstream syscallFile(task + "/syscall");
    long number = -1;
    return syscallFile >> number && number == SYS_futex;
}

// A test process still running after JEXO_TEST_WATCHDOG seconds (default 90, under ctest's
// time-out) prints its threads' stacks, so that a hang leaves its cause in the log. It only
// reports: the process runs on.
void startWatchdog() {
    double seconds = 90;
    if (const char* value = std::getenv("JEXO_TEST_WATCHDOG")) seconds = std::atof(value);
    if (!(seconds > 0)) return;
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        std::fprintf(stderr, "test watchdog: still running after %g s; the threads' stacks follow\n", seconds);
        std::fflush(stderr);
        printThreadStacks();
    }).detach();
}
}  // namespace

void prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "jexo-test-XXXXXX").string();
        if (char* dir = mkdtemp(tmpl.data())) home = dir;
        setenv("JEXO_HOME", home.c_str(), 1);
        // The tests' own files (::testing::TempDir()) go into the home too, so they go with it;
        // a child process keeps its parent's, which outlives it.
        if (!home.empty()) setenv("TEST_TMPDIR", home.c_str(), 0);
        setenv("JEXO_UNDER_TEST", "1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Setting a variable the environment lacks reallocates its array, which a getenv on
        // another thread may be reading then. The frame-sharing tests set their folder while
        // the asset scans run: the variable is made here, before any thread, empty (which the
        // frame-sharing code reads as unset), so their sets replace it in place.
        setenv("JEXO_FRAMESHARING_DIR", "", 0);
        std::atexit(removeHome);
        if (const char* path = std::getenv("PATH")) gdbPathEntry = std::string("PATH=") + path;
        startWatchdog();
    });
}

const std::string& homeFolder() {
    prepare();
    return home;
}

std::string makeTempFolder(const std::string& prefix) {
    std::string tmpl = homeFolder() + "/" + prefix + "-XXXXXX";
    char* dir = mkdtemp(tmpl.data());
    return dir ? std::string(dir) : std::string();
}

void keepStepping(std::chrono::milliseconds limit, const std::string& what,
                  const std::function<void(const std::function<void()>& step)>& fn) {
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        uint64_t steps = 0;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread watcher([state, limit, what] {
        std::unique_lock lock(state->lock);
        for (;;) {
            const uint64_t seen = state->steps;
            if (state->changed.wait_for(lock, limit, [&] { return state->done || state->steps != seen; })) {
                if (state->done) return;
                continue;
            }
            ADD_FAILURE() << "stalled: " << what;
            std::fflush(stdout);
            std::fprintf(stderr, "stalled: %s; the threads' stacks follow\n", what.c_str());
            std::fflush(stderr);
            printThreadStacks();
            std::_Exit(1);
        }
    });
    fn([&state] {
        {
            std::lock_guard lock(state->lock);
            ++state->steps;
        }
        state->changed.notify_all();
    });
    {
        std::lock_guard lock(state->lock);
        state->done = true;
    }
    state->changed.notify_all();
    watcher.join();
}

void finishWithin(std::chrono::milliseconds limit, const std::string& what, const std::function<void()>& fn) {
    keepStepping(limit, what, [&fn](const std::function<void()>&) { fn(); });
}

void Gate::enterAndWait() {
    std::unique_lock lock(m_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
}

bool Gate::waitUntilEntered() {
    std::unique_lock lock(m_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return entered_; });
}

void Gate::release() {
    std::lock_guard lock(m_);
    released_ = true;
    changed_.notify_all();
}

bool Gate::wasReleased() {
    std::lock_guard lock(m_);
    return released_;
}

pid_t threadID() { return pid_t(::syscall(SYS_gettid)); }

size_t settledThreadCount() {
    auto count = [] {
        size_t n = 0;
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec))
            ++n;
        return n;
    };
    size_t last = count();
    int same = 0;
    for (int i = 0; i < 500 && same < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const size_t now = count();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

bool untilEndedOrWaitingForALock(const std::atomic<pid_t>& tid, const std::atomic<bool>& ended,
                                 std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ended || (tid && waitsInAFutex(tid))) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
}  // namespace testenv
