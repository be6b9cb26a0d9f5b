// A movie file's bytes probed by the library, then opened again by the player from that probe:
// the decoder it gives either fails cleanly or hands over whole frames of the probed size, also
// while played on past its window and after a jump back, on the threads its frame size gets.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/hap/HapFrame.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MovieDecoder.h"

namespace {
// Whether a handed-over frame is whole: an RGBA picture of its size (a decoded one converts,
// or is refused with a reason), or a Hap packet whose planes decompress (or are refused with a
// reason).
void checkFrame(const media::VideoFrame& f) {
    if (f.width <= 0 || f.height <= 0) std::abort();
    if (f.kind == media::VideoFrame::Kind::rgba) {
        std::vector<uint8_t> scratch;
        std::string why;
        const uint8_t* px = f.rgbaPixels(scratch, &why);
        if (!px && why.empty()) std::abort();
        if (px && px != f.rgba.data() && scratch.size() != size_t(f.width) * f.height * 4) std::abort();
    }
    if (f.kind == media::VideoFrame::Kind::hap) {
        hap::DecodedFrame planes;
        std::string why;
        if (!f.decodeHap(planes, nullptr, &why) && why.empty()) std::abort();
    }
}

// The frame for `seconds` played at `rate`, waiting at most `tries` ms for the decode thread.
std::shared_ptr<const media::VideoFrame> frameAt(media::MovieDecoder& d, double seconds, int tries, double rate = 1) {
    for (int i = 0; i < tries && !d.failed(); ++i) {
        if (auto f = d.frameForTime(seconds, rate)) return f;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}
}  // namespace

// The first frame, then the frames after it past the decoder's window (a Hap file's reads come
// in batches of up to eight windows there), then a few played backwards from there and a jump
// forwards again, then a jump back to the start.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "/tmp/fuzz_movie_reopen_" + std::to_string(::getpid()) + ".mov";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (Ref<media::MediaAsset> asset = media::MediaAsset::open(path)) {
        // The decoder's threads as an open without a count chooses them: from the probed frame size,
        // which here is the input's own.
        media::MovieDecoder::Options options;
        if (const auto* video = asset->videoTrack()) {
            const int threads = media::MovieDecoder::codecThreadsFor(options, video->width, video->height);
            if (threads < 1 || threads > 8) std::abort();
        }
        if (Ref<media::MovieDecoder> d = media::MovieDecoder::open(asset, options, nullptr)) {
            auto f = frameAt(*d, 0, 200);
            for (int k = 0; f && k < 8 * options.framesAhead + 2; ++k) {
                checkFrame(*f);
                const double next = f->time + (f->duration > 0 ? f->duration : 0.04);
                if (!std::isfinite(next)) break;
                f = frameAt(*d, next, 20);
            }
            if (f) {
                checkFrame(*f);
                const double last = f->time;
                for (int k = 1; k <= 3 && f; ++k)
                    if ((f = frameAt(*d, last - 0.1 * k, 20, -1))) checkFrame(*f);
                if ((f = frameAt(*d, last, 20))) checkFrame(*f);
            }
            if ((f = frameAt(*d, 0, 20))) checkFrame(*f);
            d->prepareToBeDeleted();
        }
    }
    ::unlink(path.c_str());
    return 0;
}
