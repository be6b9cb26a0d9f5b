// Launches JEXO5 on a private Xvfb with the default workspace, each launch on a fresh JEXO_HOME as
// a new user's, and prints, as medians over the runs with their spread: the time from exec to the
// main window being mapped, and to its being ready (the preview drawn in it, and the workspace
// inspector and the welcome window mapped), resident memory (with the main arena's part and the
// thread arenas), thread count and the shared libraries mapped 10 s after launch (with what the
// project's own libraries hold resident), and the CPU used over the following idle seconds. Given the path of a previous build's JEXO5, the two binaries are launched
// alternately and printed side by side.
//
// With --project=PATH each launch opens that project, named on the command line as a user would:
// the time from exec to the project being open, resident memory then beside a launch with no
// project (per layer, given --layers=N), the CPU it uses idle over the 2 s after that, and the
// time from SIGTERM to the process's end.
// (`object_count_bench --save-project=PATH` writes a project of 1 000 layers.)
// (`bench/shell/profile_launch.sh open|quit PATH` profiles the open or the quit of such a launch.)
// A launch not ready (or open) after 40 s has every thread's stack printed to stderr by gdb.
//
//   startup_bench [--runs=N] [--idle=SECONDS] [--binary=PATH] [PREVIOUS_BINARY]
//   startup_bench --project=PATH [--layers=N] [--runs=N] [--binary=PATH]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr double kSettleSeconds = 10;
constexpr double kReadyGoal = 0.40;
constexpr double kMemoryGoalMB = 140;
constexpr double kOwnMemoryGoalMB = 100;  // less the GL driver's mappings
// No thread arena holding more: from outside, the bench cannot tell which threads used an arena,
// and every long-lived thread's own stays under it, so an arena over it is one a start-up thread
// filled (another thread may have taken it over after that thread ended).
constexpr double kThreadArenaGoalMB = 1;
constexpr double kIdleGoalPercent = 5;
constexpr double kProjectOpenGoal = 3.0;
constexpr double kQuitGoal = 1.0;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Figures {
    double mapped = -1;     // seconds from exec to the mapped main window; < 0: never mapped
    double ready = -1;      // to the preview drawn and the inspector and welcome windows mapped; < 0: never
    double cpuToReady = 0;  // CPU seconds the process used until then (less sensitive to a loaded machine)
    double rssMB = 0;
    int threads = 0;
    int libraries = 0;           // shared objects mapped
    double ownLibrariesMB = 0;   // resident in the project's own shared objects
    double withoutDriverMB = 0;  // resident less what the GL driver's own files map
    double mainArenaMB = 0;      // resident in the main thread's arena (the [heap] mapping)
    int arenasOver1MB = 0;       // thread arenas holding more than 1 MB resident
    double largestArenaMB = 0;   // resident in the largest thread arena
    double idlePercent = 0;      // of one core
};

