/*
 * Keeps one context for the whole process behind backendLock and lets wrappers share it by
 * reference. initSized hands the context to a new wrapper, and the first useFile with a path
 * builds the wrapper's scene on it. Sampler settings that arrive earlier wait in samplers_ and are
 * replayed then. The remaining calls forward to the scene, or answer a neutral value while there
 * is none.
 */
#include "app/effects/isf/ISFSceneRefWrapper.h"

#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"

namespace {
std::mutex backendLock;
bool backendTried = false;
ISFSceneRefWrapper::BackendMaker firstUseMaker;  // the first wrapper makes the backend with it
Ref<gl::Context> backendContext;

// Caller holds backendLock.
bool makeBackend(const ISFSceneRefWrapper::BackendMaker& maker) {
    // A failed attempt counts as the one attempt: backendTried stays set with a null context, so
    // later makers are not run. A null maker is recorded as a failure too.
    if (backendTried) return backendContext != nullptr;
    backendTried = true;
    backendContext = maker ? maker() : nullptr;
    if (!backendContext) KXLog("err: ISF: no GL4 backend; shaders run on the render path's context only");
    return backendContext != nullptr;
}
}  // namespace

bool ISFSceneRefWrapper::initializeGL4Backend(const BackendMaker& maker) {
    std::lock_guard lock(backendLock);
    return makeBackend(maker);
}

void ISFSceneRefWrapper::initializeGL4BackendOnFirstUse(const BackendMaker& maker) {
    std::lock_guard lock(backendLock);
    firstUseMaker = maker;
}

bool ISFSceneRefWrapper::gl4BackendFailed() {
    std::lock_guard lock(backendLock);
    return backendTried && !backendContext;
}

void ISFSceneRefWrapper::performGL4BackendHousekeeping() {
    // The reference is copied so that backendLock is free again before the context is bound, which
    // may wait for another thread's GL work.
    Ref<gl::Context> context;
    {
        std::lock_guard lock(backendLock);
        context = backendContext;
    }
    if (!context || context->trashCount() == 0) return;
    gl::ContextLock bind(context);  // binding empties the trash
}

// firstUseMaker survives the reset, so the next initSized may also make the backend again.
// Existing wrappers keep the context they hold.
void ISFSceneRefWrapper::resetGL4BackendForTesting() {
    std::lock_guard lock(backendLock);
    backendTried = false;
    backendContext = nullptr;
}

Ref<ISFSceneRefWrapper> ISFSceneRefWrapper::initSized(gfx::Size size) {
    Ref<ISFSceneRefWrapper> wrapper = makeObject<ISFSceneRefWrapper>();
    Ref<gl::Context> context;
    {
        std::lock_guard lock(backendLock);
        // With no maker registered nothing is tried or recorded, so initializeGL4Backend can still
        // succeed later. A wrapper made before that stays inert, because backend_ is set here
        // alone.
        if (firstUseMaker) makeBackend(firstUseMaker);
        context = backendContext;
    }
    if (context) {
        wrapper->backend_ = context;
        wrapper->size_ = size;
    }
    return wrapper;
}

bool ISFSceneRefWrapper::useFile(const std::optional<std::string>& path, bool resetTimer) {
    if (!scene_) {
        if (!backend_ || !path || objectDeleted()) return false;  // no file: nothing to clear
        scene_ = isf::Scene::create(backend_);
        if (!scene_) return false;
        for (const auto& [uniform, sampler] : samplers_)
            scene_->setSamplerTexture(uniform, sampler.target, sampler.texture);
        samplers_.clear();
    }
    // A null path empties the existing scene but keeps it for the next file.
    if (!path) return scene_->useDoc(std::nullopt, resetTimer);
    return scene_->useFile(*path, resetTimer);
}

bool ISFSceneRefWrapper::programReady() const { return scene_ && scene_->programReady(); }
gfx::Size ISFSceneRefWrapper::size() const { return backend_ ? size_ : gfx::Size{4, 3}; }
void ISFSceneRefWrapper::setSize(gfx::Size size) {
    if (backend_) size_ = size;
}
std::vector<isf::Input> ISFSceneRefWrapper::inputs() const {
    return scene_ ? scene_->inputs() : std::vector<isf::Input>{};
}
std::optional<isf::Input> ISFSceneRefWrapper::attribForInputWithKey(const std::string& key) const {
    return scene_ ? scene_->inputNamed(key) : std::nullopt;
}
bool ISFSceneRefWrapper::setValue(const std::string& key, const isf::Val& value) {
    return scene_ && scene_->setValue(key, value);
}
bool ISFSceneRefWrapper::setImage(const std::string& key, const isf::Image& image) {
    return scene_ && scene_->setImage(key, image);
}
bool ISFSceneRefWrapper::renderToTexture(GLuint texture, GLenum target, gfx::Size size) {
    return scene_ && scene_->renderToTexture(texture, target, size);
}

// Before the scene exists, the last setting of a uniform wins, and texture 0 removes it from the
// waiting ones.
void ISFSceneRefWrapper::setSamplerTexture(const std::string& uniform, GLenum target, GLuint texture) {
    if (scene_)
        scene_->setSamplerTexture(uniform, target, texture);
    else if (texture)
        samplers_[uniform] = {target, texture};
    else
        samplers_.erase(uniform);
}

void ISFSceneRefWrapper::prepareToBeDeleted() {
    samplers_.clear();
    if (scene_) scene_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}
