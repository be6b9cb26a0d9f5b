// One application per home: a launch on a home whose application runs hands its files over the
// home's socket and ends; another home runs its own; a crashed run's lock is taken over; the
// socket's peer and messages are checked. The launches are processes of their own.

#include "app/shell/application/HomeInstance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/support/SpawnSelf.h"

namespace {
// Plays application launches by running the test program again as separate processes, with
// environment variables that name the home and the files. In such a process a static initializer
// does the launch and exits with a result code, so no test runs there. The test process usually
// holds the home itself through own(), whose callback collects the handed-over lists under a
// mutex, and receivedWithin() waits for them. sendRaw() talks to the same socket without the
// client code, to try messages that a launch would not send.
constexpr const char* kChildHome = "HOME_INSTANCE_CHILD_HOME";
constexpr const char* kChildFiles = "HOME_INSTANCE_CHILD_FILES";
constexpr const char* kChildCrash = "HOME_INSTANCE_CHILD_CRASH";
// Differs from 0 and 1, the hand-off's results, and from 2, with which a crashing launch reports
// that it could not take or serve the home.
constexpr int kRanItsOwn = 10;

// A launch: claims the home with the files ("|"-separated); ends 0 when it handed them over, 1
// when the hand-off failed, kRanItsOwn when the home was free. A crashing one takes the home and
// ends without letting go of anything.
[[maybe_unused]] const int child = [] {
    if (const char* home = std::getenv(kChildCrash)) {
        auto owner = homeinstance::Owner::acquire(home);
        // _exit runs no destructors, so the owner is never destroyed and its socket file stays on
        // disk, as after a crash.
        _exit(owner && owner->serve(nullptr) ? 0 : 2);
    }
    const char* home = std::getenv(kChildHome);
    // In the ordinary test run neither variable is set, so the initializer ends here and the tests
    // go on.
    if (!home) return 0;
    std::vector<std::string> files;
    std::istringstream in(std::getenv(kChildFiles) ? std::getenv(kChildFiles) : "");
    // Empty pieces are dropped: "a||b" gives two files, and an empty variable gives an empty list.
    for (std::string f; std::getline(in, f, '|');)
        if (!f.empty()) files.push_back(f);
    int rc = 0;
    auto owner = homeinstance::Owner::acquire(home);
    // Reached when the home is taken. Either the files are handed over and rc holds the result, or
    // the home came free meanwhile and an owner is returned.
    if (!owner) owner = homeinstance::handOffOrTakeOver(home, files, &rc);
    _exit(owner ? kRanItsOwn : rc);
}();

int launch(const std::string& home, const std::string& files = "") {
    const int status =
        testenv::spawnSelf({std::string(kChildHome) + "=" + home, std::string(kChildFiles) + "=" + files});
    // A process ended by a signal has no exit code; -1 cannot be mistaken for one, as those run
    // from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HomeInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the case's name keep the homes of cases and of parallel runs apart.
        root = ::testing::TempDir() + "/homes-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(root + "/a");
        std::filesystem::create_directories(root + "/b");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::unique_ptr<homeinstance::Owner> own(const std::string& home) {
        // A home that is taken gives null without a test failure, so a case may expect it. Only an
        // owner that cannot serve its socket counts as a failure here.
        auto owner = homeinstance::Owner::acquire(home);
        if (owner && !owner->serve([this](std::vector<std::string> paths) {
                // The list is filled by the owner's callback while the test waits in
                // receivedWithin(), so both take this lock.
                std::lock_guard lk(lock);
                received.push_back(std::move(paths));
            }))
            ADD_FAILURE() << "the home's socket is not served";
        return owner;
    }
    // Looks at the list every 10 ms until it holds count entries. The list is checked before the
    // time, so it is looked at once even with 0 seconds.
    bool receivedWithin(size_t count, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            {
                // Held only inside this block; kept during the sleep, it would hold up the
                // callback that is being waited for.
                std::lock_guard lk(lock);
                if (received.size() >= count) return true;
            }
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // A raw client's message; the owner's reply ("" for none).
    std::string sendRaw(const std::string& home, const std::string& message) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = home + "/" + homeinstance::kSocketName;
        // The address was zeroed and one byte is left out of the copy, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        std::string reply;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // The owner may close the connection before it has read everything, as with a message
            // over the size. MSG_NOSIGNAL turns that into an error result instead of a SIGPIPE
            // that would end the test process.
            send(fd, message.data(), message.size(), MSG_NOSIGNAL);
            // Closes only the sending side. The owner sees the end of the message, even an
            // unterminated one, and its reply can still be read.
            shutdown(fd, SHUT_WR);
            char buffer[16];
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, size_t(n));
        }
        close(fd);
        return reply;
    }
    std::string root;
    std::mutex lock;
    std::vector<std::vector<std::string>> received;
};
}  // namespace

