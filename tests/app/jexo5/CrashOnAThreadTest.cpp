// The application installs its crash handler at launch: a crash on one of its threads other than
// the main one, once the main window is shown, leaves a crash record in the home's state folder
// and a last log line naming the thread, with no network for the update check to answer.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/crash/CrashHandler.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TreePaths.h"

namespace fs = std::filesystem;

namespace {
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A thread of the process other than its main one, and its name; {0, ""} when there is none.
std::pair<pid_t, std::string> otherThread(pid_t pid) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const pid_t tid = pid_t(std::atol(entry.path().filename().c_str()));
        if (tid <= 0 || tid == pid) continue;
        std::string name;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        return {tid, name};
    }
    return {0, ""};
}

// The running application in a home of its own, on Qt's offscreen platform, logging to a file.
struct RunningApp {
    std::string home = testenv::makeTempFolder("crashhome");
    std::string log = home + "/out.log";
    pid_t pid = 0;

    bool start() {
        const std::vector<std::string> own = {"JEXO_HOME=" + home, "JEXO_UNDER_TEST=1", "JEXO_LOG_TO_STDERR=1",
                                              "QT_QPA_PLATFORM=offscreen"};
        std::vector<std::string> env = own;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            bool replaced = false;
            for (const std::string& o : own)
                replaced = replaced || v.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
            if (!replaced) env.push_back(v);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = treepaths::build("bin/JEXO5");
        char* argv[] = {exe.data(), nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        const int rc = posix_spawn(&pid, exe.c_str(), &files, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&files);
        return rc == 0;
    }
    // Generous: a safety net for a loaded machine, not a measure.
    bool waitForLine(const std::string& line, int seconds = 120) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (readAll(log).find(line) != std::string::npos) return true;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ~RunningApp() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    int status = 0;
};
}  // namespace

TEST(JEXO5CrashTest, ACrashOnAnotherThreadAfterTheLaunchLeavesARecord) {
    // The crashed application's core is of no use here.
    rlimit noCore{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    RunningApp app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLine("JEXO5 main window shown")) << readAll(app.log);
    // SIGSEGV on one other thread alone, as a bad access there raises it. A thread that was ending
    // takes the signal with it: then another one gets it.
    pid_t tid = 0;
    std::string name;
    int status = 0;
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ended && std::chrono::steady_clock::now() < until) {
        std::tie(tid, name) = otherThread(app.pid);
        ASSERT_GT(tid, 0) << "the application runs no thread beside its main one";
        if (::syscall(SYS_tgkill, app.pid, tid, SIGSEGV) != 0) continue;
        const std::string task = "/proc/" + std::to_string(app.pid) + "/task/" + std::to_string(tid);
        while (!(ended = waitpid(app.pid, &status, WNOHANG) == app.pid) && std::chrono::steady_clock::now() < until &&
               (fs::exists(task) || readAll(app.log).find("crashed: signal") != std::string::npos))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(ended) << "the application did not end after the crash\n" << readAll(app.log);
    app.pid = 0;
    const std::string text = readAll(app.log);
    ASSERT_TRUE(WIFSIGNALED(status)) << text;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string folder = app.home + "/state/JEXO5/crashes";
    const std::vector<std::string> records = crash::pendingRecords(folder);
    ASSERT_EQ(records.size(), 1u) << "no crash record in " << folder << "\n" << text;
    EXPECT_NE(text.find("crashed: signal 11 SIGSEGV on thread \"" + name + "\" (" + std::to_string(tid) + ")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("report " + records[0]), std::string::npos) << text;
}
