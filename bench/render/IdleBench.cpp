// The application left alone: each run launches it in a child process as the program does (a
// fresh user folder, the default workspace, the X server of DISPLAY: run under xvfb-run), lets
// it settle and reports the CPU it used over the idle seconds and the new pictures "Main Output"
// published meanwhile. Two cases alternate: the default workspace (no layer) and one still
// test-pattern layer added after the launch. Medians over the runs with their spread.
//
//   idle_bench [--runs=N] [--idle=SECONDS]

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/render/canvas/CanvasControl.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/TapReceiveDelegateProtocol.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/ShellStartup.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Dispatch.h"

namespace {
constexpr double kSettleSeconds = 10;
constexpr double kIdleGoalPercent = 5;

struct Result {
    double cpuPercent = -1;  // of one core; < 0: the run failed
    double framesPerSecond = 0;
};

// Frames of the tap whose picture differs from the one before (a repeated picture is not new).
class FrameCount : public Object, public TapReceiveDelegateProtocol, public TapReceiveEveryFrameDelegateProtocol {
public:
    void tapReceiveChanged(KXTapReceive&) override {}
    void tapReceivedNewFrame(KXTapReceive& receiver) override {
        Ref<KXBuffer> buffer = receiver.allocAndSafelyGetBuffer();
        if (buffer && !(last && buffer->isContentMatchToBuffer(last))) frames.fetch_add(1);
        last = buffer;
    }
    std::atomic<long> frames{0};
    Ref<KXBuffer> last;  // the receiver's thread only
};

double processCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The child: the application, which measures itself and writes the result to fd before quitting.
[[noreturn]] void runChild(const std::string& home, bool stillLayer, double idleSeconds, int fd) {
    setenv("JEXO_HOME", home.c_str(), 1);
    setenv("JEXO_NET_LOOPBACK_ONLY", "1", 1);
    auto counter = makeObject<FrameCount>();
    auto receiver = KXTapReceive::initWithTapNamed(std::string("Main Output"));
    receiver->setDelegate(counter);
    receiver->setWantsEveryFrame(true);
    if (stillLayer) dispatch::after(2.0, dispatch::main(), [] { canvascontrol::addTestPatternLayer(); });
    auto cpuFrom = std::make_shared<double>(0);
    auto framesFrom = std::make_shared<long>(0);
    auto wallFrom = std::make_shared<std::chrono::steady_clock::time_point>();
    dispatch::after(kSettleSeconds, dispatch::main(), [=] {
        *cpuFrom = processCPUSeconds();
        *framesFrom = counter->frames.load();
        *wallFrom = std::chrono::steady_clock::now();
    });
    dispatch::after(kSettleSeconds + idleSeconds, dispatch::main(), [=] {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - *wallFrom).count();
        Result r;
        r.cpuPercent = 100.0 * (processCPUSeconds() - *cpuFrom) / wall;
        r.framesPerSecond = double(counter->frames.load() - *framesFrom) / wall;
        if (write(fd, &r, sizeof r) != ssize_t(sizeof r)) std::perror("idle_bench: write");
        close(fd);
        if (Ref<AppController> c = AppController::mainInstance()) c->quitWithoutAsking();
    });
    char name[] = "JEXO5";
    char* argv[] = {name, nullptr};
    const int rc = shell::runApplication(1, argv);
    receiver->prepareToBeDeleted();
    _exit(rc);
}

Result launch(const std::string& home, bool stillLayer, double idleSeconds) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        runChild(home, stillLayer, idleSeconds, fds[1]);
    }
    close(fds[1]);
    Result r;
    if (read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) r = {};
    close(fds[0]);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void printRow(const char* label, const std::vector<double>& v, const char* goal) {
    if (v.empty()) {
        std::printf("%-44s -\n", label);
        return;
    }
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::printf("%-44s %6.1f [%.1f..%.1f]  %s\n", label, median(v), *lo, *hi, goal);
}
}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    double idle = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::atoi(a.c_str() + 7));
        } else if (a.rfind("--idle=", 0) == 0) {
            idle = std::max(1.0, std::atof(a.c_str() + 7));
        } else {
            std::fprintf(stderr, "usage: %s [--runs=N] [--idle=SECONDS]\n", argv[0]);
            return 2;
        }
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "idle_bench: no DISPLAY (run it under xvfb-run)\n");
        return 2;
    }
    const std::string home =
        (std::filesystem::temp_directory_path() / ("idle_bench." + std::to_string(getpid()))).string();
    std::filesystem::create_directories(home);
    launch(home, false, 1);  // the first launch's set-up is not counted
    std::vector<double> cpu[2], fps[2];
    for (int r = 0; r < runs; ++r)
        for (int k = 0; k < 2; ++k) {
            const int which = (r % 2) ? 1 - k : k;  // alternate the order against a changing load
            const Result result = launch(home, which == 1, idle);
            if (result.cpuPercent < 0) {
                std::fprintf(stderr, "run %d: the application reported nothing\n", r);
                continue;
            }
            cpu[which].push_back(result.cpuPercent);
            fps[which].push_back(result.framesPerSecond);
        }
    std::filesystem::remove_all(home);

    std::printf("idle_bench: %d runs, idle CPU over %.0f s after %.0f s, median [min..max]\n", runs, idle,
                kSettleSeconds);
    char goal[64];
    std::snprintf(goal, sizeof goal, "goal <= %.0f %% of one core", kIdleGoalPercent);
    printRow("default workspace: CPU (% of one core)", cpu[0], goal);
    printRow("default workspace: new Main Output pictures/s", fps[0], "");
    printRow("one still layer: CPU (% of one core)", cpu[1], "goal: one render per change");
    printRow("one still layer: new Main Output pictures/s", fps[1], "goal 0");
    return cpu[0].empty() || cpu[1].empty() ? 1 : 0;
}
