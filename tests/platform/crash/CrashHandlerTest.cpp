// Child processes that die of a segmentation fault, an abort or an uncaught exception each
// leave exactly one complete record naming the function that crashed; the reader refuses
// damaged records.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/crash/CrashHandler.h"
#include "platform/crash/CrashRecord.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

// Kept out of line and out of any namespace so their names show in the stack as written.
extern "C++" {
[[gnu::noinline]] void jexoTestSegfaultHere() {
    // A page that may not be touched: a real fault, and not undefined behaviour a sanitizer
    // would stop at first.
    auto* page = static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    *page = 1;
}
[[gnu::noinline]] void jexoTestAbortHere() { std::abort(); }
[[gnu::noinline]] void jexoTestThrowHere() { throw std::runtime_error("the show must go on"); }
}

namespace {

struct Crash {
    const char* what;
    void (*fn)();
    int signal;
    const char* function;
    const char* reason;
};

const Crash kCrashes[] = {
    {"segmentation fault", jexoTestSegfaultHere, SIGSEGV, "jexoTestSegfaultHere", ""},
    {"abort", jexoTestAbortHere, SIGABRT, "jexoTestAbortHere", ""},
    {"uncaught exception", jexoTestThrowHere, SIGABRT, "jexoTestThrowHere", "uncaught exception: the show must go on"},
};

constexpr const char* kChildCrash = "JEXO_CRASH_TEST_CHILD";
constexpr const char* kChildFolder = "JEXO_CRASH_TEST_FOLDER";
constexpr const char* kHoldingTheAllocatorsLock = "holding the allocator's lock";
constexpr const char* kPeerNeverAnswers = "a last write its peer never answers";

// The system call a thread of this process waits in, or -1 while it runs. It allocates nothing:
// the allocator's lock may be held.
long waitingIn(pid_t tid) {
    char path[64], text[32] = {};
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", int(tid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 && text[0] >= '0' && text[0] <= '9' ? std::strtol(text, nullptr, 10) : -1;
}

// A crash on a thread that holds the allocator's lock: the thread prints the allocator's
// statistics, which it does under that lock, into standard error, a pipe already full; once it
// waits in that write it gets the signal. Then this thread reads the pipe, so the handler's last
// log line gets through, until the process dies.
[[noreturn]] void crashHoldingTheAllocatorsLock(const char* folder) {
    crash::install({folder, "9.8.7"});
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK) != 0 || ::dup2(fds[1], STDERR_FILENO) < 0) _exit(3);
    char block[4096] = {};
    while (::write(STDERR_FILENO, block, sizeof block) > 0) {}
    for (int fd : {fds[0], fds[1]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::atomic<pid_t> tid{0};
    std::thread([&tid] {
        tid = pid_t(::syscall(SYS_gettid));
        malloc_stats();
    }).detach();
    while (!tid || waitingIn(tid) != SYS_write) std::this_thread::yield();
    ::syscall(SYS_tgkill, getpid(), pid_t(tid), SIGSEGV);
    for (;;)
        if (::read(fds[0], block, sizeof block) <= 0) _exit(4);
}

// A crash with a last write to await an answer to, on a socket whose peer (kept open here) never
// reads nor answers: the handler waits out its bound, then writes the record and dies.
[[noreturn]] void crashAwaitingAPeerThatNeverAnswers(const char* folder) {
    crash::install({folder, "9.8.7"});
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) _exit(3);
    static const uint8_t request[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    static const crash::LastWrite last{sv[0], request, sizeof request, true};
    crash::setLastWrite(&last);
    std::thread(jexoTestSegfaultHere).join();
    _exit(0);
}

// The crashing child is this program started afresh, told by its environment which crash to
// run: a fork of the test runner, whose other threads may hold the allocator's locks, can
// stall. It crashes before the tests start.
[[maybe_unused]] const int childCrashed = [] {
    const char* what = std::getenv(kChildCrash);
    const char* folder = std::getenv(kChildFolder);
    if (!what || !folder) return 0;
    if (std::string(what) == kHoldingTheAllocatorsLock) crashHoldingTheAllocatorsLock(folder);
    if (std::string(what) == kPeerNeverAnswers) crashAwaitingAPeerThatNeverAnswers(folder);
    for (const Crash& c : kCrashes)
        if (std::string(what) == c.what) {
            crash::install({folder, "9.8.7"});
            // On a thread of its own, so nothing of the test runner catches what it throws.
            std::thread(c.fn).join();
        }
    _exit(0);
}();

// Runs the crash in a child with the handler installed; answers the signal it died of, or -1
// when the child could not be started.
int crashChild(const std::string& folder, const Crash& c) {
    const int status =
        testenv::spawnSelf({std::string(kChildCrash) + "=" + c.what, std::string(kChildFolder) + "=" + folder});
    if (status < 0) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(CrashHandlerTest, ACrashingChildLeavesOneSymbolisedRecord) {
    for (const Crash& c : kCrashes) {
        const std::string folder = testenv::makeTempFolder("records");
        EXPECT_EQ(crashChild(folder, c), c.signal) << c.what;
        const auto records = crash::pendingRecords(folder);
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        auto record = crash::readRecord(records[0]);
        ASSERT_TRUE(record) << c.what;
        EXPECT_TRUE(record->complete) << c.what;
        EXPECT_EQ(record->signal, c.signal) << c.what;
        EXPECT_EQ(record->release, "9.8.7");
        EXPECT_EQ(record->reason, c.reason) << c.what;
        bool named = false, haveFile = false;
        for (const auto& f : record->frames) {
            named |= f.symbol.find(c.function) != std::string::npos;
            haveFile |= f.symbol.find(c.function) != std::string::npos &&
                        f.file.find("CrashHandlerTest.cpp") != std::string::npos;
        }
        EXPECT_TRUE(named) << c.what << ": no frame names " << c.function << "\n"
                           <<
            [&] {
                std::ifstream in(records[0]);
                return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }();
#ifndef __SANITIZE_ADDRESS__
        // libdw faults on the line tables of the sanitizer tree's objects; the handler recovers
        // and keeps the names, so only the plain tree can show source lines.
        EXPECT_TRUE(haveFile) << c.what << ": the frame has no source line";
#else
        (void)haveFile;
#endif
        EXPECT_FALSE(record->frames.empty());
    }
}

// The handler must not take the allocator's lock (the C library's fork does, for the child's
// allocator): a crash on the thread holding it would wait for itself for ever, leaving neither a
// whole record nor a dead process.
TEST(CrashHandlerTest, ACrashHoldingTheAllocatorsLockLeavesARecordAndEnds) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's allocator keeps no lock through its statistics";
#endif
    const std::string folder = testenv::makeTempFolder("records");
    std::vector<std::string> env = testenv::childEnvironment(
        {std::string(kChildCrash) + "=" + kHoldingTheAllocatorsLock, std::string(kChildFolder) + "=" + folder});
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    // The helper that symbolises may itself wait for the lock: the handler gives up on it after
    // 10 s twice. The limit is a safety net beyond that.
    int status = 0;
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!ended) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the crashed process hung in its handler";
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto records = crash::pendingRecords(folder);
    ASSERT_EQ(records.size(), 1u);
    auto record = crash::readRecord(records[0]);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->complete);
    EXPECT_EQ(record->signal, SIGSEGV);
}

