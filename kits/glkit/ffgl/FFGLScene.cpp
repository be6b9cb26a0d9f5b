/*
 * Runs one FFGL plug-in inside a GL scene and converts between its images and the application's
 * buffers. useFileResetTimer builds a renderer for a path, allocAndRenderABuffer asks it for an
 * image at the stopwatch's time, and allocBufferForFFGLImage wraps that image's texture in a
 * KXBuffer. allocFFGLImageForKXBuffer goes the other way, for plug-in inputs. renderLock_ guards
 * the renderer, path and stopwatch, and a registry of scenes lets appQuittingDoCleanup reach them
 * at exit.
 */
#include "kits/glkit/ffgl/FFGLScene.h"

#include <GL/glext.h>

#include <algorithm>
#include <vector>

#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace {
const Ref<MutNRLockArray<FFGLScene>>& registry() {
    static const auto* scenes = weakregistry::make<FFGLScene>();
    return *scenes;
}
}  // namespace

Ref<FFGLScene> FFGLScene::initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                const Ref<GLPixelFormat>& pixelFormat, gfx::Size size,
                                                const Ref<KXGLKitClock>& clock) {
    if (!sharedContext || size.width < 1 || size.height < 1) {
        KXLog("\t\terr: %s - BAIL", "initWithSharedContext:pixelFormat:sized:");
        return nullptr;
    }
    Ref<FFGLScene> scene = makeScene<FFGLScene>(sharedContext, pixelFormat, size);
    if (!scene) return nullptr;
    scene->stopwatch_ = GLKitStopwatch::make(clock);
    registry()->lockAddObject(scene);
    return scene;
}

// Call with renderLock_ held. The old renderer is handed to the render thread's delete list
// instead of being destroyed by whichever thread changes the file. Without such a list it is
// released here, and as old is declared before the guard, that happens after the render thread
// lock is given back.
void FFGLScene::retireRenderer() {
    if (!renderer_) return;
    Ref<FFGLRenderer> old = std::move(renderer_);
    std::lock_guard guard(renderThreadLock());
    if (Ref<MutLockArray<Object>> later = renderThreadDeleteArray()) later->lockAddObject(old);
}

void FFGLScene::useFileResetTimer(const std::string& path, bool resetTimer) {
    if (deleted()) return;
    {
        std::lock_guard guard(renderLock_);
        // deleted() is asked again because the scene may have been torn down while this thread
        // waited for the lock.
        if (deleted()) return;
        filePath_.clear();
        retireRenderer();
        if (!path.empty()) {
            // The path is kept even when loading fails below, so filePath() still reports it and a
            // later setSize tries it again. An empty path just unloads.
            filePath_ = path;
            Ref<FFGLPlugin> plugin = FFGLPlugin::initWithPath(path);
            if (!plugin) {
                KXLog("\t\tERR: tmpPlugin nil %s", "useFile:resetTimer:");
            } else {
                cpuBased_ = plugin->mode() == FFGLPluginModeCPU;
                const gfx::Size s = size();
                // The renderer's size is fixed here in whole pixels of at least 1: a width of 0.4
                // becomes 1, and 640.7 becomes 640.
                renderer_ =
                    FFGLRenderer::initWithPlugin(plugin, context(), FFGLPixelFormatBGRA8888, 1,
                                                 uint32_t(std::max(1.0, s.width)), uint32_t(std::max(1.0, s.height)));
                if (!renderer_) KXLog("\t\tERR: renderer nil %s", "useFile:resetTimer:");
            }
            setInitialized(false);
        }
    }
    if (resetTimer) {
        std::lock_guard guard(renderLock_);
        stopwatch_->start();
    }
}

void FFGLScene::setSize(gfx::Size s) {
    // The base class takes the new size first, because the reload reads size() to build the
    // renderer. The timer is not reset, so plug-in time runs on through a resize.
    GLScene::setSize(s);
    useFileResetTimer(filePath(), false);
}

// The usual scene drawing calls are refused with a log line and false, since output is produced
// only through allocAndRenderABuffer.
bool FFGLScene::unsupported(const char* operation) {
    KXLog("\t\tERR: THIS METHOD SHOULD BE EMPTY! %s", operation);
    return false;
}

bool FFGLScene::renderInFBO(GLuint, GLuint, GLuint, GLenum) { return unsupported("renderInFBO:colorTex:depthTex:"); }

bool FFGLScene::renderInMSAAFBO(GLuint, GLuint, GLuint, GLuint, GLuint, GLuint) {
    return unsupported("renderInMSAAFBO:colorRB:depthRB:fbo:colorTex:depthTex:");
}

bool FFGLScene::renderInMSAAFBO(GLuint, GLuint, GLuint, GLuint, GLuint, GLuint, GLenum) {
    return unsupported("renderInMSAAFBO:colorRB:depthRB:fbo:colorTex:depthTex:target:");
}

bool FFGLScene::render() { return unsupported("render"); }

Ref<KXBuffer> FFGLScene::allocAndRenderABuffer() {
    if (deleted()) return nullptr;
    if (!context()) {
        KXLog("\t\terr: bailing, context nil, %s", "allocAndRenderABuffer");
        return nullptr;
    }
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) {
        KXLog("\t\terr: bailing, global ctx pool nil, %s", "allocAndRenderABuffer");
        return nullptr;
    }
    // Held through the whole render, so a file change or teardown waits until the image is
    // finished.
    std::lock_guard guard(renderLock_);
    if (deleted() || !renderer_) return nullptr;
    Ref<FFGLImage> image = renderer_->createOutputAtTime(stopwatch_->timeSinceStart());
    return image ? ffgl::allocBufferForFFGLImage(pool, image) : nullptr;
}

