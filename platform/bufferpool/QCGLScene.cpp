/*
 * Keeps a loaded composition together with the values set for its inputs, and queues mouse events,
 * while its drawing only clears the frame. One lock covers the composition, its inputs and the log
 * text; a second covers the mouse queue, so queuing events does not wait on a load. Scenes made
 * for the common back end take their context from one process-wide slot.
 */
#include "platform/bufferpool/QCGLScene.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/bufferpool/CommonBackendContext.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace {

std::atomic<size_t> notices{0};

CommonBackendContext& backend() {
    static CommonBackendContext slot;
    return slot;
}

}  // namespace

void QCGLScene::prepCommonQCBackendToRenderOnContext(const Ref<gl::Context>& context, const Ref<GLPixelFormat>&) {
    backend().prepare(context);
}

Ref<gl::Context> QCGLScene::globalQCContextGLContext() { return backend().existing(); }

Ref<gl::Context> QCGLScene::commonQCBackendContext() { return backend().make(); }

Ref<QCGLScene> QCGLScene::initCommonBackendSceneSized(gfx::Size size) {
    return makeScene<QCGLScene>(commonQCBackendContext(), defaultPixelFormat(), size);
}

bool QCGLScene::renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex,
                                GLuint depthTex, GLenum target) {
    // The base class's result is dropped because a cleared frame does not count as rendered.
    // Without a colour texture the base call is skipped.
    if (colorTex) GLScene::renderInMSAAFBO(msaaFBO, colorRB, depthRB, fbo, colorTex, depthTex, target);
    return false;
}

void QCGLScene::renderContents() { clearToColor(0, 0, 0, 0); }

void QCGLScene::useFile(const std::optional<std::string>& path, bool) {
    if (deleted()) return;
    // The file is read before the lock is taken, so other threads asking for the composition or
    // its inputs do not wait for the disk.
    Ref<KXQCComposition> comp = path ? KXQCComposition::initWithFile(*path) : nullptr;
    std::string outcome;
    {
        std::lock_guard lock(loadedLock_);
        comp_ = comp;
        // Cleared under the same lock as the swap, so no value accepted for the old composition's
        // keys survives into the new one.
        inputs_.clear();
        outcome = unrenderedOutcome_;
    }
    // Past this point path holds a value, since a composition is made only from a given path.
    if (!comp) return;
    notices.fetch_add(1);
    KXLog("\t\terr: QCGLScene: nothing renders compositions here; %s %s", KXQCComposition::printable(*path).c_str(),
          outcome.c_str());
}

void QCGLScene::setUnrenderedOutcome(std::string outcome) {
    std::lock_guard lock(loadedLock_);
    unrenderedOutcome_ = std::move(outcome);
}

Ref<KXQCComposition> QCGLScene::comp() const {
    std::lock_guard lock(loadedLock_);
    return comp_;
}

std::optional<std::string> QCGLScene::filePath() const {
    const Ref<KXQCComposition> c = comp();
    return c ? std::optional<std::string>(c->filePath()) : std::nullopt;
}

bool QCGLScene::setValueForInputKey(const Value& value, const std::string& key) {
    std::lock_guard lock(loadedLock_);
    // Reads comp_ directly: comp() would lock the same non-recursive mutex again.
    if (!comp_ || !comp_->hasInput(key)) return false;
    inputs_[key] = value;
    return true;
}

std::map<std::string, Value> QCGLScene::inputValues() const {
    std::lock_guard lock(loadedLock_);
    return inputs_;
}

bool QCGLScene::addMouseEvent(const MouseEvent& event) {
    std::lock_guard lock(mouseLock_);
    // A full queue refuses the newest event and keeps the older ones.
    if (mouseEvents_.size() >= kMaxMouseEvents) return false;
    mouseEvents_.push_back(event);
    return true;
}

std::vector<QCGLScene::MouseEvent> QCGLScene::takeMouseEvents() {
    std::lock_guard lock(mouseLock_);
    return std::exchange(mouseEvents_, {});
}

size_t QCGLScene::pendingMouseEvents() const {
    std::lock_guard lock(mouseLock_);
    return mouseEvents_.size();
}

Value QCGLScene::valueForOutputKey(const std::string& key) const {
    // The local reference keeps the composition alive while its port is read, even if another
    // thread loads a different file meanwhile.
    const Ref<KXQCComposition> c = comp();
    return c ? c->outputPort(key).defaultVal : Value();
}

size_t QCGLScene::notRenderedNotices() { return notices.load(); }
