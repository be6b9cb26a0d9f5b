// The main screen's CRTC gamma ramp on the X server xvfb-run starts: written and read back, and
// put back by the crash handler when a process that changed it dies of a fault.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "platform/gl/CrtcGamma.h"
#include "platform/gl/Screens.h"
#include "tests/support/TreePaths.h"

namespace gl {
// A failed comparison names the ramp by its ends (the crashing helper sets every red entry to
// 1234), not by its vectors' bytes.
void PrintTo(const GammaRamp& r, std::ostream* os) {
    *os << r.size() << " entries";
    if (r.size() && r.green.size() == r.size() && r.blue.size() == r.size())
        *os << ", first " << r.red.front() << "/" << r.green.front() << "/" << r.blue.front() << ", last "
            << r.red.back() << "/" << r.green.back() << "/" << r.blue.back();
}
}  // namespace gl

namespace {
gl::GammaRamp rampOf(size_t n, uint16_t step) {
    gl::GammaRamp r{std::vector<uint16_t>(n), std::vector<uint16_t>(n), std::vector<uint16_t>(n)};
    for (size_t i = 0; i < n; ++i) {
        r.red[i] = uint16_t(i * step);
        r.green[i] = uint16_t(i * step / 2);
        r.blue[i] = uint16_t(65535 - i * step);
    }
    return r;
}

std::unique_ptr<gl::CrtcGamma> mainCrtc() {
    int err = 0;
    std::unique_ptr<gl::CrtcGamma> crtc = gl::CrtcGamma::open(gl::Screens::mainScreen().displayID, &err);
    EXPECT_TRUE(crtc) << "error " << err;
    return crtc;
}
}  // namespace

TEST(CrtcGammaXvfbTest, ARampWrittenIsReadBackAndOtherOutputsHaveNone) {
    std::unique_ptr<gl::CrtcGamma> crtc = mainCrtc();
    ASSERT_TRUE(crtc);
    ASSERT_GT(crtc->size(), 1u);
    const gl::GammaRamp ramp = rampOf(crtc->size(), uint16_t(65535 / (crtc->size() - 1)));
    ASSERT_TRUE(crtc->write(ramp));
    EXPECT_EQ(crtc->read(), ramp);
    EXPECT_FALSE(crtc->write(rampOf(crtc->size() + 1, 1))) << "a ramp of another size";
    int err = 0;
    EXPECT_FALSE(gl::CrtcGamma::open(0x7fff0000, &err));
    EXPECT_EQ(err, gl::CrtcGamma::kNoOutput);
}

namespace {
// The X server's process, from the peer of a connection to it.
pid_t serverOf(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 ? peer.pid : -1;
}

bool stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

// The helper changes the ramp and dies of a fault; the ramp is then read until it is `before`
// again (at most 20 s). With `holdServer`, the helper stops the X server just before the fault,
// and the server goes on only 300 ms later, so it reads the restore after the fault: the crash
// handler has to wait for it.
void crashAndExpectTheRampBack(bool holdServer) {
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer's own fault handler reports the segfault and exits before the
    // application's handler runs; the plain tree covers the restore.
    GTEST_SKIP() << "the sanitizer handles the fault itself";
#endif
    std::unique_ptr<gl::CrtcGamma> crtc = mainCrtc();
    ASSERT_TRUE(crtc);
    const gl::GammaRamp before = rampOf(crtc->size(), 200);
    ASSERT_TRUE(crtc->write(before));
    const pid_t server = holdServer ? serverOf(crtc->rawRestore(before).fd) : 0;
    ASSERT_GE(server, 0);
    // A server left stopped would hang every test after this one.
    struct GoOn {
        pid_t pid;
        ~GoOn() {
            if (pid > 0) kill(pid, SIGCONT);
        }
    } goOn{server};
    const std::string records = ::testing::TempDir() + "/gamma-crash-" + std::to_string(getpid());
    const std::string helper = GL_CRASH_WITH_GAMMA_CHANGED;
    const std::string stop = std::to_string(server);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(helper.c_str(), helper.c_str(), records.c_str(), holdServer ? stop.c_str() : nullptr,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (holdServer) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stopped(server) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(stopped(server));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(server, SIGCONT);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // The request reaches the server before the process dies; the server may take it a moment later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (crtc->read() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(crtc->read(), before);
    std::filesystem::remove_all(records);
}
}  // namespace

TEST(CrtcGammaXvfbTest, TheCrashHandlerPutsTheRampBackWhenTheAnimatingThreadFaults) {
    crashAndExpectTheRampBack(false);
}

// The server had not read the restore when the process died (a loaded machine): it is answered
// before the process goes, since the server drops what a closed connection left unread.
TEST(CrtcGammaXvfbTest, TheRampIsPutBackWhenTheServerReadsTheRestoreOnlyAfterTheFault) {
    crashAndExpectTheRampBack(true);
}
