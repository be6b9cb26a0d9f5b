/*
 * Drives one plug-in instance: it collects parameter values and input images under a mutex, then
 * hands them over when a frame is rendered. Setters only store; the plug-in is called while the GL
 * context is locked, at creation, at render and at teardown. Each render draws into a fresh
 * texture attached to the renderer's one framebuffer, then detaches it and passes it on as an
 * image. The renderer holds references to the plug-in and context, so both outlive the instance.
 */
#include "platform/ffgl/FFGLRenderer.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/Texture.h"

namespace {
uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
bool failed(FFMixed result) { return result.UIntValue == FF_FAIL; }
}  // namespace

Ref<FFGLRenderer> FFGLRenderer::initWithPlugin(const Ref<FFGLPlugin>& plugin, const Ref<gl::Context>& context,
                                               uint32_t pixelFormat, int32_t, uint32_t width, uint32_t height) {
    if (!plugin || !context || width < 1 || height < 1 || pixelFormat != FFGLPixelFormatBGRA8888) {
        KXLog("\t\terr: bad arguments, %s", "initWithPlugin:context:pixelFormat:outputHint:size:");
        return nullptr;
    }
    gl::ContextLock lock(context);
    if (!lock) return nullptr;
    FFGLViewportStruct viewport{0, 0, width, height};
    FFMixed arg;
    arg.PointerValue = &viewport;
    const FFMixed instance = plugin->call(FF_INSTANTIATEGL, arg, nullptr);
    // A refusal can show as a null pointer or as FF_FAIL, read either from the 32-bit member or
    // from the full pointer, so all of these are tested.
    if (!instance.PointerValue || failed(instance) ||
        reinterpret_cast<uintptr_t>(instance.PointerValue) == uintptr_t(FF_FAIL)) {
        KXLog("\t\terr: plug-in refused to instantiate %s, %s", plugin->path().c_str(), "initWithPlugin:");
        return nullptr;
    }
    auto renderer = makeObject<FFGLRenderer>();
    renderer->plugin_ = plugin;
    renderer->context_ = context;
    renderer->width_ = width;
    renderer->height_ = height;
    renderer->instance_ = instance.PointerValue;
    glGenFramebuffers(1, &renderer->fbo_);
    return renderer;
}

bool FFGLRenderer::setValue(const std::string& key, const Value& value) {
    const FFGLPlugin::Parameter* p = plugin_ ? plugin_->parameterForKey(key) : nullptr;
    // Image inputs carry index -1 and are turned away here; setImage() makes the opposite test, so
    // a key is accepted by just one of the two.
    if (!p || p->index < 0) return false;
    std::lock_guard guard(mutex_);
    if (p->ffType == FF_TYPE_TEXT) {
        if (!value.isString()) return false;
        pending_[p->index] = value;
        return true;
    }
    if (!value.isNumber()) return false;
    const double d = value.toDouble();
    if (!std::isfinite(d)) return false;
    // Stored by parameter number, so several values set between two renders collapse to the last
    // one. The finite test above is needed because a NaN would pass through the clamp.
    pending_[p->index] = std::clamp(d, 0.0, 1.0);
    return true;
}

bool FFGLRenderer::setImage(const std::string& key, const Ref<FFGLImage>& image) {
    const FFGLPlugin::Parameter* p = plugin_ ? plugin_->parameterForKey(key) : nullptr;
    if (!p || p->index >= 0) return false;
    std::lock_guard guard(mutex_);
    // A null image removes the input, and the next render then treats it as unset.
    if (image)
        images_[key] = image;
    else
        images_.erase(key);
    return true;
}

