#include "platform/crash/CrashHandler.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <libunwind.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>

#include "platform/crash/CrashRecord.h"
#include "platform/foundation/Paths.h"

namespace crash {

namespace {
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;

// Everything the handler needs is prepared at install time, in fixed buffers.
char gFolder[1024];
char gRelease[256];
char gReason[1024];
std::atomic<bool> gCrashing{false};

std::terminate_handler gPreviousTerminate = nullptr;

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "SIGNAL";
    }
}

// Async-signal-safe writing: no allocation, no stdio.
struct Writer {
    explicit Writer(int f) : fd(f) {}
    int fd;
    char buffer[kMaxLine + 64];
    size_t used = 0;
    void raw(const char* s, size_t n) {
        while (n) {
            ssize_t w = ::write(fd, s, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            s += w;
            n -= size_t(w);
        }
    }
    // Text is gathered and written out by flush(), so a line goes out in one write.
    void text(const char* s) {
        for (; *s; ++s) {
            if (used == sizeof buffer) flush();
            buffer[used++] = *s;
        }
    }
    void flush() {
        raw(buffer, used);
        used = 0;
    }
    void number(unsigned long long v, int base = 10) {
        char buf[32];
        int i = sizeof buf - 1;
        buf[i] = 0;
        do {
            buf[--i] = "0123456789abcdef"[v % unsigned(base)];
            v /= unsigned(base);
        } while (v && i > 0);
        if (base == 16) {
            buf[--i] = 'x';
            buf[--i] = '0';
        }
        text(buf + i);
    }
    // Keeps a field on its line and out of the tab-separated columns.
    void field(const char* s) {
        char buf[512];
        size_t j = 0;
        for (; *s && j + 1 < sizeof buf; ++s) buf[j++] = (*s == '\n' || *s == '\t' || *s == '\r') ? ' ' : *s;
        buf[j] = 0;
        text(buf);
    }
};

void copyInto(char* dest, size_t size, const std::string& s) {
    const size_t n = std::min(size - 1, s.size());
    std::memcpy(dest, s.data(), n);
    dest[n] = 0;
}

// One frame line: index, address, then what libdw knows at the level (0: names and source
// lines, 1: names only, 2: nothing).
void writeFrame(Writer& w, Dwfl* dwfl, const unw_word_t* ips, int i, int level) {
    // Return addresses point after the call; look up the call itself.
    const Dwarf_Addr pc = i == 0 ? ips[i] : ips[i] - 1;
    const char* name = nullptr;
    const char* module = nullptr;
    const char* file = nullptr;
    int line = 0;
    Dwarf_Addr offset = 0;
    if (Dwfl_Module* mod = dwfl && level < 2 ? dwfl_addrmodule(dwfl, pc) : nullptr) {
        module = dwfl_module_info(mod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        GElf_Sym sym;
        GElf_Off off = 0;
        name = dwfl_module_addrinfo(mod, pc, &off, &sym, nullptr, nullptr, nullptr);
        offset = off;
        if (level == 0)
            if (Dwfl_Line* l = dwfl_module_getsrc(mod, pc))
                file = dwfl_lineinfo(l, nullptr, &line, nullptr, nullptr, nullptr);
    }
    char* demangled = nullptr;
    if (name) {
        int status = 0;
        demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    }
    w.text("frame: ");
    w.number(unsigned(i));
    w.text("\t");
    w.number(ips[i], 16);
    w.text("\t");
    w.field(demangled ? demangled : name ? name : "");
    w.text("\t");
    if (offset) w.number(offset, 16);
    w.text("\t");
    w.field(module ? module : "");
    w.text("\t");
    w.field(file ? file : "");
    w.text("\t");
    if (line > 0) w.number(unsigned(line));
    w.text("\n");
    w.flush();
    std::free(demangled);
}

// No separate debug files: a module's own symbols and debug sections are what the record shows.
// The standard search ends in libdw's download client, which it loads (with its TLS library) on
// first use; a crashed process must not load libraries or reach the network, and that loading
// overran the crashed thread's stack under the address sanitizer.
int noSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**) {
    return -1;
}

// The helper's side: symbolises frames [first, count) at the level into the pipe, one whole
// line per write.
[[noreturn]] void symbolise(int out, const unw_word_t* ips, int first, int count, int level) {
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, noSeparateDebugInfo, nullptr, nullptr};
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (dwfl) {
        dwfl_report_begin(dwfl);
        if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
            dwfl_end(dwfl);
            dwfl = nullptr;
        }
    }
    Writer w(out);
    for (int i = first; i < count; ++i) writeFrame(w, dwfl, ips, i, level);
    _exit(0);
}