struct Series {
    std::vector<double> mapped, ready, cpuToReady, rss, withoutDriver, mainArena, arenas, largestArena, threads,
        libraries, ownLibraries, idle;
    void add(const Figures& f) {
        if (f.mapped < 0 || f.ready < 0) return;
        mapped.push_back(f.mapped);
        ready.push_back(f.ready);
        cpuToReady.push_back(f.cpuToReady);
        rss.push_back(f.rssMB);
        withoutDriver.push_back(f.withoutDriverMB);
        mainArena.push_back(f.mainArenaMB);
        arenas.push_back(f.arenasOver1MB);
        largestArena.push_back(f.largestArenaMB);
        threads.push_back(f.threads);
        libraries.push_back(f.libraries);
        ownLibraries.push_back(f.ownLibrariesMB);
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

std::string readFile(const std::string& path);

std::string loadText() {
    std::istringstream in(readFile("/proc/loadavg"));
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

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

// A launch that has taken this long is held somewhere: its threads' stacks are printed once.
constexpr double kWatchdogSeconds = 40;

// Prints every thread's stack of the launch (gdb attached for a moment) to stderr, once, when it
// has run longer than the watchdog's time without being ready.
void watchLaunch(pid_t pid, double elapsed, bool& printed) {
    if (printed || elapsed < kWatchdogSeconds) return;
    printed = true;
    std::fprintf(stderr, "startup_bench: launch %d not ready after %.0f s; its threads' stacks:\n", int(pid), elapsed);
    const std::string command = "gdb -p " + std::to_string(pid) +
                                " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt' 2>&1 </dev/null";
    std::fflush(stderr);
    if (std::system((command + " 1>&2").c_str()) != 0) std::fprintf(stderr, "startup_bench: gdb could not attach\n");
}

// User and system CPU of the process, in seconds.
double cpuSeconds(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const double ticks = std::atof(bench::procStatField(stat, 14).c_str()) +  // utime
                         std::atof(bench::procStatField(stat, 15).c_str());   // stime
    return ticks / double(sysconf(_SC_CLK_TCK));
}

bool isWindowNamed(Display* x, Window w, const char* title) {
    char* name = nullptr;
    if (!XFetchName(x, w, &name) || !name) return false;
    const bool named = std::strcmp(name, title) == 0;
    XFree(name);
    return named;
}

// The shared objects the process maps, and the kilobytes resident in those under folder.
// Kilobytes resident in mappings of the GL driver's own files: its shader compiler (libLLVM) and
// its driver libraries (Mesa's DRI, Gallium, EGL, GLX and GL dispatch libraries).
long driverResidentKB(pid_t pid) {
    static const char* const kDriverFiles[] = {"libLLVM",     "_dri.so",  "libgallium", "libEGL_mesa",
                                               "libGLX_mesa", "libglapi", "libgbm",     "libdrm"};
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/smaps"));
    std::string line;
    bool driver = false;
    long kb = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            const size_t slash = line.find('/');
            const std::string file = slash == std::string::npos ? std::string() : line.substr(slash);
            driver = false;
            for (const char* name : kDriverFiles) driver = driver || file.find(name) != std::string::npos;
        } else if (driver && line.rfind("Rss:", 0) == 0) {
            kb += std::atol(line.c_str() + 4);
        }
    }
    return kb;
}

// Kilobytes resident in the main thread's malloc arena (the [heap] mapping).
long mainArenaResidentKB(pid_t pid) {
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/smaps"));
    std::string line;
    bool heap = false;
    long kb = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' '))
            heap = line.find("[heap]") != std::string::npos;
        else if (heap && line.rfind("Rss:", 0) == 0)
            kb += std::atol(line.c_str() + 4);
    }
    return kb;
}

// The malloc arenas of threads other than the main one: each is an anonymous mapping at a 64 MB
// boundary (glibc's heap size on 64-bit), followed by the reserved rest of those 64 MB. Answers
// how many hold more than 1 MB resident and the kilobytes resident in the largest.
std::pair<int, long> threadArenas(pid_t pid) {
    constexpr unsigned long kHeap = 64ul << 20;
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/smaps"));
    std::string line;
    bool arena = false;
    long current = 0, largest = 0;
    int over = 0;
    auto close = [&] {
        if (arena && current > 1024) ++over;
        if (arena) largest = std::max(largest, current);
        arena = false;
        current = 0;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            unsigned long start = 0, end = 0;
            char perms[8] = {};
            unsigned long offset = 0;
            char device[16] = {};
            unsigned long inode = 1;
            std::sscanf(line.c_str(), "%lx-%lx %7s %lx %15s %lu", &start, &end, perms, &offset, device, &inode);
            const bool anonymous =
                inode == 0 && line.find('/') == std::string::npos && line.find('[') == std::string::npos;
            // The reserve that follows an arena's used part belongs to it.
            if (arena && anonymous && std::strcmp(perms, "---p") == 0 && end <= (start & ~(kHeap - 1)) + kHeap)
                continue;
            close();
            arena = anonymous && std::strcmp(perms, "rw-p") == 0 && start % kHeap == 0 && end - start <= kHeap;
        } else if (arena && line.rfind("Rss:", 0) == 0) {
            current += std::atol(line.c_str() + 4);
        }
    }
    close();
    return {over, largest};
}

std::pair<int, long> mappedLibraries(pid_t pid, const std::string& folder) {
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/smaps"));
    std::vector<std::string> seen;
    std::string line, current;
    long ownKB = 0;
    while (std::getline(in, line)) {
        const size_t slash = line.find('/');
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            current = slash == std::string::npos ? std::string() : line.substr(slash);
            if (current.find(".so") != std::string::npos && std::find(seen.begin(), seen.end(), current) == seen.end())
                seen.push_back(current);
        } else if (line.rfind("Rss:", 0) == 0 && !folder.empty() && current.rfind(folder, 0) == 0 &&
                   current.find(".so") != std::string::npos) {
            ownKB += std::atol(line.c_str() + 4);
        }
    }
    return {int(seen.size()), ownKB};
}

// True once the window's centre (the preview) is drawn: the server leaves an undrawn window black.
bool centreDrawn(Display* x, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x, w, &a) || a.width < 2 || a.height < 2) return false;
    XImage* image = XGetImage(x, w, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const bool drawn = XGetPixel(image, 0, 0) != 0;
    XDestroyImage(image);
    return drawn;
}

