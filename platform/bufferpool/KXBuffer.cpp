/*
 * Implements image buffers as light views on shared storage. A view guards its own fields (source
 * rectangle, flip, time stamp, user info) with mutex_, while size, descriptor, surfaces and
 * release callback live in the Storage and are guarded by its mutex, so a change made there shows
 * in each copy of the buffer. The shared pointer made by Storage::share carries a deleter that
 * offers the storage to its pool when the last view goes. What the pool leaves is destroyed, and
 * the Storage destructor then gives back the GL object, surfaces and memory.
 */
#include "platform/bufferpool/KXBuffer.h"

#include <cstdio>
#include <cstdlib>

#include "platform/bufferpool/H264andCIBugFlagObject.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/bufferpool/KXBufferStorage.h"

namespace {

// Maps a buffer type to the kind of GL name to delete. Types without a case of their own count as
// textures, so a new type that is not a texture needs a case here; the destructor filters out
// KXBufferType_None before calling.
gl::ObjectKind objectKind(KXBufferType type) {
    switch (type) {
        case KXBufferType_RB: return gl::ObjectKind::Renderbuffer;
        case KXBufferType_FBO: return gl::ObjectKind::Framebuffer;
        case KXBufferType_PBO:
        case KXBufferType_VBO: return gl::ObjectKind::Buffer;
        default: return gl::ObjectKind::Texture;
    }
}

}  // namespace

// ---- Storage

KXBuffer::Storage::~Storage() {
    // Wrapped GL objects that the storage does not own keep their names. Owned ones go through the
    // context that made them, since this destructor can run on any thread.
    if (ownsGLObject && desc.texName != 0 && desc.type != KXBufferType_None) {
        gl::Context::releaseObject(context, objectKind(desc.type), desc.texName);
    }
    // Gives back the use count held on the remote surface, which must happen while the reference
    // is still there.
    if (surfaceUseCounted && remoteSurface) remoteSurface->decrementUseCount();
    localSurface.reset();
    remoteSurface.reset();
    if (ownsCPU) std::free(cpu);
    // The callback runs before releaseContextObject is dropped, so it can still rely on what that
    // object keeps alive.
    if (releaseCallback) releaseCallback(releaseContext);
    releaseContextObject.reset();
    bitmapRep.reset();
}

// Turns sole ownership into shared ownership with a deleter that tries recycling first. The
// deleter wraps the raw pointer again at once, so the storage is freed on each path where takeBack
// leaves it in `owned`, and also when the pool no longer exists.
std::shared_ptr<KXBuffer::Storage> KXBuffer::Storage::share(std::unique_ptr<Storage> storage) {
    return std::shared_ptr<Storage>(storage.release(), [](Storage* raw) {
        std::unique_ptr<Storage> owned(raw);
        if (Ref<KXBufferPool> pool = owned->pool.lock()) pool->takeBack(owned);
        // Whatever the pool did not take is freed here.
    });
}

// A storage whose local surface is still in use elsewhere must not be handed out again, as new
// contents would overwrite what the other user reads. Without a local surface nothing stands in
// the way.
bool KXBuffer::Storage::reusable() const {
    std::lock_guard lock(mutex);
    return !localSurface || !localSurface->isInUse();
}

// ---- KXBuffer

KXBuffer::KXBuffer(std::shared_ptr<Storage> storage) : storage_(std::move(storage)) {}

// The storage goes through share() from the start, so even a buffer that is never filled in ends
// in the pool's takeBack.
Ref<KXBuffer> KXBuffer::initWithPool(const Ref<KXBufferPool>& pool) {
    if (!pool) return nullptr;
    auto storage = std::make_unique<Storage>(pool, pool->context());
    return makeObject<KXBuffer>(Storage::share(std::move(storage)));
}

// Only this view's mutex is taken: the new view is not yet known to any other thread. The storage
// pointer is shared, so no pixels are copied.
Ref<KXBuffer> KXBuffer::copy() const {
    auto other = makeObject<KXBuffer>(storage_);
    std::lock_guard lock(mutex_);
    other->srcRect_ = srcRect_;
    other->flipped_ = flipped_;
    other->auxOpacity_ = auxOpacity_;
    other->auxTransMatrix_ = auxTransMatrix_;
    other->timestamp_ = timestamp_;
    other->userInfo_ = userInfo_;
    return other;
}

// Dropping storage_ may release the last view and run the pool's takeBack, so it happens outside
// mutex_. Afterwards storage_ is null, and accessors that go through it must not be called.
void KXBuffer::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(mutex_);
        userInfo_.reset();
    }
    storage_.reset();
    Object::prepareToBeDeleted();
}

GLuint KXBuffer::name() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->desc.type == KXBufferType_None ? 0 : storage_->desc.texName;
}

GLenum KXBuffer::target() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->desc.target;
}

