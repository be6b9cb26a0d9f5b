/*
 * Makes OpenGL contexts through EGL that share objects in one group, tracks which one each thread
 * has current, and puts off deleting GL objects until a suitable context is bound. create gets the
 * raw context under the group's mutex, then binds it once to read its version and install the
 * debug hook. Names released while their owner isn't current wait in its trash, and shareable ones
 * whose owner is gone wait with the group; makeCurrent empties both. The first create also
 * registers close, which at exit waits for the live contexts' work and bars further makeCurrent
 * calls.
 */
#include "platform/gl/Context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/foundation/HeapTrim.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextBinding.h"
#include "platform/gl/CoreProfileContext.h"
#include "platform/gl/Display.h"

namespace gl {
namespace {

// Weak, so being current doesn't keep a context alive. Code that binds through EGL directly leaves
// it stale, which is why current() compares it with EGL's answer.
thread_local WeakRef<Context> tlsCurrent;

// mutex guards the root, the version indexes, the orphans and the context lists. debugHandler has
// its own, because a driver message can arrive while another thread holds mutex to create a
// context. closed is atomic since makeCurrent reads it without locking.
struct GroupState {
    std::mutex mutex;
    EGLContext root = EGL_NO_CONTEXT;
    size_t firstVersion = 0;      // index of the first version the driver accepted
    size_t firstCoreVersion = 0;  // the same for core-profile contexts
    bool fallbackLogged = false;
    // Names whose context is gone; since the whole group shares them, the next context made
    // current deletes them.
    std::vector<std::pair<ObjectKind, GLuint>> orphans;
    std::vector<GLsync> orphanSyncs;
    std::mutex debugMutex;
    Context::DebugHandler debugHandler;
    std::vector<WeakRef<Context>> live;    // every context made and not yet destroyed
    std::vector<Ref<Context>> keptAtExit;  // their teardown would bind them again
    bool exitHandlerInstalled = false;
    std::atomic<bool> closed{false};
};

GroupState& group() {
    static auto* state = new GroupState;  // never destroyed: contexts may outlive static teardown
    return *state;
}

struct Version {
    int major, minor;
};
constexpr Version kVersions[] = {{4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0},
                                 {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 1}};
constexpr Version kCoreVersions[] = {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}, {3, 3}, {3, 2}};

// Set by createCoreProfileContext for the one Context::create it runs on this thread, which
// clears it on reading.
thread_local bool makingCoreProfile = false;
// Set by createOwn in the same way; it tells installExitHandler that the caller will drop the new
// context at once.
thread_local bool makingOwn = false;

// The highest core-profile version the driver accepts. Caller holds group().mutex.
EGLContext createCoreRaw(EGLDisplay display, EGLConfig config, EGLContext share) {
    GroupState& g = group();
    for (size_t i = g.firstCoreVersion; i < std::size(kCoreVersions); ++i) {
        const Version v = kCoreVersions[i];
        const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                  v.major,
                                  EGL_CONTEXT_MINOR_VERSION,
                                  v.minor,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_NONE};
        EGLContext ctx = eglCreateContext(display, config, share, attribs);
        if (ctx != EGL_NO_CONTEXT) {
            g.firstCoreVersion = i;
            return ctx;
        }
    }
    return EGL_NO_CONTEXT;
}