// One launch on a fresh home (removed after it): quits the application with SIGTERM at the end,
// as a user's session would. The log goes to a pipe the bench drains.
Figures launch(const std::string& binary, const std::string& display, double idleSeconds, bool measure) {
    Figures f;
    static int launches = 0;
    const std::string home = (std::filesystem::temp_directory_path() /
                              ("startup_bench." + std::to_string(getpid()) + "." + std::to_string(launches++)))
                                 .string();
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return f;
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    const Clock::time_point start = Clock::now();
    int logFd = -1;
    const pid_t pid = bench::spawn(binary, display, home, {}, logFd);
    if (pid < 0) {
        XCloseDisplay(x);
        return f;
    }
    fcntl(logFd, F_SETFL, O_NONBLOCK);
    double drawn = -1, inspector = -1, welcome = -1;
    Window mainWindow = 0;
    const int fd = ConnectionNumber(x);
    bool stacksPrinted = false;
    while (f.ready < 0 && seconds(Clock::now() - start) < 60) {
        watchLaunch(pid, seconds(Clock::now() - start), stacksPrinted);
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type != MapNotify) continue;
            const double now = seconds(Clock::now() - start);
            if (f.mapped < 0 && isWindowNamed(x, e.xmap.window, "JEXO5")) {
                f.mapped = now;
                mainWindow = e.xmap.window;
            }
            if (inspector < 0 && isWindowNamed(x, e.xmap.window, "Workspace Inspector")) inspector = now;
            if (welcome < 0 && isWindowNamed(x, e.xmap.window, "Welcome to JEXO5")) welcome = now;
        }
        char chunk[4096];
        while (read(logFd, chunk, sizeof chunk) > 0) {}
        if (mainWindow && drawn < 0 && centreDrawn(x, mainWindow)) drawn = seconds(Clock::now() - start);
        if (drawn >= 0 && inspector >= 0 && welcome >= 0) {
            f.ready = std::max({drawn, inspector, welcome});
            f.cpuToReady = cpuSeconds(pid);
            break;
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {logFd, POLLIN, 0}};
        poll(p, 2, 20);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before it was ready (status %d)\n", binary.c_str(), status);
            XCloseDisplay(x);
            close(logFd);
            std::filesystem::remove_all(home);
            return f;
        }
    }
    XCloseDisplay(x);
    // The log keeps coming: drain it so the child never blocks on a full pipe.
    std::thread drain([fd = logFd] {
        fcntl(fd, F_SETFL, 0);
        char chunk[4096];
        while (read(fd, chunk, sizeof chunk) > 0) {}
        close(fd);
    });
    if (measure && f.ready >= 0) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(kSettleSeconds));
        f.rssMB = double(statusField(pid, "VmRSS:")) / 1024.0;
        f.withoutDriverMB = f.rssMB - double(driverResidentKB(pid)) / 1024.0;
        f.mainArenaMB = double(mainArenaResidentKB(pid)) / 1024.0;
        const auto [arenas, largestKB] = threadArenas(pid);
        f.arenasOver1MB = arenas;
        f.largestArenaMB = double(largestKB) / 1024.0;
        f.threads = int(statusField(pid, "Threads:"));
        const std::string folder = std::filesystem::path(binary).parent_path().parent_path().string();
        const auto [count, ownKB] = mappedLibraries(pid, folder);
        f.libraries = count;
        f.ownLibrariesMB = double(ownKB) / 1024.0;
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
    drain.join();
    std::filesystem::remove_all(home);
    return f;
}

struct ProjectFigures {
    double open = -1;  // exec to "opened project" (or, with no project, to "launch finished")
    double quit = -1;  // SIGTERM to the end of the process
    double rssMB = 0;  // 2 s after the open
    double peakMB = 0;
    double idlePercent = -1;  // of one core, over the 2 s after that
};

