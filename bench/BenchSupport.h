#pragma once
// What the benchmark programs share: "--name=value" options, quantiles of per-frame figures,
// the largest difference of two results, the machine's load, fields of a /proc stat line and
// a pixel projection for GL baselines, a private X server and the application launched on it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

struct Option {
    const char* prefix;  // "--frames="
    int* value;
    int least;
};

// Takes the options out of the arguments; false (with the usage) on any other argument.
inline bool readOptions(int argc, char** argv, std::initializer_list<Option> options, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        bool taken = false;
        for (const Option& option : options) {
            const size_t length = std::strlen(option.prefix);
            if (std::strncmp(argv[i], option.prefix, length) != 0) continue;
            *option.value = std::max(option.least, std::atoi(argv[i] + length));
            taken = true;
        }
        if (!taken) {
            std::fprintf(stderr, "unknown argument %s\nusage: %s\n", argv[i], usage);
            return false;
        }
    }
    return true;
}

// The value below which the fraction q of the values lie (nearest rank).
inline double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5))];
}

// The largest channel difference between two results; 256 when they cannot be compared.
inline int mostDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// Field `number` (counted from 1, as proc(5) does) of a /proc/PID/stat or .../task/TID/stat
// line; empty when it has fewer. The command name in field 2 may hold spaces: the fields from
// the third on follow its last ')'.
inline std::string procStatField(const std::string& stat, int number) {
    const size_t close = stat.rfind(')');
    if (number < 3 || close == std::string::npos) return {};
    std::istringstream in(stat.substr(close + 1));
    std::string field;
    for (int i = 3; in >> field; ++i)
        if (i == number) return field;
    return {};
}

// The 1, 5 and 15 minute load averages, as /proc/loadavg gives them ("?" when unreadable).
inline std::string loadAverage() {
    char text[64] = {};
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "?";
    double a = 0, b = 0, c = 0;
    const int read = std::fscanf(f, "%lf %lf %lf", &a, &b, &c);
    std::fclose(f);
    if (read != 3) return "?";
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", a, b, c);
    return text;
}

// Viewport and projection for drawing in pixels over (0, 0, w, h), then cleared to the colour.
inline void beginPixelFrame(int w, int h, float r, float g, float b, float a) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// A private X server; its display number comes back through -displayfd.
struct XServer {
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
        // The number comes in two writes, the digits and then a newline: a read end closed
        // between them fails the second, and the server exits.
        char buffer[32] = {};
        size_t n = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (n < sizeof buffer - 1 && !std::memchr(buffer, '\n', n)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
            const ssize_t got = read(fds[0], buffer + n, sizeof buffer - 1 - n);
            if (got <= 0) break;
            n += size_t(got);
        }
        close(fds[0]);
        if (!std::memchr(buffer, '\n', n)) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
            return false;
        }
        display = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
        return true;
    }
    ~XServer() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// Starts the binary on the display with a fresh home and the log on a pipe (read end returned
// through logFd); args follow the binary's name.
inline pid_t spawn(const std::string& binary, const std::string& display, const std::string& home,
                   const std::vector<std::string>& args, int& logFd) {
    int logPipe[2];
    if (pipe(logPipe) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("JEXO_HOME", home.c_str(), 1);
        setenv("JEXO_NET_LOOPBACK_ONLY", "1", 1);
        setenv("JEXO_LOG_TO_STDERR", "1", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(logPipe[1], STDERR_FILENO);
        close(logPipe[0]);
        close(logPipe[1]);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(logPipe[1]);
    logFd = logPipe[0];
    return pid;
}

}  // namespace bench
