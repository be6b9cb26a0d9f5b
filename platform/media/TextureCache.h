#pragma once
// Turns decoded movie frames into GL textures of a buffer pool: RGBA frames into RGBA8
// textures, Hap planes (decompressed from the frame's bytes on the calling thread) into
// compressed textures as they are. Textures whose buffers were all
// released are reused for later frames of the same size and format. Callers on several threads
// (the canvas's parallel fetches) may use it at once, each with a context of the pool's share
// group current; a frame's textures are picked and filled under one lock.

#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/gl/Texture.h"
#include "platform/media/MovieDecoder.h"

class KXBuffer;
class KXBufferPool;

namespace media {

class TextureCache : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr without a pool.
    static Ref<TextureCache> create(const Ref<KXBufferPool>& pool);
    // The cache over the global buffer pool, made on first use (nullptr while there is no
    // global pool): the one the canvas's render thread hands to the movie holders.
    static Ref<TextureCache> globalTextureCache();

    // One buffer per plane (RGBA frames: one; Hap: one per plane, colour first), flipped so
    // that the top row comes first. Empty with a reason when a texture cannot be made;
    // `corrupt` is then set when the frame's own data cannot be decoded (it never will be).
    std::vector<Ref<KXBuffer>> createBuffersFromFrame(const VideoFrame& frame, std::string* error = nullptr,
                                                      bool* corrupt = nullptr);

    // Textures kept for reuse (tests, benchmarks).
    size_t cachedTextureCount() const;
    void prepareToBeDeleted() override;

protected:
    TextureCache() = default;

private:
    // With lock_ held.
    Ref<gl::Texture> reusable(GLenum internalFormat, int width, int height);

    Ref<KXBufferPool> pool_;
    mutable std::mutex lock_;
    std::vector<Ref<gl::Texture>> textures_;
};

}  // namespace media