// One launch that opens project (none: an empty launch, the baseline), then quits with SIGTERM.
ProjectFigures launchProject(const std::string& binary, const std::string& display, const std::string& project) {
    ProjectFigures f;
    static int launches = 0;
    const std::string home = (std::filesystem::temp_directory_path() /
                              ("startup_bench.p" + std::to_string(getpid()) + "." + std::to_string(launches++)))
                                 .string();
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    int logFd = -1;
    const Clock::time_point start = Clock::now();
    const pid_t pid = bench::spawn(
        binary, display, home, project.empty() ? std::vector<std::string>{} : std::vector<std::string>{project}, logFd);
    if (pid < 0) return f;
    const std::string mark = project.empty() ? "JEXO5 launch finished" : "JEXO5 opened project";
    std::string log;
    bool stacksPrinted = false;
    while (f.open < 0 && seconds(Clock::now() - start) < 120) {
        watchLaunch(pid, seconds(Clock::now() - start), stacksPrinted);
        pollfd p{logFd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char chunk[4096];
            const ssize_t n = read(logFd, chunk, sizeof chunk);
            if (n <= 0) break;
            log.append(chunk, size_t(n));
            if (log.find(mark) != std::string::npos) f.open = seconds(Clock::now() - start);
            if (log.size() > (1u << 20)) log.erase(0, log.size() - 4096);
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    }
    std::thread drain([logFd] {
        char chunk[4096];
        while (read(logFd, chunk, sizeof chunk) > 0) {}
        close(logFd);
    });
    if (f.open < 0) {
        const size_t tail = log.size() > 2048 ? log.size() - 2048 : 0;
        std::fprintf(stderr, "a launch that did not open; the end of its log:\n%s\n", log.c_str() + tail);
    }
    if (f.open >= 0) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        f.rssMB = double(statusField(pid, "VmRSS:")) / 1024.0;
        f.peakMB = double(statusField(pid, "VmHWM:")) / 1024.0;
        const double before = cpuSeconds(pid);
        const Clock::time_point from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        f.idlePercent = 100.0 * (cpuSeconds(pid) - before) / seconds(Clock::now() - from);
    }
    // The end is seen as it happens (a process descriptor polled), not at the next of a
    // series of sleeps; without one, polled every millisecond.
    const int exitFd = int(syscall(SYS_pidfd_open, pid, 0));
    const Clock::time_point term = Clock::now();
    kill(pid, SIGTERM);
    bool ended = false;
    while (!ended && seconds(Clock::now() - term) < 30) {
        if (exitFd >= 0) {
            pollfd p{exitFd, POLLIN, 0};
            poll(&p, 1, 1000);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
    }
    if (exitFd >= 0) close(exitFd);
    if (ended) {
        f.quit = seconds(Clock::now() - term);
    } else {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    drain.join();
    std::filesystem::remove_all(home);
    return f;
}

int projectMain(const std::string& binary, const std::string& display, const std::string& project, int runs,
                int layers) {
    if (launchProject(binary, display, project).open < 0) {  // fills the file caches; not counted
        std::fprintf(stderr, "%s never opened %s\n", binary.c_str(), project.c_str());
        return 1;
    }
    std::vector<double> opens, quits, rss, peaks, baseRss, idle, baseIdle;
    for (int r = 0; r < runs; ++r) {
        const ProjectFigures base = launchProject(binary, display, "");
        const ProjectFigures f = launchProject(binary, display, project);
        if (base.open >= 0) {
            baseRss.push_back(base.rssMB);
            baseIdle.push_back(base.idlePercent);
        }
        if (f.open < 0) {
            std::fprintf(stderr, "run %d: the project never opened\n", r);
            continue;
        }
        opens.push_back(f.open);
        quits.push_back(f.quit < 0 ? 1e9 : f.quit);
        rss.push_back(f.rssMB);
        peaks.push_back(f.peakMB);
        idle.push_back(f.idlePercent);
    }
    if (opens.empty()) return 1;
    const auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("startup_bench: %s opened through the launch, %d runs, median [min..max]\n", project.c_str(), runs);
    std::printf("%-44s%-26s goal <= %.1f s (worst): %s\n", "launch to the project open (s)",
                spread(opens, "%.3f").c_str(), kProjectOpenGoal, worst(opens) <= kProjectOpenGoal ? "met" : "missed");
    std::printf("%-44s%-26s goal <= %.1f s (worst): %s\n", "SIGTERM to the end of the process (s)",
                spread(quits, "%.3f").c_str(), kQuitGoal, worst(quits) <= kQuitGoal ? "met" : "missed");
    std::printf("%-44s%s\n", "resident 2 s after the open (MB)", spread(rss, "%.0f").c_str());
    std::printf("%-44s%s\n", "peak resident (MB)", spread(peaks, "%.0f").c_str());
    std::printf("%-44s%s\n", "resident with no project (MB)", spread(baseRss, "%.0f").c_str());
    std::printf("%-44s%s\n", "idle CPU after the open (% of one core)", spread(idle, "%.0f").c_str());
    std::printf("%-44s%s\n", "idle CPU with no project (% of one core)", spread(baseIdle, "%.0f").c_str());
    if (layers > 0 && !baseRss.empty()) {
        const double perLayer = (median(rss) - median(baseRss)) / layers;
        // A layer with nothing to play holds no frame buffer; one playing holds its own frames.
        std::printf("%-44s%.3f MB (frame buffers an empty layer needs: none)\n", "resident memory a layer adds",
                    perLayer);
    }
    std::printf("load average: %s\n", loadText().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    double idle = 10;
    std::string binary = JEXO_BENCH_BINARY, previous, project;
    int layers = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--project=", 0) == 0)
            project = a.substr(10);
        else if (a.rfind("--layers=", 0) == 0)
            layers = std::max(0, std::atoi(a.c_str() + 9));
        else if (a.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(a.c_str() + 7));
        else if (a.rfind("--idle=", 0) == 0)
            idle = std::max(1.0, std::atof(a.c_str() + 7));
        else if (a.rfind("--binary=", 0) == 0)
            binary = a.substr(9);
        else if (!a.empty() && a[0] != '-')
            previous = a;
        else {
            std::fprintf(stderr,
                         "usage: %s [--runs=N] [--idle=SECONDS] [--binary=PATH] [PREVIOUS_BINARY]\n"
                         "       %s --project=PATH [--layers=N] [--runs=N] [--binary=PATH]\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    bench::XServer server;
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) started = server.start();
    if (!started) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    if (!project.empty()) return projectMain(binary, server.display, project, runs, layers);
    std::vector<std::string> binaries{binary};
    if (!previous.empty()) binaries.push_back(previous);
    // One launch each first, not counted: it fills the system's file caches.
    for (const std::string& b : binaries)
        if (launch(b, server.display, idle, false).ready < 0) {
            std::fprintf(stderr, "%s never became ready\n", b.c_str());
            return 1;
        }
    std::vector<Series> series(binaries.size());
    for (int r = 0; r < runs; ++r)
        for (size_t b = 0; b < binaries.size(); ++b) {
            // Alternate which binary goes first, so a change of the machine's load hits both.
            const size_t which = (r % 2) ? binaries.size() - 1 - b : b;
            const Figures f = launch(binaries[which], server.display, idle, true);
            if (f.ready < 0) std::fprintf(stderr, "run %d: %s never became ready\n", r, binaries[which].c_str());
            series[which].add(f);
        }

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
    row("launch to mapped main window (s)", &Series::mapped, "%.3f", "");
    std::snprintf(goal, sizeof goal, "<= %.2f s", kReadyGoal);
    row("launch to ready (s)", &Series::ready, "%.3f", goal);
    row("CPU used until then (s)", &Series::cpuToReady, "%.3f", "");
    std::snprintf(goal, sizeof goal, "<= %.0f MB", kMemoryGoalMB);
    row("resident memory (MB)", &Series::rss, "%.0f", goal);
    std::snprintf(goal, sizeof goal, "<= %.0f MB", kOwnMemoryGoalMB);
    row("  less GL driver files (MB)", &Series::withoutDriver, "%.1f", goal);
    row("  main arena (MB)", &Series::mainArena, "%.1f", "");
    row("thread arenas over 1 MB resident", &Series::arenas, "%.0f", "none");
    std::snprintf(goal, sizeof goal, "<= %.0f MB", kThreadArenaGoalMB);
    row("  the largest (MB)", &Series::largestArena, "%.1f", goal);
    row("threads", &Series::threads, "%.0f", "");
    row("shared libraries mapped", &Series::libraries, "%.0f", "");
    row("own libraries resident (MB)", &Series::ownLibraries, "%.1f", "");
    std::snprintf(goal, sizeof goal, "<= %.0f %% of one core", kIdleGoalPercent);
    row("idle CPU (% of one core)", &Series::idle, "%.1f", goal);
    if (series[0].ready.empty()) return 1;
    const bool met = median(series[0].ready) <= kReadyGoal && median(series[0].rss) <= kMemoryGoalMB &&
                     median(series[0].idle) <= kIdleGoalPercent;
    const double worstOwn = *std::max_element(series[0].withoutDriver.begin(), series[0].withoutDriver.end());
    std::printf("resident less GL driver files: median %.1f MB, worst %.1f MB, goal <= %.0f MB (worst): %s\n",
                median(series[0].withoutDriver), worstOwn, kOwnMemoryGoalMB,
                worstOwn <= kOwnMemoryGoalMB ? "met" : "missed");
    const double worstArena = *std::max_element(series[0].largestArena.begin(), series[0].largestArena.end());
    std::printf("largest thread arena: median %.1f MB, worst %.1f MB, goal <= %.0f MB (worst): %s\n",
                median(series[0].largestArena), worstArena, kThreadArenaGoalMB,
                worstArena <= kThreadArenaGoalMB ? "met" : "missed");
    std::printf("goals %s\n", met ? "met" : "missed");
    return 0;
}
