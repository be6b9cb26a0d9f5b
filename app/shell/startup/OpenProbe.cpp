#include "app/shell/startup/OpenProbe.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>

#include "app/library/items/KXFileManager.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/Log.h"

namespace openprobe {
namespace {
using Clock = std::chrono::steady_clock;

std::atomic<bool> opened{false};
std::atomic<bool> started{false};
// The longest wait of a block on the main queue since the open, in microseconds.
std::atomic<int64_t> longestMicros{0};
// When the longest wait began, on the monotonic clock (what perf report --time takes).
std::atomic<int64_t> longestSinceMicros{0};

int64_t micros(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

// The main queue's longest blocks and drain since the open, for the stall report.
struct Longest {
    const std::type_info* type = nullptr;
    int64_t micros = 0;
};
std::mutex longestLock;
std::array<Longest, 5> longestBlocks;
std::atomic<int64_t> shortestKept{0};  // a block shorter than this is not among the longest
Longest longestDrain;                  // type unused; the count of blocks in blocksInLongestDrain
size_t blocksInLongestDrain = 0;

void timeBlock(const std::type_info& type, Clock::duration ran) {
    const int64_t us = micros(ran);
    if (!opened.load(std::memory_order_relaxed) || us <= shortestKept.load(std::memory_order_relaxed)) return;
    std::lock_guard guard(longestLock);
    auto slot =
        std::find_if(longestBlocks.begin(), longestBlocks.end(), [&](const Longest& l) { return l.type == &type; });
    if (slot == longestBlocks.end())
        slot = std::min_element(longestBlocks.begin(), longestBlocks.end(),
                                [](const Longest& a, const Longest& b) { return a.micros < b.micros; });
    if (slot->micros >= us) return;
    *slot = {&type, us};
    shortestKept.store(
        std::min_element(longestBlocks.begin(), longestBlocks.end(), [](const Longest& a, const Longest& b) {
            return a.micros < b.micros;
        })->micros);
}

void timeDrain(size_t blocks, Clock::duration ran) {
    const int64_t us = micros(ran);
    if (!opened.load(std::memory_order_relaxed)) return;
    std::lock_guard guard(longestLock);
    if (us <= longestDrain.micros) return;
    longestDrain.micros = us;
    blocksInLongestDrain = blocks;
}

const dispatch::MainQueueTimer kTimer{timeBlock, timeDrain};

std::string readableName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

// The longest main-queue blocks with their names, longest first, and the longest drain.
void logStalls() {
    std::array<Longest, 5> blocks;
    Longest drain;
    size_t drainBlocks;
    {
        std::lock_guard guard(longestLock);
        blocks = longestBlocks;
        drain = longestDrain;
        drainBlocks = blocksInLongestDrain;
    }
    std::sort(blocks.begin(), blocks.end(), [](const Longest& a, const Longest& b) { return a.micros > b.micros; });
    const double since = double(longestSinceMicros.load()) / 1e6;
    KXLog("JEXO5 probe: the longest busy stretch ran from %.6f to %.6f on the monotonic clock", since,
          since + double(longestMicros.load()) / 1e6);
    KXLog("JEXO5 probe: the longest run of the main queue: %zu blocks in %.1f ms", drainBlocks,
          double(drain.micros) / 1000.0);
    for (const Longest& l : blocks)
        if (l.type)
            KXLog("JEXO5 probe: a main-queue block ran %.1f ms: %s", double(l.micros) / 1000.0,
                  readableName(*l.type).c_str());
}

bool layerShowsAFrame() {
    for (const Ref<FilePlayer>& player : FilePlayer::liveFilePlayers())
        if (player->renderedNewFileFirstFrame() && player->currentFile()) return true;
    return false;
}

// Every few milliseconds one block waits on the main queue; the probe ends once both marks are
// logged, or after two minutes.
void run() {
    auto pending = std::make_shared<std::atomic<bool>>(false);
    bool frameLogged = false, readLogged = false, clipsQueued = false;
    const Clock::time_point end = Clock::now() + std::chrono::minutes(2);
    while ((!frameLogged || !readLogged) && Clock::now() < end) {
        if (!pending->exchange(true)) {
            // Only a block queued after the open counts: one queued before waited for the open.
            const Clock::time_point posted = Clock::now();
            dispatch::async(dispatch::main(), [pending, posted, counts = opened.load()] {
                const int64_t waited = micros(Clock::now() - posted);
                if (counts) {
                    int64_t longest = longestMicros.load();
                    while (waited > longest && !longestMicros.compare_exchange_weak(longest, waited)) {}
                    if (waited > longest) longestSinceMicros.store(micros(posted.time_since_epoch()));
                }
                pending->store(false);
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!opened.load()) continue;
        if (!frameLogged && layerShowsAFrame()) {
            frameLogged = true;
            KXLog("JEXO5 probe: a layer shows its first frame");
        }
        const size_t loading = KXFileManager::defaultManager()->loadingFileCount();
        clipsQueued = clipsQueued || loading > 0;
        if (!readLogged && clipsQueued && loading == 0) {
            readLogged = true;
            KXLog("JEXO5 probe: the clips are read; the main thread was busy at most %.1f ms at a time",
                  double(longestMicros.load()) / 1000.0);
            logStalls();
        }
    }
}
}  // namespace

void startIfAsked() {
    if (!std::getenv("JEXO_OPEN_PROBE") || started.exchange(true)) return;
    dispatch::setMainQueueTimer(&kTimer);
    std::thread(run).detach();
}

void projectOpened() { opened.store(true); }
}  // namespace openprobe