// Symbolising reads the debug information of every loaded module, which libdw may fault on
// or, in a process that died holding the allocator's lock, wait for forever. So it runs in a
// helper process (a copy of this one, with the same mappings) that sends whole frame lines
// back. When the helper dies or takes too long, the next one goes on from the first frame it
// did not finish with less detail; the last resort is the bare addresses.
void writeSymbolisedFrames(Writer& w, const unw_word_t* ips, int count) {
    int next = 0;
    for (int level = 0; level < 2 && next < count; ++level) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) break;
        // Not fork(): it takes the allocator's locks for the child, and the crashed thread may
        // hold one. _Fork copies the process as it is; a helper that then waits for the lock is
        // given up on below like any other.
        const pid_t pid = ::_Fork();
        if (pid == 0) {
            ::close(fds[0]);
            symbolise(fds[1], ips, next, count, level);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            break;
        }
        char line[kMaxLine + 64];
        size_t have = 0;
        for (int waited = 0; next < count && waited < 100;) {
            pollfd p{fds[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, 100);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                ++waited;  // 100 x 0.1 s at most
                continue;
            }
            const ssize_t n = ::read(fds[0], line + have, sizeof line - have);
            if (n <= 0) break;
            have += size_t(n);
            // Forward whole lines only: a helper that died in the middle of one loses it.
            size_t start = 0;
            for (size_t k = 0; k < have; ++k) {
                if (line[k] != '\n') continue;
                ::write(w.fd, line + start, k + 1 - start);
                start = k + 1;
                ++next;
            }
            std::memmove(line, line + start, have - start);
            have -= start;
            if (have == sizeof line) break;
        }
        ::close(fds[0]);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    for (; next < count; ++next) writeFrame(w, nullptr, ips, next, 2);
}

// The last line of the log (standard error, where the log goes): which signal on which thread,
// and where the record is.
void writeLogLine(int sig, const char* record) {
    char thread[32] = {0};
    ::prctl(PR_GET_NAME, reinterpret_cast<unsigned long>(thread), 0, 0, 0);
    thread[sizeof thread - 1] = 0;
    Writer w(STDERR_FILENO);
    w.text("JEXO5[");
    w.number(static_cast<unsigned long long>(getpid()));
    w.text("] crashed: signal ");
    w.number(unsigned(sig));
    w.text(" ");
    w.text(signalName(sig));
    w.text(" on thread \"");
    w.field(thread);
    w.text("\" (");
    w.number(static_cast<unsigned long long>(::syscall(SYS_gettid)));
    w.text("), ");
    if (record) {
        w.text("report ");
        w.field(record);
    } else {
        w.text("no report could be written");
    }
    w.text("\n");
    w.flush();
}

void writeRecord(int sig, ucontext_t* context) {
    // The stack first, while nothing else has run.
    unw_word_t ips[kMaxFrames];
    int count = 0;
    unw_cursor_t cursor;
    unw_context_t uc;
    // From the interrupted frame on: the signal's context is the machine state at the fault.
    int started = -1;
    if (context) {
        std::memcpy(&uc, context, std::min(sizeof uc, sizeof *context));
        started = unw_init_local2(&cursor, &uc, UNW_INIT_SIGNAL_FRAME);
    } else {
        unw_getcontext(&uc);
        started = unw_init_local(&cursor, &uc);
    }
    if (started == 0) {
        do {
            unw_word_t ip = 0;
            unw_get_reg(&cursor, UNW_REG_IP, &ip);
            if (ip) ips[count++] = ip;
        } while (count < int(kMaxFrames) && unw_step(&cursor) > 0);
    }

    const time_t now = ::time(nullptr);
    char tmp[1200], final[1200];
    {
        // "<folder>/<time>-<pid>.tmp" built without stdio.
        char num[64];
        auto append = [](char* dst, size_t size, const char* s) {
            size_t len = std::strlen(dst);
            while (*s && len + 1 < size) dst[len++] = *s++;
            dst[len] = 0;
        };
        auto decimal = [&](unsigned long long v) {
            int i = sizeof num - 1;
            num[i] = 0;
            do num[--i] = char('0' + v % 10), v /= 10;
            while (v && i > 0);
            return num + i;
        };
        tmp[0] = 0;
        append(tmp, sizeof tmp, gFolder);
        append(tmp, sizeof tmp, "/");
        append(tmp, sizeof tmp, decimal(static_cast<unsigned long long>(now)));
        append(tmp, sizeof tmp, "-");
        append(tmp, sizeof tmp, decimal(static_cast<unsigned long long>(getpid())));
        std::memcpy(final, tmp, sizeof tmp);
        append(tmp, sizeof tmp, ".tmp");
        append(final, sizeof final, ".crash");
    }
    const int fd = ::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    writeLogLine(sig, fd < 0 ? nullptr : final);
    if (fd < 0) return;
    Writer w(fd);
    w.text(kRecordHeader);
    w.text("\nsignal: ");
    w.number(unsigned(sig));
    w.text(" ");
    w.text(signalName(sig));
    w.text("\ntime: ");
    w.number(static_cast<unsigned long long>(now));
    w.text("\npid: ");
    w.number(static_cast<unsigned long long>(getpid()));
    w.text("\nrelease: ");
    w.field(gRelease);
    w.text("\n");
    if (gReason[0]) {
        w.text("reason: ");
        w.field(gReason);
        w.text("\n");
    }
    w.text("raw:");
    for (int i = 0; i < count; ++i) {
        w.text(" ");
        w.number(ips[i], 16);
    }
    w.text("\n");
    w.flush();
    ::fsync(fd);
    writeSymbolisedFrames(w, ips, count);
    w.text("end\n");
    w.flush();
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp, final);
}

