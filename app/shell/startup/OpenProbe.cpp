#include "app/shell/startup/OpenProbe.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/library/items/KXFileManager.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace openprobe {
namespace {
using Clock = std::chrono::steady_clock;

std::atomic<bool> opened{false};
std::atomic<bool> started{false};
// The longest wait of a block on the main queue since the open, in microseconds.
std::atomic<int64_t> longestMicros{0};

int64_t micros(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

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
        }
    }
}
}  // namespace

void startIfAsked() {
    if (!std::getenv("JEXO_OPEN_PROBE") || started.exchange(true)) return;
    std::thread(run).detach();
}

void projectOpened() { opened.store(true); }
}  // namespace openprobe
