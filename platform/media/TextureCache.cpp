#include "platform/media/TextureCache.h"

#include <algorithm>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/hap/ChunkWorkers.h"
#include "platform/hap/HapTexture.h"

namespace media {

namespace {
constexpr size_t kMaxCachedTextures = 16;
}

Ref<TextureCache> TextureCache::create(const Ref<KXBufferPool>& pool) {
    if (!pool) return nullptr;
    Ref<TextureCache> cache = makeObject<TextureCache>();
    cache->pool_ = pool;
    return cache;
}

Ref<TextureCache> TextureCache::globalTextureCache() {
    static std::mutex lock;
    static Ref<TextureCache> cache;
    std::lock_guard<std::mutex> g(lock);
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    if (!cache || cache->pool_ != pool) cache = create(pool);
    return cache;
}

void TextureCache::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        textures_.clear();
    }
    Object::prepareToBeDeleted();
}

size_t TextureCache::cachedTextureCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return textures_.size();
}

Ref<gl::Texture> TextureCache::reusable(GLenum internalFormat, int width, int height) {
    for (const Ref<gl::Texture>& t : textures_)
        if (t.use_count() == 1 && t->internalFormat() == internalFormat && t->width() == width && t->height() == height)
            return t;
    return nullptr;
}

std::vector<Ref<KXBuffer>> TextureCache::createBuffersFromFrame(const VideoFrame& frame, std::string* error,
                                                                bool* corrupt) {
    if (corrupt) *corrupt = false;
    std::vector<Ref<KXBuffer>> out;
    // A Hap frame's planes are decompressed here, before the lock (callers on several threads
    // decompress at once), into this thread's buffers: the upload reads them from this core's
    // cache, as they were just written.
    thread_local hap::DecodedFrame planes;
    if (frame.kind == VideoFrame::Kind::hap && !frame.decodeHap(planes, &hap::ChunkWorkers::shared(), error)) {
        if (corrupt) *corrupt = true;
        return {};
    }
    // A decoded picture is converted to RGBA here in the same way.
    thread_local std::vector<uint8_t> rgba;
    const uint8_t* pixels = nullptr;
    if (frame.kind == VideoFrame::Kind::rgba && !(pixels = frame.rgbaPixels(rgba, error))) return {};
    // One lock for the whole frame: callers on several threads pick and fill their textures in
    // turn. Filling outside the lock measured no gain: the software GL serialises the uploads
    // of one share group itself.
    std::lock_guard<std::mutex> g(lock_);
    auto keep = [&](const Ref<gl::Texture>& t) {
        if (std::find(textures_.begin(), textures_.end(), t) != textures_.end()) return;
        // Drop idle textures of other sizes first.
        if (textures_.size() >= kMaxCachedTextures)
            std::erase_if(textures_, [](const Ref<gl::Texture>& x) { return x.use_count() == 1; });
        if (textures_.size() < kMaxCachedTextures) textures_.push_back(t);
    };
    auto wrap = [&](const Ref<gl::Texture>& t, int w, int h) {
        Ref<KXBuffer> b = pool_->allocBufferForCVGLTex(t);
        if (!b) return false;
        b->setSrcRect(gfx::Rect(0, 0, w, h));
        b->setFlipped(true);
        KXBufferPool::timestampThisBuffer(b);
        out.push_back(std::move(b));
        return true;
    };
    if (frame.kind == VideoFrame::Kind::rgba) {
        Ref<gl::Texture> t = reusable(GL_RGBA8, frame.width, frame.height);
        if (t) {
            if (!t->update(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels)) t = nullptr;
        } else {
            t = gl::Texture::upload(GL_TEXTURE_2D, frame.width, frame.height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                                    pixels);
        }
        if (!t) {
            if (error) *error = "cannot make the frame's texture";
            return {};
        }
        keep(t);
        if (!wrap(t, frame.width, frame.height)) return {};
        return out;
    }
    const int tw = planes.textureWidth(), th = planes.textureHeight();
    for (const hap::DecodedPlane& plane : planes.planes) {
        Ref<gl::Texture> t = reusable(hap::glInternalFormat(plane.format), tw, th);
        if (t && !hap::updatePlane(*t, plane, error)) t = nullptr;
        if (!t) t = hap::uploadPlane(plane, tw, th, error);
        if (!t) return {};
        keep(t);
        if (!wrap(t, planes.width, planes.height)) return {};
    }
    return out;
}

}  // namespace media