// Caller holds group().mutex.
EGLContext createRaw(EGLDisplay display, EGLConfig config, EGLContext share) {
    GroupState& g = group();
    EGLint lastError = EGL_SUCCESS;
    // Starts at the version that worked before, so refused ones aren't asked for again. If the
    // driver stops at 3.3, indexes 0 to 5 fail on the first call, firstVersion becomes 6, and
    // later calls begin there.
    for (size_t i = g.firstVersion; i < std::size(kVersions); ++i) {
        const Version v = kVersions[i];
        std::vector<EGLint> attribs = {EGL_CONTEXT_MAJOR_VERSION, v.major, EGL_CONTEXT_MINOR_VERSION, v.minor};
        // Profiles exist from 3.2 on: 3.3 gives 33 and gets the mask, 3.1 gives 31 and goes
        // without it.
        if (v.major * 10 + v.minor >= 32) {
            attribs.insert(attribs.end(),
                           {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT});
        }
        attribs.push_back(EGL_NONE);
        EGLContext ctx = eglCreateContext(display, config, share, attribs.data());
        if (ctx != EGL_NO_CONTEXT) {
            g.firstVersion = i;
            if (i > 0 && !g.fallbackLogged) {
                g.fallbackLogged = true;
                KXLog("GL: no 4.5 compatibility-profile context, using OpenGL %d.%d", v.major, v.minor);
            }
            return ctx;
        }
        // Reading the error also clears it, so the value logged below belongs to the last attempt.
        lastError = eglGetError();
    }
    KXLog("err: eglCreateContext gave no desktop OpenGL context (0x%x)", lastError);
    return EGL_NO_CONTEXT;
}

// The name must be valid in the context bound on this thread. For framebuffers, vertex arrays and
// queries that is the context that made them, since they aren't shared and another context may use
// the same number for an object of its own.
void deleteObject(ObjectKind kind, GLuint name) {
    switch (kind) {
        case ObjectKind::Texture: glDeleteTextures(1, &name); break;
        case ObjectKind::Buffer: glDeleteBuffers(1, &name); break;
        case ObjectKind::Renderbuffer: glDeleteRenderbuffers(1, &name); break;
        case ObjectKind::Program: glDeleteProgram(name); break;
        case ObjectKind::Shader: glDeleteShader(name); break;
        case ObjectKind::Framebuffer: glDeleteFramebuffers(1, &name); break;
        case ObjectKind::VertexArray: glDeleteVertexArrays(1, &name); break;
        case ObjectKind::Query: glDeleteQueries(1, &name); break;
    }
}

void GLAPIENTRY debugTrampoline(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                const GLchar* message, const void*) {
    DebugMessage msg{source, type, id, severity,
                     std::string_view(message, length >= 0 ? size_t(length) : std::strlen(message))};
    Context::DebugHandler handler;
    {
        // Copied under the lock and called outside it, so a handler may itself call
        // setDebugHandler.
        std::lock_guard lock(group().debugMutex);
        handler = group().debugHandler;
    }
    if (handler) {
        handler(msg);
    } else if (type == GL_DEBUG_TYPE_ERROR && source == GL_DEBUG_SOURCE_API) {
        KXLog("err: GL: %.*s", int(msg.text.size()), msg.text.data());
    }
}

Ref<Context> asContextRef(const std::weak_ptr<Object>& weak) { return std::static_pointer_cast<Context>(weak.lock()); }

// How long the exit handler waits for a thread to end the GL work it holds a context for.
constexpr auto kExitLockWait = std::chrono::seconds(2);

GLuint compileShader(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    glDeleteShader(shader);
    return 0;
}