TEST_F(HomeInstanceTest, ALaunchOnARunningHomeHandsItsFilesOverAndAnotherHomeRunsItsOwn) {
    auto owner = own(root + "/a");
    ASSERT_TRUE(owner && owner->serving());
    // The first owner is still alive, so the home cannot be taken again, not even from the same
    // process.
    EXPECT_FALSE(own(root + "/a")) << "a second owner of one home";
    struct stat st {};
    ASSERT_EQ(lstat((root + "/a/" + homeinstance::kSocketName).c_str(), &st), 0);
    // Only the user who runs the application may connect. The mask drops the file-type bits that
    // st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(launch(root + "/a", "show.jexo5|/media/clip.mov"), 0);
    ASSERT_TRUE(receivedWithin(1, 30));
    const std::string cwd = std::filesystem::current_path().string();
    // The launch makes relative paths absolute before it hands them over, since the owner may have
    // another working directory: "show.jexo5" arrives with the folder in front, "/media/clip.mov"
    // unchanged.
    EXPECT_EQ(received[0], (std::vector<std::string>{cwd + "/show.jexo5", "/media/clip.mov"}));
    EXPECT_EQ(launch(root + "/a"), 0) << "a launch without files hands over an empty list";
    ASSERT_TRUE(receivedWithin(2, 30));
    EXPECT_TRUE(received[1].empty());

    EXPECT_EQ(launch(root + "/b", "other.jexo5"), kRanItsOwn);
    // The launch on the other home sent nothing here, so the two lists from before are still all
    // there is.
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(HomeInstanceTest, ACrashedRunsLockIsTakenOver) {
    const int status = testenv::spawnSelf({std::string(kChildCrash) + "=" + root + "/a"});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(root + "/a/" + homeinstance::kSocketName)) << "the crash left its socket";
    auto owner = own(root + "/a");
    ASSERT_TRUE(owner && owner->serving());
    EXPECT_EQ(launch(root + "/a", "/media/a.mov"), 0);
    ASSERT_TRUE(receivedWithin(1, 30));
    EXPECT_EQ(received[0], std::vector<std::string>{"/media/a.mov"});
    // Destroying the owner takes the socket file away and frees the home, unlike the _exit of the
    // crashed run.
    owner.reset();
    EXPECT_FALSE(std::filesystem::exists(root + "/a/" + homeinstance::kSocketName));
    EXPECT_EQ(launch(root + "/a"), kRanItsOwn) << "the home is free again after its owner ends";
}

TEST_F(HomeInstanceTest, TheSocketAndItsMessagesAreChecked) {
    auto owner = own(root + "/a");
    ASSERT_TRUE(owner && owner->serving());
    // A good message is one absolute path per line, closed by an empty line. Each row breaks one
    // rule; "/media/a.mov\\n", for one, lacks the empty line.
    const struct {
        const char* what;
        std::string message;
    } bad[] = {
        {"a relative path", "media/a.mov\n\n"},
        {"unterminated", "/media/a.mov\n"},
        {"a control character", "/media/a\x01.mov\n\n"},
        {"over the size", "/" + std::string(homeinstance::kMaxMessageBytes, 'a') + "\n\n"},
        {"too many paths",
         [] {
             std::string m;
             // Counts up to and including kMaxPaths, which makes one path more than allowed.
             for (size_t i = 0; i <= homeinstance::kMaxPaths; ++i) m += "/m" + std::to_string(i) + "\n";
             return m + "\n";
         }()},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        std::vector<std::string> paths;
        // Each message is tried on the parser alone and then over the socket, so the owner is
        // shown to apply the same rules.
        EXPECT_FALSE(homeinstance::parseMessage(b.message, &paths));
        EXPECT_NE(sendRaw(root + "/a", b.message), "OK\n");
    }
    // Five rows sent once each give five refusals; the direct calls of parseMessage are not
    // counted.
    EXPECT_EQ(owner->refused(), long(std::size(bad)));
    // The owner goes on serving after the refusals.
    EXPECT_EQ(sendRaw(root + "/a", "/media/a.mov\n\n"), "OK\n");
    ASSERT_TRUE(receivedWithin(1, 30));
    EXPECT_EQ(received.size(), 1u) << "a refused message opened something";

    // A socket others may use is not handed to: the launch ends without handing anything.
    ASSERT_EQ(chmod((root + "/a/" + homeinstance::kSocketName).c_str(), 0666), 0);
    // The owner still holds the home, so the launch can neither hand over nor run its own, and
    // ends with 1.
    EXPECT_EQ(launch(root + "/a", "/media/b.mov"), 1);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(HomeInstanceTest, ALaunchWhileTheOwnerEndsRunsItsOwnOnceTheLockIsFree) {
    auto owner = own(root + "/a");
    ASSERT_TRUE(owner && owner->serving());
    // Takes the socket away but keeps the home, so a launch now finds it taken with nobody to hand
    // its files to.
    owner->stopServing();  // the owner's quit: its defaults are still being written
    EXPECT_FALSE(owner->serving());
    EXPECT_FALSE(std::filesystem::exists(root + "/a/" + homeinstance::kSocketName));
    int rc = -1;
    // launch() waits for its process to end, so it needs a thread of its own while this one frees
    // the home. rc is read only after the join.
    std::thread later([&] { rc = launch(root + "/a", "/media/a.mov"); });
    // The result does not depend on which comes first: the launch either finds the home free at
    // once or takes it over when it becomes so.
    owner.reset();
    later.join();
    EXPECT_EQ(rc, kRanItsOwn);
    EXPECT_TRUE(received.empty());
}