// The wait for a peer's answer to the last write is bounded: a peer that never answers delays
// the record by the bound, and the process still dies of its signal.
TEST(CrashHandlerTest, ALastWriteNobodyAnswersDelaysTheRecordByTheBoundOnly) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer handles the fault itself";
#endif
    // The same crash with no last write to answer, timed just before: what the bound adds to it
    // is the bound, not a multiple of it (a wait per frame, or one per write retried).
    const std::string plainFolder = testenv::makeTempFolder("plain");
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(crashChild(plainFolder, kCrashes[0]), SIGSEGV);
    const auto plain = std::chrono::steady_clock::now() - start;
    const std::string folder = testenv::makeTempFolder("records");
    start = std::chrono::steady_clock::now();
    const int status = testenv::spawnSelf(
        {std::string(kChildCrash) + "=" + kPeerNeverAnswers, std::string(kChildFolder) + "=" + folder});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_GE(took, std::chrono::milliseconds(crash::kLastWriteAnswerMs - 50));
    EXPECT_LT(took, plain + std::chrono::milliseconds(2 * crash::kLastWriteAnswerMs))
        << "the crash without a peer took " << std::chrono::duration_cast<std::chrono::milliseconds>(plain).count()
        << " ms, with one that never answers " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
        << " ms";
    const auto records = crash::pendingRecords(folder);
    ASSERT_EQ(records.size(), 1u);
    auto record = crash::readRecord(records[0]);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->complete);
}

