// A movie file's bytes probed by the library, then opened again by the player from that probe:
// the decoder it gives either fails cleanly or hands over frames of the probed size.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/media/MediaAsset.h"
#include "platform/media/MovieDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "/tmp/fuzz_movie_reopen_" + std::to_string(::getpid()) + ".mov";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (Ref<media::MediaAsset> asset = media::MediaAsset::open(path)) {
        media::MovieDecoder::Options options;
        options.codecThreads = 1;
        if (Ref<media::MovieDecoder> d = media::MovieDecoder::open(asset, options, nullptr)) {
            for (int i = 0; i < 200 && !d->failed(); ++i) {
                auto f = d->frameForTime(0, 1);
                if (f && f->kind == media::VideoFrame::Kind::rgba &&
                    (f->width <= 0 || f->height <= 0 || f->rgba.size() != size_t(f->width) * f->height * 4))
                    std::abort();
                if (f) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            d->prepareToBeDeleted();
        }
    }
    ::unlink(path.c_str());
    return 0;
}
