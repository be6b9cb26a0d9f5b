#include "app/shell/checks/KXStatChecker.h"

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <GL/gl.h>
#include "platform/basics/KXLogger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/Context.h"

namespace {
std::mutex& statLock() {
    static std::mutex m;
    return m;
}
struct GLStrings {
    bool read = false;
    std::optional<std::string> renderer, version;
    bool overridden = false;
};
GLStrings& glStrings() {
    static GLStrings s;
    return s;
}
std::atomic<long> gMaxFileHandlers{0};

constexpr const char* kRenderingKeys[] = {"skipCanvasRender",      "VBLSync",           "doubleBufferedOutputs",
                                          "displayDrivenRenderer", "displayOutputMode", "safeQCRenderFlag"};
constexpr const char* kAdvancedKeys[] = {"VBLSync", "doubleBufferedOutputs", "displayDrivenRenderer",
                                         "displayOutputMode"};

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Reads both strings once through a context of its own (caller holds the lock).
void readGLStrings() {
    GLStrings& s = glStrings();
    if (s.read) return;
    s.read = true;
    Ref<gl::Context> previous = gl::Context::current();
    Ref<gl::Context> ctx = gl::Context::create();
    if (!ctx || !ctx->makeCurrent()) return;
    if (auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) s.renderer = std::string(r);
    if (auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION))) s.version = std::string(v);
    gl::Context::clearCurrent();
    ctx.reset();
    if (previous) previous->makeCurrent();
}
// The read started ahead on a thread of its own, joined where the strings are first needed
// (and at exit when they never were).
struct AheadRead {
    std::mutex lock;
    std::thread thread;
    ~AheadRead() { join(); }
    void join() {
        std::lock_guard guard(lock);
        if (thread.joinable()) thread.join();
    }
};
AheadRead& aheadRead() {
    static AheadRead a;
    return a;
}
}  // namespace

void KXStatChecker::readGPUStringsAhead() {
    AheadRead& ahead = aheadRead();
    std::lock_guard guard(ahead.lock);
    if (ahead.thread.joinable()) return;
    {
        std::lock_guard stat(statLock());
        if (glStrings().read) return;
    }
    ahead.thread = std::thread([] {
        {
            std::lock_guard stat(statLock());
            readGLStrings();
        }
        // The driver's compiler left its freed memory in this thread's arena, which no other
        // thread uses: hand it back rather than keep ~10 MB resident for the process's life.
        malloc_trim(0);
    });
}

void KXStatChecker::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        gMaxFileHandlers.store(0);
        if (checkForAutoPopulatedRenderingPrefs())
            KXLog("\t\tauto-populating rendering prefs!");
        else if (checkForAutoPopulatedAdvancedRenderingPrefs())
            KXLog("\t\tresetting advanced rendering prefs!");
        else
            populateDefaultRenderingPrefs();
    });
}

bool KXStatChecker::checkForAutoPopulatedRenderingPrefs() {
    UserDefaults& d = UserDefaults::standard();
    if (d.boolForKey("AutoPopulatedRenderingPrefs")) return false;
    clearRenderingPrefs();
    populateDefaultRenderingPrefs();
    d.setObject("AutoPopulatedRenderingPrefs", Value(true));
    d.setObject("AutoPopulatedAdvancedRenderingPrefs", Value(true));
    d.synchronize();
    return true;
}

bool KXStatChecker::checkForAutoPopulatedAdvancedRenderingPrefs() {
    UserDefaults& d = UserDefaults::standard();
    if (d.boolForKey("AutoPopulatedAdvancedRenderingPrefs")) return false;
    clearAdvancedRenderingPrefs();
    populateDefaultRenderingPrefs();
    d.setObject("AutoPopulatedAdvancedRenderingPrefs", Value(true));
    d.synchronize();
    return true;
}

void KXStatChecker::clearRenderingPrefs() {
    for (const char* key : kRenderingKeys) UserDefaults::standard().removeObjectForKey(key);
}

void KXStatChecker::clearAdvancedRenderingPrefs() {
    for (const char* key : kAdvancedKeys) UserDefaults::standard().removeObjectForKey(key);
}

GPURenderingDefaults KXStatChecker::defaultsForRenderer(const std::optional<std::string>& rendererName) {
    if (!rendererName) return {0, true, true};
    const std::string& n = *rendererName;
    if (contains(n, "ATI") || contains(n, "AMD")) {
        if (contains(n, "1900")) return {2, false, false};
        if (contains(n, "1600")) return {2, true, false};
        return {0, true, false};
    }
    if (contains(n, "NVIDIA"))
        return contains(n, "8600") ? GPURenderingDefaults{2, true, true} : GPURenderingDefaults{0, true, true};
    if (contains(n, "Intel")) return {0, true, false};
    return {0, true, true};
}

void KXStatChecker::populateDefaultRenderingPrefs() {
    KXLog("%s", __func__);
    const std::optional<std::string> name = gpuRendererName();
    {
        std::lock_guard<std::mutex> guard(statLock());
        const GPURenderingDefaults gpu = defaultsForRenderer(name);
        const Value values[] = {Value(false), Value(gpu.vblSync),           Value(gpu.doubleBufferedOutputs),
                                Value(true),  Value(gpu.displayOutputMode), Value(true)};
        UserDefaults& d = UserDefaults::standard();
        for (size_t i = 0; i < std::size(kRenderingKeys); ++i)
            if (d.objectForKey(kRenderingKeys[i]).isNull()) d.setObject(kRenderingKeys[i], values[i]);
        d.synchronize();
    }
    KXLog("\t\trenderer name is %s", name ? name->c_str() : "(null)");
}

std::optional<std::string> KXStatChecker::gpuRendererName() {
    aheadRead().join();
    std::lock_guard<std::mutex> guard(statLock());
    readGLStrings();
    return glStrings().renderer;
}

std::optional<std::string> KXStatChecker::gpuVersionString() {
    aheadRead().join();
    std::lock_guard<std::mutex> guard(statLock());
    readGLStrings();
    return glStrings().version;
}

void KXStatChecker::setRendererNameForTesting(const std::optional<std::string>& name) {
    aheadRead().join();
    std::lock_guard<std::mutex> guard(statLock());
    glStrings().read = true;
    glStrings().renderer = name;
}

double KXStatChecker::availableRAM() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        std::istringstream fields(line.substr(13));
        double kib = -1;
        if (fields >> kib) return kib;
    }
    KXLog("Failed to get VM statistics.");
    return -2;
}

bool KXStatChecker::belowThreshold(double availableKiB) {
    return availableKiB < 0 || availableKiB < kPhysicalRAMThresholdKiB;
}
bool KXStatChecker::belowPhysicalRAMThreshold() { return belowThreshold(availableRAM()); }

long KXStatChecker::maxFileHandlerCount() { return gMaxFileHandlers.load(); }

void KXStatChecker::computeMaxFileHandlerCount() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) {
        gMaxFileHandlers.store(1024);
        return;
    }
    gMaxFileHandlers.store(long(lim.rlim_cur / 2));
}