gfx::Size KXBuffer::size() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->size;
}

// Changes the size for all views of the storage; their source rectangles stay as they were.
void KXBuffer::setSize(gfx::Size size) {
    std::lock_guard lock(storage_->mutex);
    storage_->size = size;
}

gfx::Rect KXBuffer::srcRect() const {
    std::lock_guard lock(mutex_);
    return srcRect_;
}

void KXBuffer::setSrcRect(gfx::Rect rect) {
    std::lock_guard lock(mutex_);
    srcRect_ = rect;
}

// In a 200 x 100 GL_TEXTURE_2D, the source rectangle (50, 25, 100, 50) becomes (0.25, 0.25, 0.5,
// 0.5). An empty size returns the pixels unchanged, which avoids dividing by zero.
gfx::Rect KXBuffer::glReadySrcRect() const {
    const gfx::Rect src = srcRect();
    const gfx::Size sz = size();
    if (target() != GL_TEXTURE_2D || !(sz.width > 0) || !(sz.height > 0)) return src;
    return {src.x() / sz.width, src.y() / sz.height, src.width() / sz.width, src.height() / sz.height};
}

// With source (10, 20, 200, 100) and crop (0.25, 0.1, 0.5, 0.3), the result is (60, 30, 100, 30).
// On a flipped buffer y becomes 1 - 0.1 - 0.3 = 0.6, giving (60, 80, 100, 30). The crop is not
// clamped, so fractions outside 0...1 reach beyond the source rectangle.
gfx::Rect KXBuffer::srcRectCroppedWith(gfx::Rect crop, bool takingFlipIntoAccount) const {
    const gfx::Rect src = srcRect();
    const bool fromTop = takingFlipIntoAccount && flipped();
    const double y = fromTop ? 1.0 - crop.y() - crop.height() : crop.y();
    return {src.x() + crop.x() * src.width(), src.y() + y * src.height(), crop.width() * src.width(),
            crop.height() * src.height()};
}

bool KXBuffer::flipped() const {
    std::lock_guard lock(mutex_);
    return flipped_;
}

void KXBuffer::setFlipped(bool flipped) {
    std::lock_guard lock(mutex_);
    flipped_ = flipped;
}

double KXBuffer::auxOpacity() const {
    std::lock_guard lock(mutex_);
    return auxOpacity_;
}

void KXBuffer::setAuxOpacity(double opacity) {
    std::lock_guard lock(mutex_);
    auxOpacity_ = opacity;
}

std::optional<KXBuffer::AuxTransMatrix> KXBuffer::auxTransMatrix() const {
    std::lock_guard lock(mutex_);
    return auxTransMatrix_;
}

void KXBuffer::setAuxTransMatrix(const std::optional<AuxTransMatrix>& matrix) {
    std::lock_guard lock(mutex_);
    auxTransMatrix_ = matrix;
}

KXBufferTimestamp KXBuffer::contentTimestamp() const {
    std::lock_guard lock(mutex_);
    return timestamp_;
}

void KXBuffer::getContentTimestamp(KXBufferTimestamp* out) const {
    if (out) *out = contentTimestamp();
}

void KXBuffer::setContentTimestamp(KXBufferTimestamp stamp) {
    std::lock_guard lock(mutex_);
    timestamp_ = stamp;
}

// A null pointer leaves the present stamp in place.
void KXBuffer::setContentTimestampFromPtr(const KXBufferTimestamp* stamp) {
    if (stamp) setContentTimestamp(*stamp);
}

double KXBuffer::contentTimestampInSeconds() const { return contentTimestamp().seconds(); }

// Separate storages can still match when they wrap the same GL name on the same target. CPU
// buffers have name 0, so they match only through a shared storage.
bool KXBuffer::isContentMatchToBuffer(const Ref<KXBuffer>& other) const {
    if (!other) return false;
    if (other.get() != this) {
        const bool sameStorage = other->storage_ == storage_;
        const GLuint n = name();
        if (!sameStorage && (n == 0 || n != other->name() || target() != other->target())) return false;
    }
    return contentTimestamp() == other->contentTimestamp();
}

// The pointer leads into the shared storage and is used without its mutex, so fill in the
// descriptor before other threads get the buffer.
KXBufferDescriptor* KXBuffer::descriptorPtr() { return &storage_->desc; }
const KXBufferDescriptor* KXBuffer::descriptorPtr() const { return &storage_->desc; }

void* KXBuffer::pixels() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->cpu;
}

Ref<Object> KXBuffer::bitmapRep() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->bitmapRep;
}

Ref<Object> KXBuffer::userInfo() const {
    std::lock_guard lock(mutex_);
    return userInfo_;
}

// `old` is declared before the lock and so destroyed after it is released. The replaced object's
// destructor may run other code, which would deadlock if it came back to this buffer with mutex_
// held.
void KXBuffer::setUserInfo(const Ref<Object>& info) {
    Ref<Object> old;
    std::lock_guard lock(mutex_);
    old.swap(userInfo_);
    userInfo_ = info;
}

