/*
 * Answers questions about the machine and fills in the rendering preferences that depend on its
 * GPU. The GL strings are read at most once into state guarded by statLock, either by a thread
 * started ahead or by the first caller that needs them. initialize() picks one of three ways to
 * fill the preferences, and each ends in populateDefaultRenderingPrefs, which asks for the
 * renderer name and so may wait for that thread. The memory and open-file checks are independent
 * of the GL part.
 */
#include "app/shell/checks/KXStatChecker.h"

#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/basics/KXLogger.h"
#include "platform/foundation/HeapTrim.h"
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

// The order matters: populateDefaultRenderingPrefs pairs these keys by index with its `values`
// array, so a key added or moved here needs the same change there.
constexpr const char* kRenderingKeys[] = {"skipCanvasRender",      "VBLSync",           "doubleBufferedOutputs",
                                          "displayDrivenRenderer", "displayOutputMode", "safeQCRenderFlag"};
// The rendering keys without skipCanvasRender and safeQCRenderFlag, so an advanced reset keeps the
// stored values of those two.
constexpr const char* kAdvancedKeys[] = {"VBLSync", "doubleBufferedOutputs", "displayDrivenRenderer",
                                         "displayOutputMode"};

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Reads both strings once through a context of its own (caller holds the lock).
void readGLStrings() {
    GLStrings& s = glStrings();
    if (s.read) return;
    // Set before the read, so that a machine without GL, whose strings stay nullopt, is not asked
    // again on each call.
    s.read = true;
    gl::Context::DriverStrings strings = gl::Context::driverStrings();
    s.renderer = std::move(strings.renderer);
    s.version = std::move(strings.version);
}
// The read started ahead on a thread of its own. The first ask waits until the strings are read;
// the thread then goes on to warm the driver up, and is joined when the shell stops (or at exit).
struct AheadRead {
    std::mutex lock;
    std::condition_variable stringsRead;
    bool reading = false;
    std::thread thread;
    // Destroying a std::thread that is still joinable ends the process, so the destructor joins in
    // case finishReadAhead was not called.
    ~AheadRead() { join(); }
    void join() {
        // The thread is moved out under the lock and joined without it, because the running thread
        // needs the same lock in finishReading; joining while holding it could deadlock. A second
        // call finds nothing joinable and returns.
        std::thread running;
        {
            std::lock_guard guard(lock);
            running = std::move(thread);
        }
        if (running.joinable()) running.join();
    }
    void finishReading() {
        {
            std::lock_guard guard(lock);
            reading = false;
        }
        stringsRead.notify_all();
    }
    // Returns at once when no read was started ahead, since `reading` is then false; the caller
    // reads the strings itself.
    void waitForStrings() {
        std::unique_lock guard(lock);
        stringsRead.wait(guard, [this] { return !reading; });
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
    // A thread that has finished but was not joined is still joinable, so repeated calls do not
    // start a second one. Once it is joined, the `read` test below stops them.
    if (ahead.thread.joinable() || ahead.reading) return;
    {
        // Here statLock is taken while ahead.lock is held. The thread lets go of statLock before
        // finishReading takes ahead.lock, so the two cannot block each other; keep that order.
        std::lock_guard stat(statLock());
        if (glStrings().read) return;
    }
    // Set before the thread starts, so that an ask made right after this call waits for the
    // strings.
    ahead.reading = true;
    ahead.thread = std::thread([] {
        {
            std::lock_guard stat(statLock());
            readGLStrings();
        }
        aheadRead().finishReading();
        // The first engine context's first draw starts the driver's shader compiler (~15 ms on a
        // software renderer): done here, it overlaps the start-up's work up to the canvas. The
        // start-up's own contexts are made on the main thread as it comes to them, so that their
        // driver state, which they keep for the process's life, is in the main arena.
        gl::Context::createOwn().reset();
        // The compiler left its freed memory in this thread's arena, which no other thread uses:
        // hand it back rather than keep ~10 MB resident for the process's life.
        heap::trim();
    });
}

void KXStatChecker::finishReadAhead() { aheadRead().join(); }

void KXStatChecker::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        gMaxFileHandlers.store(0);
        // Each check returns true only when it has itself reset and refilled the preferences. When
        // both marks are already stored, the last branch just fills in keys that have gone missing
        // and leaves the user's choices alone.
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
    // The full reset covers the advanced keys too, so both marks are set; otherwise the next
    // launch would clear those four keys again.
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

// The first match wins, and the case of the letters counts. The fields are output mode, VBL sync
// and double buffering: a name with "AMD" and "1600" gives {2, true, false}, one with "NVIDIA" and
// "8600" gives {2, true, true}, and a name that matches nothing gets the same defaults as no name.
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
    // Asked before statLock is taken, because gpuRendererName locks the same non-recursive mutex.
    const std::optional<std::string> name = gpuRendererName();
    {
        std::lock_guard<std::mutex> guard(statLock());
        const GPURenderingDefaults gpu = defaultsForRenderer(name);
        // In the order of kRenderingKeys: index 1, VBLSync, gets gpu.vblSync, and index 4,
        // displayOutputMode, gets gpu.displayOutputMode.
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
    aheadRead().waitForStrings();
    std::lock_guard<std::mutex> guard(statLock());
    readGLStrings();
    return glStrings().renderer;
}

std::optional<std::string> KXStatChecker::gpuVersionString() {
    aheadRead().waitForStrings();
    std::lock_guard<std::mutex> guard(statLock());
    readGLStrings();
    return glStrings().version;
}

void KXStatChecker::setRendererNameForTesting(const std::optional<std::string>& name) {
    // Waits for the ahead thread first, so that it cannot write the real name over this one.
    // Setting `read` then keeps later asks from reading GL; the version string stays as it was.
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
        // "MemAvailable:" is 13 characters long, so the number follows from there: "MemAvailable:
        // 204800 kB" gives 204800. A line without a number falls through to the -2 at the end.
        std::istringstream fields(line.substr(13));
        double kib = -1;
        if (fields >> kib) return kib;
    }
    KXLog("Failed to get VM statistics.");
    return -2;
}

// The threshold itself is not below: 102399 gives true, 102400 false.
bool KXStatChecker::belowThreshold(double availableKiB) {
    return availableKiB < 0 || availableKiB < kPhysicalRAMThresholdKiB;
}
bool KXStatChecker::belowPhysicalRAMThreshold() { return belowThreshold(availableRAM()); }

long KXStatChecker::maxFileHandlerCount() { return gMaxFileHandlers.load(); }

// Call it after initialize(), which sets the count back to 0. A soft limit of 1024 gives 512; an
// unlimited one gives the fixed 1024.
void KXStatChecker::computeMaxFileHandlerCount() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) {
        gMaxFileHandlers.store(1024);
        return;
    }
    gMaxFileHandlers.store(long(lim.rlim_cur / 2));
}
