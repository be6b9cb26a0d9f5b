// Launches JEXO5 on a private Xvfb with the default workspace (a fresh JEXO_HOME, launched once
// beforehand so the first run's set-up is not counted) and prints, as medians over the runs with
// their spread: the time from exec to the main window being mapped, resident memory and thread
// count 10 s after launch, and the CPU used over the following idle seconds. Given the path of a
// previous build's JEXO5, the two binaries are launched alternately and printed side by side.
//
//   startup_bench [--runs=N] [--idle=SECONDS] [--binary=PATH] [PREVIOUS_BINARY]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr double kSettleSeconds = 10;
constexpr double kLaunchGoal = 0.20;
constexpr double kMemoryGoalMB = 120;
constexpr double kIdleGoalPercent = 5;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Figures {
    double mapped = -1;   // seconds from exec to the mapped main window; < 0: never mapped
    double cpuToMap = 0;  // CPU seconds the process used until then (less sensitive to a loaded machine)
    double rssMB = 0;
    int threads = 0;
    double idlePercent = 0;  // of one core
};

struct Series {
    std::vector<double> mapped, cpuToMap, rss, threads, idle;
    void add(const Figures& f) {
        if (f.mapped < 0) return;
        mapped.push_back(f.mapped);
        cpuToMap.push_back(f.cpuToMap);
        rss.push_back(f.rssMB);
        threads.push_back(f.threads);
        idle.push_back(f.idlePercent);
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string spread(const std::vector<double>& v, const char* format) {
    if (v.empty()) return "-";
    char text[128];
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char m[32], a[32], b[32];
    std::snprintf(m, sizeof m, format, median(v));
    std::snprintf(a, sizeof a, format, *lo);
    std::snprintf(b, sizeof b, format, *hi);
    std::snprintf(text, sizeof text, "%s [%s..%s]", m, a, b);
    return text;
}

// A private X server; its display number comes back through -displayfd.
struct Server {
    pid_t pid = -1;
    std::string display;
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[32] = {};
        pollfd p{fds[0], POLLIN, 0};
        ssize_t n = poll(&p, 1, 20000) > 0 ? read(fds[0], buffer, sizeof buffer - 1) : -1;
        close(fds[0]);
        if (n <= 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
            return false;
        }
        display = ":" + std::string(buffer, strcspn(buffer, "\n"));
        return true;
    }
    ~Server() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long statusField(pid_t pid, const char* key) {
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// User and system CPU of the process, in seconds.
double cpuSeconds(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; in >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

bool isMainWindow(Display* x, Window w) {
    char* name = nullptr;
    if (!XFetchName(x, w, &name) || !name) return false;
    const bool main = std::strcmp(name, "JEXO5") == 0;
    XFree(name);
    return main;
}

// One launch: quits the application with SIGTERM at the end, as a user's session would.
Figures launch(const std::string& binary, const std::string& display, const std::string& home, double idleSeconds,
               bool measure) {
    Figures f;
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return f;
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("JEXO_HOME", home.c_str(), 1);
        setenv("JEXO_NET_LOOPBACK_ONLY", "1", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const int fd = ConnectionNumber(x);
    while (f.mapped < 0 && seconds(Clock::now() - start) < 60) {
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == MapNotify && f.mapped < 0 && isMainWindow(x, e.xmap.window)) {
                f.mapped = seconds(Clock::now() - start);
                f.cpuToMap = cpuSeconds(pid);
            }
        }
        if (f.mapped >= 0) break;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before mapping its main window (status %d)\n", binary.c_str(), status);
            XCloseDisplay(x);
            return f;
        }
    }
    XCloseDisplay(x);
    if (measure && f.mapped >= 0) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(kSettleSeconds));
        f.rssMB = double(statusField(pid, "VmRSS:")) / 1024.0;
        f.threads = int(statusField(pid, "Threads:"));
        const double before = cpuSeconds(pid);
        const Clock::time_point from = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        f.idlePercent = 100.0 * (cpuSeconds(pid) - before) / seconds(Clock::now() - from);
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 300 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return f;
}

int loadedLibraries(const std::string& binary) {
    FILE* p = popen(("ldd '" + binary + "' 2>/dev/null").c_str(), "r");
    if (!p) return 0;
    int lines = 0;
    for (int c; (c = fgetc(p)) != EOF;)
        if (c == '\n') ++lines;
    pclose(p);
    return lines;
}
}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    double idle = 10;
    std::string binary = JEXO_BENCH_BINARY, previous;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(a.c_str() + 7));
        else if (a.rfind("--idle=", 0) == 0)
            idle = std::max(1.0, std::atof(a.c_str() + 7));
        else if (a.rfind("--binary=", 0) == 0)
            binary = a.substr(9);
        else if (!a.empty() && a[0] != '-')
            previous = a;
        else {
            std::fprintf(stderr, "usage: %s [--runs=N] [--idle=SECONDS] [--binary=PATH] [PREVIOUS_BINARY]\n", argv[0]);
            return 2;
        }
    }
    Server server;
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) started = server.start();
    if (!started) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    std::vector<std::string> binaries{binary};
    if (!previous.empty()) binaries.push_back(previous);
    std::vector<std::string> homes;
    for (size_t b = 0; b < binaries.size(); ++b) {
        std::string dir = (std::filesystem::temp_directory_path() /
                           ("startup_bench." + std::to_string(getpid()) + "." + std::to_string(b)))
                              .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        homes.push_back(dir);
        if (launch(binaries[b], server.display, dir, idle, false).mapped < 0) {
            std::fprintf(stderr, "%s never mapped its main window\n", binaries[b].c_str());
            return 1;
        }
    }
    std::vector<Series> series(binaries.size());
    for (int r = 0; r < runs; ++r)
        for (size_t b = 0; b < binaries.size(); ++b) {
            // Alternate which binary goes first, so a change of the machine's load hits both.
            const size_t which = (r % 2) ? binaries.size() - 1 - b : b;
            const Figures f = launch(binaries[which], server.display, homes[which], idle, true);
            if (f.mapped < 0) std::fprintf(stderr, "run %d: %s never mapped\n", r, binaries[which].c_str());
            series[which].add(f);
        }
    for (const std::string& home : homes) std::filesystem::remove_all(home);

    std::printf(
        "startup_bench: %d runs, median [min..max]; memory and threads %.0f s after launch, idle CPU over the "
        "next %.0f s\n",
        runs, kSettleSeconds, idle);
    const char* names[] = {"this build", "previous"};
    std::printf("%-34s", "");
    for (size_t b = 0; b < binaries.size(); ++b) std::printf("%-26s", names[b]);
    std::printf("goal\n");
    auto row = [&](const char* label, std::vector<double> Series::*field, const char* format, const char* goal) {
        std::printf("%-34s", label);
        for (const Series& s : series) std::printf("%-26s", spread(s.*field, format).c_str());
        std::printf("%s\n", goal);
    };
    char goal[64];
    std::snprintf(goal, sizeof goal, "<= %.2f s", kLaunchGoal);
    row("launch to mapped main window (s)", &Series::mapped, "%.3f", goal);
    row("CPU used until then (s)", &Series::cpuToMap, "%.3f", "");
    std::snprintf(goal, sizeof goal, "<= %.0f MB", kMemoryGoalMB);
    row("resident memory (MB)", &Series::rss, "%.0f", goal);
    row("threads", &Series::threads, "%.0f", "");
    std::snprintf(goal, sizeof goal, "<= %.0f %% of one core", kIdleGoalPercent);
    row("idle CPU (% of one core)", &Series::idle, "%.1f", goal);
    std::printf("%-34s", "shared libraries (ldd)");
    for (const std::string& b : binaries) std::printf("%-26d", loadedLibraries(b));
    std::printf("\n");
    if (series[0].mapped.empty()) return 1;
    const bool met = median(series[0].mapped) <= kLaunchGoal && median(series[0].rss) <= kMemoryGoalMB &&
                     median(series[0].idle) <= kIdleGoalPercent;
    std::printf("goals %s\n", met ? "met" : "missed");
    return 0;
}