gfx::Size KXBuffer::backingSize() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->backingSize;
}

void KXBuffer::setBackingSize(gfx::Size size) {
    std::lock_guard lock(storage_->mutex);
    storage_->backingSize = size;
}

int32_t KXBuffer::backingID() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->backingID;
}

void KXBuffer::setBackingID(int32_t backingID) {
    std::lock_guard lock(storage_->mutex);
    storage_->backingID = backingID;
}

void KXBuffer::setBackingReleaseCallback(KXBufferBackingReleaseCallback callback) {
    std::lock_guard lock(storage_->mutex);
    storage_->releaseCallback = callback;
}

// The pointer is not owned; it must stay valid until the callback has run.
void KXBuffer::setBackingReleaseCallbackContext(void* context) {
    std::lock_guard lock(storage_->mutex);
    storage_->releaseContext = context;
}

void* KXBuffer::backingReleaseCallbackContext() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->releaseContext;
}

void KXBuffer::setBackingReleaseCallbackContextObject(const Ref<Object>& object) {
    Ref<Object> old = object;
    std::lock_guard lock(storage_->mutex);
    old.swap(storage_->releaseContextObject);
}

Ref<Object> KXBuffer::backingReleaseCallbackContextObject() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->releaseContextObject;
}

Ref<gl::Surface> KXBuffer::localSurfaceRef() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->localSurface;
}

void KXBuffer::setLocalSurfaceRef(const Ref<gl::Surface>& surface) {
    Ref<gl::Surface> old = surface;
    std::lock_guard lock(storage_->mutex);
    old.swap(storage_->localSurface);
}

Ref<gl::Surface> KXBuffer::remoteSurfaceRef() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->remoteSurface;
}

// Ends the use count held on the former surface before swapping. The new one starts uncounted, so
// the destructor will not decrement a count that was never taken.
void KXBuffer::setRemoteSurfaceRef(const Ref<gl::Surface>& surface) {
    Ref<gl::Surface> old = surface;
    std::lock_guard lock(storage_->mutex);
    if (storage_->surfaceUseCounted && storage_->remoteSurface) storage_->remoteSurface->decrementUseCount();
    storage_->surfaceUseCounted = false;
    old.swap(storage_->remoteSurface);
}

// Prefers the local surface and reports that surface's dimensions, not size(). Seventeen
// significant digits let doubles survive the trip through text. A full 640 x 480 surface with ID 7
// gives "KXBuffer;surface=7;size=640x480;src=0,0,640,480;flipped=0".
std::string KXBuffer::stringForXPCComm() const {
    Ref<gl::Surface> surface = localSurfaceRef();
    if (!surface) surface = remoteSurfaceRef();
    if (!surface) return {};
    const gfx::Rect src = srcRect();
    char buf[192];
    std::snprintf(buf, sizeof buf, "KXBuffer;surface=%u;size=%dx%d;src=%.17g,%.17g,%.17g,%.17g;flipped=%d",
                  surface->surfaceID(), surface->width(), surface->height(), src.x(), src.y(), src.width(),
                  src.height(), flipped() ? 1 : 0);
    return buf;
}

bool KXBuffer::preferDeletion() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->preferDeletion;
}

void KXBuffer::setPreferDeletion(bool prefer) {
    std::lock_guard lock(storage_->mutex);
    storage_->preferDeletion = prefer;
}

Ref<KXBufferPool> KXBuffer::pool() const { return storage_->pool.lock(); }

Ref<gl::Context> KXBuffer::context() const { return storage_->context.lock(); }

// The release context object can be anything a wrapper wants kept alive; the backing ID tells
// whether it is a shared frame's image.
Ref<Object> KXBuffer::syphonImage() const {
    std::lock_guard lock(storage_->mutex);
    return storage_->backingID == KXBufferBacking_SharedFrame ? storage_->releaseContextObject : nullptr;
}

// Tests the type of the user info, so replacing the user info loses the mark. No user info gives
// false.
bool KXBuffer::HWDecompH264FrameButUsingDiscreteGPU() const {
    return dynamic_cast<H264andCIBugFlagObject*>(userInfo().get()) != nullptr;
}

std::string KXBuffer::description() const {
    const gfx::Size sz = size();
    const gfx::Rect src = srcRect();
    char buf[192];
    std::snprintf(buf, sizeof buf, "<KXBuffer %p type %u name %u target 0x%x %gx%g src (%g,%g %gx%g)%s>",
                  static_cast<const void*>(this), unsigned(descriptorPtr()->type), name(), target(), sz.width,
                  sz.height, src.x(), src.y(), src.width(), src.height(), flipped() ? " flipped" : "");
    return buf;
}
