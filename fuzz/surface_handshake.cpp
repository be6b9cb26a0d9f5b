// Shared-surface handshakes: the buffer string a peer sends for a surface ("KXBuffer;surface=...")
// and the FFGL frame string for shared memory, against surfaces that exist in this process.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kits/glkit/ffgl/FFGLServiceProtocol.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/gl/Context.h"
#include "platform/gl/Surface.h"

namespace {
struct Fixture {
    Ref<gl::Context> context;
    Ref<KXBufferPool> pool;
    std::vector<Ref<gl::Surface>> surfaces;
};

Fixture& fixture() {
    static Fixture* f = [] {
        auto* made = new Fixture;
        made->context = gl::Context::create(nullptr);
        if (made->context) made->pool = KXBufferPool::initWithSharedContext(made->context, {1, 1});
        if (!made->pool) std::fprintf(stderr, "surface_handshake: no GL context, strings are only parsed\n");
        // Surfaces 1 and 2 (ids count up from 1 in a fresh process).
        made->surfaces.push_back(gl::Surface::createSharedMemory(4, 4, 16));
        made->surfaces.push_back(gl::Surface::createSharedMemory(16, 8, 64));
        return made;
    }();
    return *f;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Fixture& f = fixture();
    if (f.pool) {
        if (Ref<KXBuffer> buffer = f.pool->allocBufferFromStringForXPCComm(text)) {
            if (buffer->size().width <= 0 || buffer->size().height <= 0) std::abort();
            buffer->stringForXPCComm();
        }
    }
    ffglservice::FrameInfo info;
    if (ffglservice::parseFrameString(text, &info)) {
        if (info.width < 1 || info.height < 1 || info.bytesPerRow != info.width * 4) std::abort();
    }
    return 0;
}
