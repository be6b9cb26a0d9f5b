/*
 * Makes JPEG thumbnails from rendered buffers. A shader is drawn by one shared scene into a pooled
 * texture, which an icon-maker node reads back to memory, where it is flattened and encoded.
 * Failures at the checked steps come back as empty data.
 */
#include "app/library/kinds/KXGeneratorIcons.h"

#include <mutex>

#include "app/library/kinds/KXImageFile.h"
#include "app/library/thumbnails/KXJPEG.h"
#include "app/render/readback/GLtoCPUNode.h"
#include "app/render/services/RenderContext.h"
#include "kits/glkit/ISFGLScene.h"

namespace generatoricons {

Value::Data iconFromBuffer(const Ref<KXBuffer>& buffer, bool highPriority) {
    if (!buffer) return {};
    Ref<GLtoCPUNode> node = highPriority ? GLtoCPUNode::highPriorityIconMakerNode() : GLtoCPUNode::iconMakerNode();
    std::optional<ReadbackBitmap> bitmap = node ? node->allocBitmapRepForTexBuffer(buffer) : std::nullopt;
    // Rows may be padded, so bytesPerRow can exceed width * 4 but never fall below it; the copy
    // loop relies on both size checks to stay inside the pixels.
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 || bitmap->bytesPerRow < size_t(bitmap->width) * 4 ||
        bitmap->pixels.size() < bitmap->bytesPerRow * size_t(bitmap->height))
        return {};
    image::ImageData flat;
    flat.width = bitmap->width;
    flat.height = bitmap->height;
    flat.rgba.resize(size_t(flat.width) * size_t(flat.height) * 4);
    for (int y = 0; y < flat.height; ++y) {
        const uint8_t* in = bitmap->pixels.data() + size_t(y) * bitmap->bytesPerRow;
        uint8_t* out = flat.rgba.data() + size_t(y) * size_t(flat.width) * 4;
        for (int x = 0; x < flat.width; ++x, in += 4, out += 4) {
            // Scales each colour by its alpha, rounding to nearest: 200 at alpha 128 gives (25600
            // + 127) / 255 = 100.
            for (int k = 0; k < 3; ++k) out[k] = uint8_t((unsigned(in[k]) * in[3] + 127) / 255);
            out[3] = 255;
        }
    }
    return KXImageFile::thumbnailBytes(flat);
}

Value::Data renderISFIcon(const std::string& path, bool highPriority) {
    // Never destroyed: a loading thread may render while the process exits.
    static std::mutex& sceneLock = *new std::mutex;
    static Ref<ISFGLScene>& scene = *new Ref<ISFGLScene>;
    // Held until the return, so it covers the readback as well as the drawing.
    std::lock_guard lock(sceneLock);
    Ref<gl::Context> shared = RenderContext::sharedContext();
    Ref<KXBufferPool> pool = RenderContext::bufferPool();
    if (!shared || !pool) return {};
    // The scene is kept for later calls; if making it fails, the next call tries again.
    if (!scene) {
        scene = ISFGLScene::initWithSharedContext(shared, GLScene::defaultPixelFormat(), {10, 10});
        if (!scene) return {};
        scene->setSize({640, 480});
    }
    if (!scene->useFile(path)) return {};
    const gfx::Size size{double(kIconSide), double(kIconSide)};
    Ref<KXBuffer> buffer = pool->allocBGRTexSized(size);
    if (!buffer || !scene->renderToBuffer(buffer, size)) return {};
    return iconFromBuffer(buffer, highPriority);
}

}  // namespace generatoricons