std::atomic<const LastWrite*> gLastWrite{nullptr};
std::atomic<CrashingThreadHook> gCrashingThreadHook{nullptr};

// Async-signal-safe: write, poll and read only.
void sendLastWrite() {
    const LastWrite* w = gLastWrite.exchange(nullptr);
    if (!w || w->fd < 0) return;
    pollfd p{w->fd, POLLIN, 0};
    uint8_t scratch[256];
    // What the peer sent before is read first, so that only an answer to these bytes ends the wait.
    if (w->awaitAnswer)
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && ::read(w->fd, scratch, sizeof scratch) > 0) {}
    size_t done = 0;
    while (done < w->size) {
        const ssize_t n = ::write(w->fd, w->data + done, w->size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    if (!w->awaitAnswer || done < w->size) return;
    for (int waited = 0; waited < kLastWriteAnswerMs / 100;) {
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 0) break;  // an answer, or the peer gone
        ++waited;
    }
}

void onSignal(int sig, siginfo_t*, void* context) {
    if (!gCrashing.exchange(true)) {
        if (CrashingThreadHook hook = gCrashingThreadHook.load()) hook();
        sendLastWrite();
        writeRecord(sig, static_cast<ucontext_t*>(context));
    }
    // Die of the signal as the process would have without us.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void onTerminate() {
    // Record what was thrown; the abort that follows writes the record.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            copyInto(gReason, sizeof gReason, std::string("uncaught exception: ") + ex.what());
        } catch (...) {
            copyInto(gReason, sizeof gReason, "uncaught exception of an unknown type");
        }
    }
    std::abort();
}
}  // namespace

void setLastWrite(const LastWrite* write) { gLastWrite.store(write); }

void setCrashingThreadHook(CrashingThreadHook hook) { gCrashingThreadHook.store(hook); }

std::string defaultRecordsFolder() { return paths::stateFolder() + "/crashes"; }

bool install(const Options& options) {
    std::error_code ec;
    std::filesystem::create_directories(options.folder, ec);
    if (!std::filesystem::is_directory(options.folder, ec)) return false;
    ::chmod(options.folder.c_str(), 0700);
    copyInto(gFolder, sizeof gFolder, options.folder);
    copyInto(gRelease, sizeof gRelease, options.release);
    gReason[0] = 0;

    static void* altStack = nullptr;
    if (!altStack) {
        altStack = std::malloc(kAltStackSize);
        stack_t ss{};
        ss.ss_sp = altStack;
        ss.ss_size = kAltStackSize;
        ::sigaltstack(&ss, nullptr);
    }
    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
    std::terminate_handler previous = std::set_terminate(onTerminate);
    if (previous != onTerminate) gPreviousTerminate = previous;
    return true;
}

std::vector<std::string> pendingRecords(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        fs::path p = it->path();
        if (p.extension() == ".tmp") {
            // Left by a process that died while writing: "<time>-<pid>.tmp".
            const std::string stem = p.stem().string();
            const size_t dash = stem.find('-');
            const long pid = dash == std::string::npos ? 0 : std::atol(stem.c_str() + dash + 1);
            if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
            fs::path done = p;
            done.replace_extension(".crash");
            fs::rename(p, done, ec);
            if (ec) continue;
            p = done;
        }
        if (p.extension() != ".crash") continue;
        found.emplace_back(fs::last_write_time(p, ec), p.string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [t, path] : found) out.push_back(path);
    return out;
}

}  // namespace crash
