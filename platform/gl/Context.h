#pragma once
// An engine OpenGL context: desktop GL 4.5 compatibility profile (or the highest the driver
// gives), surfaceless, in the one share group of the process (a hidden root context, or the
// window system's share context when the display was adopted). It carries its own recursive
// lock and a trash queue: GL objects released on other threads wait there and are deleted the
// next time the context is bound (makeCurrent, ContextLock) or emptyTrash() runs.

#include <GL/gl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"

namespace gl {

enum class ObjectKind { Texture, Buffer, Renderbuffer, Program, Shader, Framebuffer, VertexArray, Query };

// Textures, buffers, renderbuffers, programs, shaders and syncs live in the share group;
// framebuffers, vertex arrays and queries belong to the one context that made them.
bool isShareable(ObjectKind kind);

struct DebugMessage {
    GLenum source = 0;
    GLenum type = 0;
    GLuint id = 0;
    GLenum severity = 0;
    std::string_view text;
};

struct ContextBinding;

class Context : public Object {
    friend struct ::ObjectFactory;
    friend struct ContextBinding;

public:
    using DebugHandler = std::function<void(const DebugMessage& message)>;

    // A new context sharing with shareWith (nullptr: with the root). nullptr with an "err:" line
    // when there is no display or the driver gives no desktop GL context.
    static Ref<Context> create(const Ref<Context>& shareWith = nullptr);
    // As create(), for a context its caller drops at once (the driver's warm-up).
    static Ref<Context> createOwn();
    // GL_RENDERER and GL_VERSION of the engine display's driver, read through a context made
    // for the purpose outside the share group and destroyed at once; the calling thread's binding
    // is put back. Both empty when no context can be made.
    struct DriverStrings {
        std::optional<std::string> renderer, version;
        int maxSamples = 0;  // GL_MAX_SAMPLES; 0 when unread
    };
    static DriverStrings readDriverStrings();
    // readDriverStrings() once for the process: later calls give what the first read.
    static DriverStrings driverStrings();
    // The engine context bound on the calling thread, or nullptr.
    static Ref<Context> current();
    // Unbinds whatever context the calling thread has on the engine display.
    static void clearCurrent();
    // Process-wide receiver of GL debug output (synchronous, on the thread that caused it).
    // nullptr restores the default, which logs "err: GL: <text>" for errors only.
    static void setDebugHandler(DebugHandler handler);
    // What the exit handler does, for a display that ends before the process does (the window
    // system's, at the application's teardown): refuses any new binding from now on, waits for
    // each thread to end the GL work it holds a context for and finishes each context's work.
    // Later calls do nothing.
    static void close();
    // True from the start of close() on: no context is bound any more (makeCurrent and
    // ContextLock refuse).
    static bool isClosed();

    // Binds the context on the calling thread (no lock taken) and empties the trash. Fails with
    // an "err:" line while the context is current on another thread.
    bool makeCurrent();
    bool isCurrent() const;
    // Times the context was bound on a thread where it was not current (each a switch the driver
    // pays for), by makeCurrent or ContextLock.
    uint64_t bindCount() const { return binds_.load(std::memory_order_relaxed); }

    // The context lock (recursive). Hold it around any GL work in this context on a thread
    // that shares it with others; ContextLock takes it and binds the context.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool tryLock() { return mutex_.try_lock(); }

    // Deferred deletion: queued from any thread, run while the context is current.
    void deleteTextureLater(GLuint name) { deleteObjectLater(ObjectKind::Texture, name); }
    void deleteBufferLater(GLuint name) { deleteObjectLater(ObjectKind::Buffer, name); }
    void deleteRenderbufferLater(GLuint name) { deleteObjectLater(ObjectKind::Renderbuffer, name); }
    void deleteFramebufferLater(GLuint name) { deleteObjectLater(ObjectKind::Framebuffer, name); }
    void deleteVertexArrayLater(GLuint name) { deleteObjectLater(ObjectKind::VertexArray, name); }
    void deleteProgramLater(GLuint name) { deleteObjectLater(ObjectKind::Program, name); }
    void deleteShaderLater(GLuint name) { deleteObjectLater(ObjectKind::Shader, name); }
    void deleteObjectLater(ObjectKind kind, GLuint name);
    void deleteSyncLater(GLsync sync);
    // Runs fn (and releases what it holds) the next time the context is current.
    void performWhenCurrent(std::function<void()> fn);
    // Runs what is queued; does nothing unless the context is current on the calling thread.
    void emptyTrash();
    size_t trashCount() const;
    // Whether binding the context would delete anything: its own trash or the share group's.
    bool hasTrash() const;

    // Deletes at once when owner is current on the calling thread, else queues on the owner.
    // With the owner gone, shareable objects go to a group trash emptied by whichever context is
    // bound next; the others died with their context.
    static void releaseObject(const WeakRef<Context>& owner, ObjectKind kind, GLuint name);
    // Syncs are deleted at once when any engine context is current on the calling thread.
    static void releaseSync(const WeakRef<Context>& owner, GLsync sync);

    void* eglContext() const { return context_; }
    int majorVersion() const { return major_; }
    int minorVersion() const { return minor_; }
    bool isCompatibilityProfile() const { return compatibility_; }

    // Destroys the context after emptying its trash (binding it briefly when it is free).
    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    Context() = default;

private:
    struct TrashItem {
        enum class Type { Object, Sync, Function } type = Type::Object;
        ObjectKind kind = ObjectKind::Texture;
        GLuint name = 0;
        GLsync sync = nullptr;
        std::function<void()> fn;
    };

    static WeakRef<Context>& threadCurrent();
    // close() at exit, before the driver's statics are destroyed, so that the driver's threads
    // are idle when they go. first is the first context made, which its caller drops at once
    // when it came from createOwn().
    static void installExitHandler(Context& first, bool droppedAtOnce);
    static void* rootContext();
    static void runTrash(std::vector<TrashItem>& items);
    static void emptyGroupTrash();
    void enqueue(TrashItem item);
    void prepareFirstUse();

    void* context_ = nullptr;
    void* display_ = nullptr;
    int major_ = 0;
    int minor_ = 0;
    bool compatibility_ = false;
    bool prepared_ = false;
    std::atomic<uint64_t> binds_{0};
    std::recursive_mutex mutex_;
    mutable std::mutex trashMutex_;
    std::vector<TrashItem> trash_;
};

}  // namespace gl