// One point drawn into a renderbuffer of its own and waited for; the bindings it changes are
// the defaults again afterwards. Plain GL: the context bound may be no engine context.
void drawOnePoint(bool glsl330) {
    // A core profile takes neither version 120 nor gl_FragColor, so the callers ask for the newer
    // sources from OpenGL 3.3 on.
    const char* vertex = glsl330 ? "#version 330 core\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n"
                                 : "#version 120\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
    const char* fragment = glsl330 ? "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"
                                   : "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const GLuint shaders[] = {compileShader(GL_VERTEX_SHADER, vertex), compileShader(GL_FRAGMENT_SHADER, fragment)};
    GLuint program = 0;
    if (shaders[0] && shaders[1]) {
        program = glCreateProgram();
        for (GLuint shader : shaders) glAttachShader(program, shader);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    for (GLuint shader : shaders)
        if (shader) glDeleteShader(shader);
    // The engine's contexts are bound without a surface, so there is no default framebuffer to
    // draw into. The vertex array is needed because a core profile refuses to draw without one.
    GLuint renderbuffer = 0, framebuffer = 0, vertexArray = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glViewport(0, 0, 1, 1);
    if (program) {
        glUseProgram(program);
        glDrawArrays(GL_POINTS, 0, 1);
    }
    glFinish();
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    if (program) glDeleteProgram(program);
}

// Runs fn in a context of the engine display made for it outside the share group, bound on the
// calling thread and destroyed after; the thread's binding is put back. What the driver keeps
// for a context (its compiler, once one compiled) goes with it. False when none could be bound.
template <typename Fn>
bool inScratchContext(Fn&& fn) {
    auto display = Display::shared();
    if (!display || !Display::bindAPI()) return false;
    EGLContext raw = EGL_NO_CONTEXT;
    {
        std::lock_guard lock(group().mutex);
        raw = createRaw(display->eglDisplay(), display->config(), EGL_NO_CONTEXT);
    }
    if (raw == EGL_NO_CONTEXT) return false;
    // Captured before the bind and restored before the destroy, because EGL puts off destroying a
    // context that is still current.
    const ContextBinding saved = ContextBinding::capture();
    const bool bound = eglMakeCurrent(display->eglDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, raw);
    if (bound) {
        fn();
        saved.restore();
    }
    eglDestroyContext(display->eglDisplay(), raw);
    return bound;
}

// Polls tryLock about once a millisecond, trying at least once. After true the caller holds the
// context's lock and has to unlock it.
bool lockWithin(Context& context, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!context.tryLock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

// Names of these three kinds have a meaning just in the context that made them, so they can't go
// to the group's orphans.
bool isShareable(ObjectKind kind) {
    return kind != ObjectKind::Framebuffer && kind != ObjectKind::VertexArray && kind != ObjectKind::Query;
}

WeakRef<Context>& Context::threadCurrent() { return tlsCurrent; }

// create calls this with the group's mutex held, so it must not lock it again. Nothing here
// destroys the root, so shared objects and orphans outlast the other contexts. A failed attempt
// isn't remembered, and the next call tries again.
void* Context::rootContext() {
    GroupState& g = group();
    if (g.root != EGL_NO_CONTEXT) return g.root;
    auto display = Display::shared();
    if (!display) return EGL_NO_CONTEXT;
    if (display->adoptedShareContext()) {
        g.root = display->adoptedShareContext();
    } else {
        g.root = createRaw(display->eglDisplay(), display->config(), EGL_NO_CONTEXT);
    }
    return g.root;
}

Ref<Context> Context::create(const Ref<Context>& shareWith) {
    // Both flags are cleared before the first early return, or a failed call would pass them on to
    // the next create on this thread.
    const bool core = std::exchange(makingCoreProfile, false);
    const bool own = std::exchange(makingOwn, false);
    auto display = Display::shared();
    if (!display || !Display::bindAPI()) return nullptr;
    EGLContext raw = EGL_NO_CONTEXT;
    {
        std::lock_guard lock(group().mutex);
        EGLContext share = shareWith ? shareWith->context_ : rootContext();
        // A shareWith that was already torn down has a null context_; going on with it would make
        // a context outside the group.
        if (share == EGL_NO_CONTEXT) return nullptr;
        raw = core ? createCoreRaw(display->eglDisplay(), display->config(), share)
                   : createRaw(display->eglDisplay(), display->config(), share);
    }
    if (raw == EGL_NO_CONTEXT) return nullptr;
    auto ctx = makeObject<Context>();
    ctx->context_ = raw;
    ctx->display_ = display->eglDisplay();
    {
        std::lock_guard lock(group().mutex);
        std::erase_if(group().live, [](const WeakRef<Context>& c) { return c.expired(); });
        group().live.push_back(ctx);
    }
    // Bind once to read the version actually given and to install the debug hook.
    ContextBinding saved = ContextBinding::capture();
    if (!ctx->makeCurrent()) return nullptr;
    ctx->prepareFirstUse();
    saved.restore();
    // Comes after prepareFirstUse, because the draw in there may pick its shaders by the version
    // read from this context.
    installExitHandler(*ctx, own);
    return ctx;
}

Ref<Context> Context::createOwn() {
    makingOwn = true;
    return create();
}

Context::DriverStrings Context::driverStrings() {
    static std::mutex lock;
    static std::optional<DriverStrings> read;
    std::lock_guard guard(lock);
    // Read once per process. The lock is held during the reading, so a second thread waits for the
    // result instead of making a scratch context of its own.
    if (!read) read = readDriverStrings();
    return *read;
}

Context::DriverStrings Context::readDriverStrings() {
    DriverStrings strings;
    inScratchContext([&strings] {
        if (auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) strings.renderer = std::string(r);
        if (auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION))) strings.version = std::string(v);
        GLint samples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &samples);
        strings.maxSamples = samples > 0 ? int(samples) : 0;
    });
    return strings;
}

