// Frames shared by a second program become taps: a server of another program appears as a tap
// "<program>-<server>" with its pixels, same names get numbered taps, this program's own
// servers get none, and a server that ends (cleanly or killed) takes its tap with it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/render/taps/SyphonController.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/support/TreePaths.h"

extern char** environ;

namespace {
using namespace rendertest;

// The publisher program, fed through a pipe on its standard input.
struct Publisher {
    pid_t pid = -1;
    int input = -1;
    std::string uuid;

    Publisher(const std::string& program, const std::string& server, RGBA color) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string r = std::to_string(color.r), g = std::to_string(color.g), b = std::to_string(color.b);
        const char* argv[] = {JEXO_FRAMESHARING_PUBLISHER,
                              program.c_str(),
                              server.c_str(),
                              r.c_str(),
                              g.c_str(),
                              b.c_str(),
                              "32",
                              "24",
                              nullptr};
        if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') uuid += c;
        ::close(out[0]);
    }
    void end(bool kill) {
        if (pid < 0) return;
        if (kill) ::kill(pid, SIGKILL);
        ::close(input);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Publisher() { end(true); }
};

std::string probeRun(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

class FrameSharingTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("jexo-frames-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("JEXO_FRAMESHARING_DIR", dir.c_str(), 1);
        controller = SyphonController::mainController();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        framesharing::Directory::shared().pollNow();
        CanvasTest::TearDown();
    }
    // Polls the directory until the condition holds (at most ten seconds).
    bool until(const std::function<bool()>& condition) {
        for (int i = 0; i < 1000; ++i) {
            framesharing::Directory::shared().pollNow();
            if (condition()) return true;
        }
        return false;
    }
    std::filesystem::path dir;
    Ref<SyphonController> controller;
};
}  // namespace

TEST_F(FrameSharingTest, ServersOfAnotherProgramBecomeTapsAndLeaveWithThem) {
    EXPECT_FALSE(controller->findReceiverWithUUIDString(std::nullopt));
    EXPECT_FALSE(controller->findReceiverWithUUIDString(std::string("nobody")));
    controller->deleteReceiverWithUUIDString(std::string("nobody"));  // changes nothing

    Publisher red("Arena", "Main", {255, 0, 0, 255});
    ASSERT_FALSE(red.uuid.empty());
    ASSERT_TRUE(until([&] {
        auto tap = KXTapSend::findTapNamed("Arena-Main");
        return tap && tap->allocAndSafelyGetBuffer();
    }));
    Ref<KXTapSend> tap = KXTapSend::findTapNamed("Arena-Main");
    EXPECT_EQ(tap->type(), KXTapTypeSharedFrameReceiver);
    const Picture picture = readBuffer(tap->allocAndSafelyGetBuffer());
    ASSERT_EQ(picture.width, 32);
    ASSERT_EQ(picture.height, 24);
    EXPECT_TRUE(near(picture.at(16, 12), RGBA{255, 0, 0, 255})) << picture.at(16, 12);
    ASSERT_TRUE(controller->findReceiverWithUUIDString(red.uuid));

    // The same names again, a "/" in a name, and a server of this program.
    Publisher green("Arena", "Main", {0, 255, 0, 255});
    Publisher slash("Ar/ena", "a/b", {0, 0, 255, 255});
    auto own = framesharing::Server::create("JEXO5", "Main Output");
    ASSERT_TRUE(own);
    ASSERT_TRUE(
        until([&] { return KXTapSend::findTapNamed("Arena-Main 2") && KXTapSend::findTapNamed("Ar_ena-a_b"); }));
    EXPECT_FALSE(controller->findReceiverWithUUIDString(own->description().uuid));
    EXPECT_FALSE(KXTapSend::findTapNamed("JEXO5-Main Output"));

    // Ended cleanly, and killed (its file stays, its process is gone): the taps go.
    red.end(false);
    green.end(true);
    ASSERT_TRUE(
        until([&] { return !KXTapSend::findTapNamed("Arena-Main") && !KXTapSend::findTapNamed("Arena-Main 2"); }));
    EXPECT_FALSE(controller->findReceiverWithUUIDString(red.uuid));
    EXPECT_TRUE(KXTapSend::findTapNamed("Ar_ena-a_b"));
    slash.end(false);
    ASSERT_TRUE(until([&] { return !KXTapSend::findTapNamed("Ar_ena-a_b"); }));
    EXPECT_TRUE(controller->receivers().empty());
}

TEST_F(FrameSharingTest, ATickedTapIsSeenByAnotherProgram) {
    c->setCanvasSize({48, 32});
    c->insertLayers({colorLayer("Layer 1", {48, 32}, {0, 0, 255, 255})}, 0, nullptr);
    Ref<KXTapSend> tap = c->sTap();
    ASSERT_TRUE(tap);
    tap->setEnableSyphon(true);
    EXPECT_EQ(syphonpublish::publishedCount(), 1u);
    renderMainOutput();
    renderMainOutput();
    // Our own server gets no receiver here, and the other program reads its pixels.
    EXPECT_TRUE(controller->receivers().empty());
    const std::string seen = probeRun(std::string(JEXO_FRAMESHARING_PUBLISHER) + " --read JEXO5 'Main Output'");
    EXPECT_EQ(seen, "48 32 0 0 255\n");
    tap->setEnableSyphon(false);
    EXPECT_EQ(syphonpublish::publishedCount(), 0u);
    ASSERT_TRUE(until([&] {
        for (const auto& d : framesharing::listServers())
            if (d.appName == "JEXO5") return false;
        return true;
    }));
}

// Servers appearing and vanishing within a millisecond while their frames flow: receivers come
// and go on the directory's thread with their clients ended first, and nothing is left behind.
TEST_F(FrameSharingTest, ServersComingAndGoingQuicklyWhileFramesFlowLeaveNothing) {
    std::vector<uint8_t> rgba(8 * 8 * 4, 200);
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (int i = 0; i < 300; ++i) {
            auto s = framesharing::Server::create("Churn", "S" + std::to_string(i % 3));
            if (!s) continue;
            for (int k = 0; k < 3; ++k) s->publish(rgba.data(), 8, 8, 32);
            std::this_thread::sleep_for(std::chrono::microseconds(i % 2 ? 200 : 1500));
        }
        done.store(true);
    });
    while (!done.load()) framesharing::Directory::shared().pollNow();
    churn.join();
    ASSERT_TRUE(until([&] { return controller->receivers().empty(); }));
    for (const auto& name :
         KXTapSend::tapNamesMatchingType(KXTapTypeSharedFrameReceiver).value_or(std::vector<std::string>{}))
        ADD_FAILURE() << "left behind: " << name;
}
