// A camera's motion-JPEG frame: whatever its bytes, a frame either decodes to exactly the size
// the stream was set up for or is refused with a reason.
#include <cstdlib>

#include "platform/media/MJPEGDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static capture::MJPEGDecoder decoder;  // one per stream, as a session keeps it
    std::vector<uint8_t> bgra;
    std::string error;
    if (decoder.decode(data, size, 16, 16, bgra, error)) {
        if (bgra.size() != 16 * 16 * 4) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