void Context::prepareFirstUse() {
    if (prepared_) return;
    prepared_ = true;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Takes the leading numbers alone: a string starting with 4.5.0 gives 4 and 5, and the rest is
    // ignored.
    if (version) std::sscanf(version, "%d.%d", &major_, &minor_);
    // Below 3.2 there is no profile to ask about, so such a context counts as a compatibility one.
    compatibility_ = true;
    if (major_ * 10 + minor_ >= 32) {
        GLint mask = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        compatibility_ = (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
    }
    // Debug output is part of OpenGL from 4.3 on. Synchronous output runs the callback inside the
    // GL call that caused it, on the same thread, so a stack trace shows the culprit.
    if (major_ * 10 + minor_ >= 43) {
        glDebugMessageCallback(debugTrampoline, nullptr);
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    }
}

Ref<Context> Context::current() {
    Ref<Context> ctx = tlsCurrent.lock();
    // Both must agree: after another library binds its own context, tlsCurrent still names ours
    // while EGL doesn't.
    if (ctx && eglGetCurrentContext() == ctx->context_) return ctx;
    return nullptr;
}

// Takes the display from EGL, so it also unbinds a context this class didn't make. bindAPI comes
// first, because EGL keeps a current context for each client API.
void Context::clearCurrent() {
    Display::bindAPI();
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    tlsCurrent.reset();
}

void Context::setDebugHandler(DebugHandler handler) {
    std::lock_guard lock(group().debugMutex);
    group().debugHandler = std::move(handler);
}

bool Context::makeCurrent() {
    if (!context_ || group().closed.load() || !Display::bindAPI()) return false;
    if (eglGetCurrentContext() != context_) {
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            KXLog("err: could not make GL context %p current (0x%x)", context_, eglGetError());
            return false;
        }
        binds_.fetch_add(1, std::memory_order_relaxed);
    }
    tlsCurrent = asContextRef(weak_from_this());
    // Deletions queued on other threads happen here, and so do the functions from
    // performWhenCurrent, so a plain makeCurrent can run queued code of other callers.
    emptyTrash();
    return true;
}

bool Context::isCurrent() const { return context_ && eglGetCurrentContext() == context_; }

void Context::enqueue(TrashItem item) {
    std::lock_guard lock(trashMutex_);
    trash_.push_back(std::move(item));
}

void Context::deleteObjectLater(ObjectKind kind, GLuint name) {
    if (name == 0) return;
    TrashItem item;
    item.kind = kind;
    item.name = name;
    enqueue(std::move(item));
}

void Context::deleteSyncLater(GLsync sync) {
    if (!sync) return;
    TrashItem item;
    item.type = TrashItem::Type::Sync;
    item.sync = sync;
    enqueue(std::move(item));
}