Ref<FFGLImage> FFGLScene::allocFFGLImageForKXBuffer(const Ref<KXBuffer>& buffer) {
    if (deleted() || !buffer) return nullptr;
    const gfx::Size s = buffer->size();
    const gfx::Rect src = buffer->srcRect();
    // A rectangle texture needs only its size. A 2D texture may be larger than its picture, so
    // both are passed: 640 x 480 used out of 1024 x 512 gives 640, 480, 1024, 512. Passing the
    // buffer along keeps it alive while the image uses its texture.
    if (buffer->target() == GL_TEXTURE_RECTANGLE)
        return FFGLImage::initWithTextureRect(buffer->name(), context(), uint32_t(s.width), uint32_t(s.height),
                                              buffer->flipped(), FFGLImage_ReleaseKXBuffer, buffer);
    return FFGLImage::initWithTexture2D(buffer->name(), context(), uint32_t(src.size.width), uint32_t(src.size.height),
                                        uint32_t(s.width), uint32_t(s.height), buffer->flipped(),
                                        FFGLImage_ReleaseKXBuffer, buffer);
}

std::string FFGLScene::filePath() const {
    std::lock_guard guard(renderLock_);
    return filePath_;
}

Ref<FFGLRenderer> FFGLScene::renderer() const {
    std::lock_guard guard(renderLock_);
    return renderer_;
}

double FFGLScene::pluginTime() const {
    std::lock_guard guard(renderLock_);
    return stopwatch_ ? stopwatch_->timeSinceStart() : 0;
}

// Drops the renderer directly, without the render thread's delete list, but leaves the scene
// registered and its path set.
void FFGLScene::_appQuittingDoCleanup() {
    std::lock_guard guard(renderLock_);
    renderer_.reset();
}

void FFGLScene::appQuittingDoCleanup() {
    // Works on a copy of the list, so the registry's lock is not held while each scene's
    // renderLock_ is awaited.
    for (auto& s : registry()->lockCreateArrayCopyFromObjects()) s->_appQuittingDoCleanup();
}

void FFGLScene::prepareToBeDeleted() {
    if (deleted()) return;
    weakregistry::leave(registry(), this);
    setRenderTarget(nullptr);
    {
        std::lock_guard guard(renderLock_);
        // Comes before the base class teardown, as the renderer is to be passed to the scene's
        // render thread delete list.
        retireRenderer();
    }
    GLScene::prepareToBeDeleted();
}

FFGLScene::~FFGLScene() {
    std::lock_guard guard(renderLock_);
    renderer_.reset();
}

void KXBuffer_ReleaseFFGLImage(void* image) {
    if (image) static_cast<FFGLImage*>(image)->unlockTexture2DRepresentation();
}

void FFGLImage_ReleaseKXBuffer(GLuint, const Ref<gl::Context>&, const Ref<Object>&) {
    // The image drops its reference to the buffer right after this call.
}

namespace ffgl {

Ref<KXBuffer> allocBufferForFFGLImage(const Ref<KXBufferPool>& pool, const Ref<FFGLImage>& image) {
    if (!pool || pool->deleted()) return nullptr;
    if (!image) {
        KXLog("\t\terr: passed nil img %s", "allocBufferForFFGLImage:");
        return nullptr;
    }
    const bool native2D = image->isNative2DTex();
    if (native2D ? !image->lockTexture2DRepresentation() : !image->lockTextureRectRepresentation()) return nullptr;
    Ref<KXBuffer> buffer = KXBuffer::initWithPool(pool);
    if (!buffer) return nullptr;
    KXBufferPool::timestampThisBuffer(buffer);
    *buffer->descriptorPtr() =
        native2D ? KXBufferDescriptor::externalTexture(GL_TEXTURE_2D, image->texture2DName())
                 : KXBufferDescriptor::externalTexture(GL_TEXTURE_RECTANGLE, image->textureRectName());
    buffer->setPreferDeletion(true);
    const double iw = image->imagePixelsWide(), ih = image->imagePixelsHigh();
    // size and backing size describe the whole texture, srcRect the picture in it. A 640 x 480
    // image in a 1024 x 512 2D texture gets size 1024 x 512 and srcRect 640 x 480; for a rectangle
    // texture both are 640 x 480.
    const gfx::Size texSize =
        native2D ? gfx::Size{double(image->texture2DPixelsWide()), double(image->texture2DPixelsHigh())}
                 : gfx::Size{iw, ih};
    buffer->setSize(texSize);
    buffer->setSrcRect({0, 0, iw, ih});
    buffer->setBackingSize(texSize);
    buffer->setFlipped(image->flipped());
    buffer->setBackingID(FFGLScene::kFFGLImageBackingID);
    buffer->setBackingReleaseCallback(KXBuffer_ReleaseFFGLImage);
    // The callback receives a raw pointer, so the reference set on the next line is needed to keep
    // the image alive for as long as the buffer uses its texture.
    buffer->setBackingReleaseCallbackContext(image.get());
    buffer->setBackingReleaseCallbackContextObject(image);
    if (!native2D) buffer->setLocalSurfaceRef(image->localSurfaceRef());
    return buffer;
}

// Gives back the image behind a buffer made by allocBufferForFFGLImage, which it recognises by the
// backing ID. Other buffers give null.
Ref<FFGLImage> ffglImage(const Ref<KXBuffer>& buffer) {
    if (!buffer || buffer->backingID() != FFGLScene::kFFGLImageBackingID) return nullptr;
    return std::dynamic_pointer_cast<FFGLImage>(buffer->backingReleaseCallbackContextObject());
}

}  // namespace ffgl