Ref<FFGLImage> FFGLRenderer::createOutputAtTime(double time) {
    std::lock_guard guard(mutex_);
    if (!instance_) return nullptr;
    gl::ContextLock lock(context_);
    // Leaving here keeps pending_ as it is, so the values wait for a render that does get the
    // context.
    if (!lock) return nullptr;

    for (auto& [index, value] : pending_) {
        FFSetParameterStruct set{uint32_t(index), FFMixed{0}};
        if (value.isString()) {
            // The plug-in receives a bare pointer, so the string must outlive this call. Map
            // entries don't move when others are added, and each text stays until the same
            // parameter is set again.
            texts_[index] = value.asString();
            set.NewParameterValue.PointerValue = texts_[index].data();
        } else {
            set.NewParameterValue.UIntValue = floatBits(float(value.toDouble()));
        }
        FFMixed arg;
        arg.PointerValue = &set;
        plugin_->call(FF_SETPARAMETER, arg, instance_);
    }
    // The values now live in the plug-in instance, so they are not sent again, even if this render
    // gives no image.
    pending_.clear();

    std::vector<FFGLTextureStruct> textures;
    for (uint32_t i = 0; i < plugin_->imageInputCount(); ++i) {
        const std::string key = i == 0 ? "inputImage" : "inputImage" + std::to_string(i + 1);
        auto it = images_.find(key);
        // Stops at the first missing or unusable input, because the plug-in sees inputs by
        // position. With "inputImage" and "inputImage3" set but not "inputImage2", only the first
        // is passed.
        if (it == images_.end() || !it->second->lockTexture2DRepresentation()) break;
        const Ref<FFGLImage>& img = it->second;
        textures.push_back({img->imagePixelsWide(), img->imagePixelsHigh(), img->texture2DPixelsWide(),
                            img->texture2DPixelsHigh(), img->texture2DName()});
    }
    if (plugin_->type() == FFGLPluginTypeEffect && textures.empty()) return nullptr;

    if (plugin_->supportsSetTime()) {
        FFMixed arg;
        // The time is passed by address, as a double.
        arg.PointerValue = &time;
        plugin_->call(FF_SETTIME, arg, instance_);
    }

    Ref<gl::Texture> tex = gl::Texture::create(GL_TEXTURE_2D, int(width_), int(height_));
    if (!tex) return nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex->name(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        KXLog("\t\terr: incomplete framebuffer, %s", "createOutputAtTime:");
        return nullptr;
    }
    glViewport(0, 0, GLsizei(width_), GLsizei(height_));
    glClearColor(0, 0, 0, 0);
    // Clears to transparent black, since a plug-in need not cover every pixel and new texture
    // storage has no defined content.
    glClear(GL_COLOR_BUFFER_BIT);

    std::vector<FFGLTextureStruct*> pointers;
    // Taken only once textures is complete: a push_back after this could reallocate it and leave
    // the pointers dangling.
    for (auto& t : textures) pointers.push_back(&t);
    FFGLProcessGLStruct process{uint32_t(pointers.size()), pointers.data(), fbo_};
    FFMixed arg;
    arg.PointerValue = &process;
    const bool ok = !failed(plugin_->call(FF_PROCESSOPENGL, arg, instance_));
    // The plug-in may have left another framebuffer bound, so ours is bound again before its
    // attachment is removed. Without detaching, the framebuffer would still refer to a texture
    // that now belongs to the returned image.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Waits until the drawing has completed, so the image handed out is finished. This and the
    // unbinding also happen when the plug-in failed.
    glFinish();
    if (!ok) return nullptr;
    return FFGLImage::adoptTexture2D(tex, context_);
}

void FFGLRenderer::prepareToBeDeleted() {
    std::lock_guard guard(mutex_);
    // Makes a second call harmless: the destructor calls this again after an explicit one, and a
    // renderer that never got an instance has nothing to release.
    if (!instance_) return;
    {
        // The plug-in's teardown and the framebuffer's deletion both need the context current. The
        // inner block releases it before the members are reset.
        gl::ContextLock lock(context_);
        if (lock) {
            plugin_->call(FF_DEINSTANTIATEGL, FFMixed{0}, instance_);
            if (fbo_) glDeleteFramebuffers(1, &fbo_);
        }
    }
    instance_ = nullptr;
    fbo_ = 0;
    images_.clear();
}

FFGLRenderer::~FFGLRenderer() { FFGLRenderer::prepareToBeDeleted(); }
