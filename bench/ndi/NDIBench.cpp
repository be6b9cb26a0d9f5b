// The network-video loopback at 1920 x 1080: a sender offers 60 frames a second to a receiver
// in the same process over 127.0.0.1; prints the frames a second received (goal 60) and the
// latency from upload to arrival in the receiver's callback, median and 99th percentile, in
// frames of 1/60 s (goal at most 2).
//
//   ndi_bench [--seconds=N]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/ndi/KXNDIKit.h"
#include "platform/net/NetAddress.h"

namespace {
using Clock = std::chrono::steady_clock;

// Matches each arriving frame with the moment it was sent. The send loop in main stamps sentAt[i]
// under the lock and writes i into the frame's first pixel; the video callback reads i back and
// stores the difference. sentAt is borrowed from main, so it must be set before the client gets
// this delegate, and the vector must keep its size while callbacks can run.
struct Arrivals : KXNDIClientDelegate {
    std::mutex lock;
    std::vector<Clock::time_point>* sentAt = nullptr;
    std::vector<double> latencies;  // seconds
    std::atomic<int> frames{0};
    void clientHasNewVideoFrame(KXNDIClient* client) override {
        // Taken first, so that fetching the frame and waiting for the lock do not count as
        // latency.
        const auto now = Clock::now();
        auto frame = client->newestFrame();
        if (!frame || frame->bgra.size() < 4) return;
        // The index rides in the first pixel's colour (its alpha goes out opaque).
        const uint32_t index =
            uint32_t(frame->bgra[0]) | uint32_t(frame->bgra[1]) << 8 | uint32_t(frame->bgra[2]) << 16;
        std::lock_guard guard(lock);
        // An index past the table is not timed, though the frame still counts as received.
        if (index < sentAt->size()) latencies.push_back(std::chrono::duration<double>(now - (*sentAt)[index]).count());
        frames.fetch_add(1);
    }
    void clientHasNewAudioBufferList(KXNDIClient*) override {}
};
}  // namespace

int main(int argc, char** argv) {
    int seconds = 10;
    if (!bench::readOptions(argc, argv, {{"--seconds=", &seconds, 1}}, "ndi_bench [--seconds=N]")) return 2;
    net::setLoopbackOnly(true);
    const int w = 1920, h = 1080, fps = 60;
    std::vector<uint8_t> bgra(size_t(w) * h * 4, 0x80);
    // Sized up front, one slot per frame and a second's worth spare: 10 s gives 660 slots for 600
    // frames.
    std::vector<Clock::time_point> sentAt(size_t(seconds) * fps + fps);

    Ref<KXNDIServer> server = KXNDIServer::make();
    server->setServerName("ndi_bench");
    server->setEnabled(true);
    KXNDIServerFinder::start();
    Arrivals arrivals;
    arrivals.sentAt = &sentAt;
    Ref<KXNDIClient> client = KXNDIClient::make();
    client->setDelegate(&arrivals);
    client->setServerName("ndi_bench");
    client->setEnabled(true);
    const auto until = Clock::now() + std::chrono::seconds(10);
    // Frames sent before the receiver connects would count as lost, so sending waits for it, 10 s
    // at most.
    while (server->receiverCount() == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (server->receiverCount() == 0) {
        std::fprintf(stderr, "the receiver did not connect\n");
        return 1;
    }

    const auto start = Clock::now();
    const uint32_t total = uint32_t(seconds) * fps;
    for (uint32_t i = 0; i < total; ++i) {
        // Each deadline counts from start, so a late wake-up does not delay later frames. The
        // product needs 64 bits: in 32 it would overflow from i = 4295.
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i) * 1000000 / fps));
        // Low byte first: i = 300 goes out as 0x2C, 0x01, 0x00.
        bgra[0] = uint8_t(i), bgra[1] = uint8_t(i >> 8), bgra[2] = uint8_t(i >> 16);
        {
            // Released before the upload, so a callback arriving meanwhile can take the lock.
            std::lock_guard guard(arrivals.lock);
            sentAt[i] = Clock::now();
        }
        server->uploadFrame(bgra.data(), w, h, size_t(w) * 4);
    }
    // The last frame leaves one interval before the period ends: 600 frames span 9.983 s, and 1/60
    // s more makes 10 s.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count() + 1.0 / fps;
    // Gives the last frames time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client->prepareToBeDeleted();
    server->prepareToBeDeleted();
    KXNDIServerFinder::stop();

    std::vector<double> frames;
    for (double s : arrivals.latencies) frames.push_back(s * fps);
    std::sort(frames.begin(), frames.end());
    // Rounds down to a sample: with 600 of them, 0.99 picks index 593.
    auto at = [&](double q) { return frames.empty() ? 0.0 : frames[size_t(q * double(frames.size() - 1))]; };
    const double received = arrivals.frames.load() / elapsed, p99 = at(0.99);
    std::printf(
        "1920 x 1080 at %d fps offered: %.1f fps received (%d of %u frames), latency median %.2f, "
        "p99 %.2f frames; goals: >= %d fps received, p99 <= 2 frames: %s\n",
        fps, received, arrivals.frames.load(), total, at(0.5), p99, fps,
        received + 0.5 >= fps && p99 <= 2 ? "met" : "missed");
    return 0;
}
