#pragma once
// Decodes the frames of a motion-JPEG stream (the compressed format most USB cameras offer at
// their larger sizes) into BGRA rows, one JPEG picture per frame. A frame that does not decode
// or is not of the size the stream was set up for is refused, and the stream goes on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace capture {

class MJPEGDecoder {
public:
    MJPEGDecoder();
    ~MJPEGDecoder();
    MJPEGDecoder(const MJPEGDecoder&) = delete;
    MJPEGDecoder& operator=(const MJPEGDecoder&) = delete;
    // The picture of `data` as width × height BGRA rows from the top (opaque) into `bgra`; false
    // with the reason otherwise.
    bool decode(const uint8_t* data, size_t size, int width, int height, std::vector<uint8_t>& bgra,
                std::string& error);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace capture