// Runs fn on whichever thread next binds the context, or at its teardown. If the context can't be
// bound then, fn is dropped without a call.
void Context::performWhenCurrent(std::function<void()> fn) {
    if (!fn) return;
    TrashItem item;
    item.type = TrashItem::Type::Function;
    item.fn = std::move(fn);
    enqueue(std::move(item));
}

size_t Context::trashCount() const {
    std::lock_guard lock(trashMutex_);
    return trash_.size();
}

bool Context::hasTrash() const {
    if (trashCount() > 0) return true;
    GroupState& g = group();
    std::lock_guard lock(g.mutex);
    return !g.orphans.empty() || !g.orphanSyncs.empty();
}

void Context::runTrash(std::vector<TrashItem>& items) {
    for (TrashItem& item : items) {
        switch (item.type) {
            case TrashItem::Type::Object: deleteObject(item.kind, item.name); break;
            case TrashItem::Type::Sync: glDeleteSync(item.sync); break;
            case TrashItem::Type::Function: item.fn(); break;
        }
    }
    items.clear();
}

void Context::emptyGroupTrash() {
    GroupState& g = group();
    std::vector<std::pair<ObjectKind, GLuint>> orphans;
    std::vector<GLsync> syncs;
    {
        std::lock_guard lock(g.mutex);
        if (g.orphans.empty() && g.orphanSyncs.empty()) return;
        // Swapped out so the GL calls run without the group's mutex, and two contexts emptying at
        // the same time can't delete the same name twice.
        orphans.swap(g.orphans);
        syncs.swap(g.orphanSyncs);
    }
    for (auto [kind, name] : orphans) deleteObject(kind, name);
    for (GLsync s : syncs) glDeleteSync(s);
}

void Context::emptyTrash() {
    if (!isCurrent()) return;
    emptyGroupTrash();
    std::vector<TrashItem> items;
    {
        std::lock_guard lock(trashMutex_);
        // A queued function may queue more: the lock is free by the time it runs, and the new
        // items wait for the next emptying.
        items.swap(trash_);
    }
    runTrash(items);
}

// Deletes at once if the owner is current here, queues the name with an owner that isn't, and
// leaves it to the group if the owner is gone.
void Context::releaseObject(const WeakRef<Context>& owner, ObjectKind kind, GLuint name) {
    if (name == 0) return;
    if (Ref<Context> ctx = owner.lock()) {
        if (ctx->isCurrent()) {
            deleteObject(kind, name);
        } else {
            ctx->deleteObjectLater(kind, name);
        }
        return;
    }
    // An unshareable object went away with its context, so there is nothing left to delete.
    if (!isShareable(kind)) return;
    std::lock_guard lock(group().mutex);
    group().orphans.emplace_back(kind, name);
}

void Context::releaseSync(const WeakRef<Context>& owner, GLsync sync) {
    if (!sync) return;
    if (current()) {
        glDeleteSync(sync);  // syncs belong to the share group: any engine context may delete them
        return;
    }
    if (Ref<Context> ctx = owner.lock()) {
        ctx->deleteSyncLater(sync);
        return;
    }
    std::lock_guard lock(group().mutex);
    group().orphanSyncs.push_back(sync);
}

void Context::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Once the process is exiting the driver is left idle: the context goes with the process.
    if (context_ && !isClosed()) {
        std::lock_guard lock(mutex_);
        std::vector<TrashItem> items;
        {
            std::lock_guard trashLock(trashMutex_);
            items.swap(trash_);
        }
        Display::bindAPI();
        // Asked before anything is rebound: a context that was current here must end up unbound,
        // while otherwise the thread gets its former binding back.
        const bool wasCurrent = isCurrent();
        ContextBinding saved = ContextBinding::capture();
        if (wasCurrent || eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            runTrash(items);
            if (wasCurrent) {
                clearCurrent();
            } else {
                saved.restore();
            }
        } else {
            // Bound on another thread: shared objects outlive this context in the group trash.
            std::lock_guard groupLock(group().mutex);
            // Framebuffers, vertex arrays and queries go with the context, and queued functions
            // are dropped because there is no binding to run them in.
            for (const TrashItem& item : items) {
                if (item.type == TrashItem::Type::Sync) group().orphanSyncs.push_back(item.sync);
                if (item.type == TrashItem::Type::Object && isShareable(item.kind)) {
                    group().orphans.emplace_back(item.kind, item.name);
                }
            }
        }
        eglDestroyContext(display_, context_);
        // Null makes makeCurrent and isCurrent answer false from here on.
        context_ = nullptr;
    }
    Object::prepareToBeDeleted();
}