TEST(CrashHandlerTest, ARecordCutShortByADeadWriterIsStillFound) {
    const std::string folder = testenv::makeTempFolder("records");
    // A pid that cannot be running: the writer is gone.
    std::ofstream(folder + "/100-999999999.tmp") << crash::kRecordHeader << "\nsignal: 11 SIGSEGV\nraw: 0x1 0x2\n";
    std::ofstream(folder + "/101-" + std::to_string(getpid()) + ".tmp")
        << crash::kRecordHeader << "\nsignal: 6 SIGABRT\n";
    std::ofstream(folder + "/notes.txt") << "x";
    const auto records = crash::pendingRecords(folder);
    ASSERT_EQ(records.size(), 1u) << "a record still being written by a live process waits";
    auto record = crash::readRecord(records[0]);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->complete);
    EXPECT_EQ(record->signal, 11);
}

TEST(CrashRecordTest, DamagedRecordsAreRefused) {
    const std::string head = std::string(crash::kRecordHeader) + "\n";
    const std::pair<const char*, std::string> damaged[] = {
        {"empty", ""},
        {"no header", "signal: 11 SIGSEGV\n"},
        {"no signal", head + "time: 5\n"},
        {"signal out of range", head + "signal: 99 X\n"},
        {"signal not a number", head + "signal: x SIGSEGV\n"},
        {"line without a key", head + "signal: 11 SIGSEGV\ngarbage\n"},
        {"frame without an address", head + "signal: 11 SIGSEGV\nframe: 0\n"},
        {"frame with a bad address", head + "signal: 11 SIGSEGV\nframe: 0\t0xzz\n"},
        {"frame with a bad line", head + "signal: 11 SIGSEGV\nframe: 0\t0x1\tf\t\tm\tfile\t-3\n"},
        {"time not a number", head + "signal: 11 SIGSEGV\ntime: soon\n"},
        {"too large", head + "signal: 11 SIGSEGV\nreason: " + std::string(crash::kMaxRecordBytes, 'x') + "\n"},
    };
    for (const auto& [what, text] : damaged) EXPECT_FALSE(crash::parseRecord(text)) << what;
}

TEST(CrashRecordTest, FramesReadBackAsWrittenAndAreBounded) {
    const crash::Frame frames[] = {
        {0, 0x401000, "show::run(int, char const*)", 0x1c, "/usr/lib/libjexo.so", "show.cpp", 42},
        {1, 0xdeadbeef, "", 0, "", "", 0},
        {2, 0x10, "a b c", 0, "JEXO5", "", 0},
    };
    std::string text = std::string(crash::kRecordHeader) + "\nsignal: 11 SIGSEGV\nlater: key\n";
    for (const auto& f : frames) text += "frame: " + crash::formatFrame(f) + "\n";
    for (size_t i = 0; i < crash::kMaxFrames + 10; ++i) text += "frame: 9\t0x1\n";
    text += "end\n";
    auto record = crash::parseRecord(text);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->complete);
    ASSERT_EQ(record->frames.size(), crash::kMaxFrames);
    for (size_t i = 0; i < std::size(frames); ++i) {
        const auto& got = record->frames[i];
        EXPECT_EQ(got.address, frames[i].address);
        EXPECT_EQ(got.symbol, frames[i].symbol);
        EXPECT_EQ(got.offset, frames[i].offset);
        EXPECT_EQ(got.module, frames[i].module);
        EXPECT_EQ(got.file, frames[i].file);
        EXPECT_EQ(got.line, frames[i].line);
    }
}

}  // namespace
