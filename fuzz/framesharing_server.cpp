// A server file of the frame-sharing directory, as another program may have written it: the
// header reader and a client's frame read. The process field is set to this process, so the
// file reads as a live server's. A frame read back always has the size it claims.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/framesharing/FrameSharing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/jexo-fuzz-frames-" + std::to_string(::getpid()) + ".frame";
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 12) {
        const int32_t pid = int32_t(::getpid());
        std::memcpy(bytes.data() + 8, &pid, sizeof pid);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (auto server = framesharing::readServerFile(path)) {
        if (server->uuid.empty()) std::abort();
        if (auto client = framesharing::Client::create(*server))
            if (auto frame = client->newFrame())
                if (frame->width < 1 || frame->height < 1 ||
                    frame->pixels.size() != size_t(frame->width) * size_t(frame->height) * 4)
                    std::abort();
    }
    ::unlink(path.c_str());
    return 0;
}