void Context::installExitHandler(Context& first, bool droppedAtOnce) {
    {
        // The flag is set and the mutex released before the drawing, as inScratchContext locks the
        // same mutex. Later creates return here.
        std::lock_guard lock(group().mutex);
        if (group().exitHandlerInstalled) return;
        group().exitHandlerInstalled = true;
    }
    // Statics are destroyed in the reverse order of their making, and the driver's compiler makes
    // some at its first use: one draw first, so that the handler comes before all of them. The
    // driver's compiler library, built at a context's first compile, stays while that context
    // lives: the draw runs in a scratch context whose memory is handed back after, in the
    // caller's context only when the caller drops it at once (or no scratch context can be made).
    const bool drawnAside = !droppedAtOnce && inScratchContext([] {
        int major = 0, minor = 0;
        if (auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION)))
            std::sscanf(version, "%d.%d", &major, &minor);
        drawOnePoint(major * 10 + minor >= 33);
    });
    if (drawnAside) {
        heap::trim();
    } else {
        ContextBinding saved = ContextBinding::capture();
        if (first.makeCurrent()) {
            drawOnePoint(first.majorVersion() * 10 + first.minorVersion() >= 33);
            saved.restore();
        }
    }
    std::atexit(close);
}

Ref<Context> createCoreProfileContext(const Ref<Context>& shareWith) {
    makingCoreProfile = true;
    Ref<Context> context = Context::create(shareWith);
    // A driver may answer a core request with another profile; such a context is no use here.
    if (context && context->isCompatibilityProfile()) {
        context->prepareToBeDeleted();
        return nullptr;
    }
    return context;
}

bool Context::isClosed() { return group().closed.load(); }

void Context::close() {
    GroupState& g = group();
    std::vector<Ref<Context>> contexts;
    {
        std::lock_guard lock(g.mutex);
        // From here makeCurrent fails on all threads, so no new GL work starts through it; a
        // second call of close does nothing.
        if (g.closed.exchange(true)) return;
        // Strong references keep other threads from dropping the last one, and so tearing a
        // context down, during the waits below.
        for (const WeakRef<Context>& weak : g.live)
            if (Ref<Context> ctx = weak.lock()) contexts.push_back(std::move(ctx));
    }
    Display::bindAPI();
    for (const Ref<Context>& ctx : contexts) {
        // Each context gets up to two seconds of its own, so three stuck ones would hold up the
        // exit for about six.
        if (!lockWithin(*ctx, kExitLockWait)) {
            KXLog("err: a GL context was still in use at exit");
            continue;
        }
        // Bound through EGL directly, because makeCurrent refuses once closed is set. glFinish
        // returns when the work queued in that context is done.
        if (ctx->context_ && eglMakeCurrent(ctx->display_, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->context_)) glFinish();
        ctx->unlock();
    }
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    tlsCurrent.reset();
    eglReleaseThread();
    std::lock_guard lock(g.mutex);
    // The group state is never destroyed, so the references moved there are not released and no
    // context destructor runs from here.
    g.keptAtExit = std::move(contexts);
}

std::string Context::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<gl::Context %p %d.%d %s>", context_, major_, minor_,
                  compatibility_ ? "compatibility" : "core");
    return buf;
}

}  // namespace gl
