#include "platform/crash/CrashHandler.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <libunwind.h>
#include <signal.h>
#include <sys/stat.h>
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
    int fd;
    void text(const char* s) {
        size_t n = std::strlen(s);
        while (n) {
            ssize_t w = ::write(fd, s, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            s += w;
            n -= size_t(w);
        }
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

// Symbolises the frames with libdw. Not signal-safe (it allocates), so it runs after the raw
// addresses are on disk; a failure here still leaves a record.
void writeSymbolisedFrames(Writer& w, const unw_word_t* ips, int count) {
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr};
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (dwfl) {
        dwfl_report_begin(dwfl);
        if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
            dwfl_end(dwfl);
            dwfl = nullptr;
        }
    }
    for (int i = 0; i < count; ++i) {
        // Return addresses point after the call; look up the call itself.
        const Dwarf_Addr pc = i == 0 ? ips[i] : ips[i] - 1;
        const char* name = nullptr;
        const char* module = nullptr;
        const char* file = nullptr;
        int line = 0;
        Dwarf_Addr offset = 0;
        if (Dwfl_Module* mod = dwfl ? dwfl_addrmodule(dwfl, pc) : nullptr) {
            module = dwfl_module_info(mod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            GElf_Sym sym;
            GElf_Off off = 0;
            name = dwfl_module_addrinfo(mod, pc, &off, &sym, nullptr, nullptr, nullptr);
            offset = off;
            if (Dwfl_Line* l = dwfl_module_getsrc(mod, pc)) file = dwfl_lineinfo(l, nullptr, &line, nullptr, nullptr, nullptr);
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
        std::free(demangled);
    }
    if (dwfl) dwfl_end(dwfl);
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
        Writer none{-1};
        (void)none;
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
    if (fd < 0) return;
    Writer w{fd};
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
    ::fsync(fd);
    writeSymbolisedFrames(w, ips, count);
    w.text("end\n");
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp, final);
}

void onSignal(int sig, siginfo_t*, void* context) {
    if (!gCrashing.exchange(true)) writeRecord(sig, static_cast<ucontext_t*>(context));
    // Die of the signal as the process would have without us.
    struct sigaction dfl{};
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
    struct sigaction sa{};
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
