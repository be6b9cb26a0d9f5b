// Allocation of every buffer kind, recycling, housekeeping and where released buffers are freed.

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/Surface.h"
#include "platform/gl/SurfaceRegistry.h"
#include "platform/gl/Texture.h"
#include "tests/platform/bufferpool/BufferPoolTestSupport.h"

using bptest::PoolTest;
using bptest::rgba;

namespace {

// One row of the allocator table: how to make the buffer and what its descriptor must then say.
// size and srcRect differ where storage is rounded up, and samples is the count the descriptor
// records, also when the call passed 0.
struct AllocCase {
    const char* label;
    std::function<Ref<KXBuffer>(KXBufferPool&)> alloc;
    KXBufferType type;
    GLenum target;
    GLenum internalFormat;
    gfx::Size size;     // the storage's size
    gfx::Rect srcRect;  // as allocated
    int32_t samples;    // requested samples (0: not multisampled)
};

// Asks the driver for the width of level 0, so the storage itself is checked and not just the
// buffer's record of it. Needs a current context that shares the pool's textures, and leaves the
// target unbound.
GLint textureWidth(GLenum target, GLuint name) {
    GLint w = 0;
    glBindTexture(target, name);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
    glBindTexture(target, 0);
    return w;
}

GLint renderbufferParameter(GLuint name, GLenum pname) {
    GLint v = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, pname, &v);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return v;
}

// Framebuffer names aren't shared between contexts, unlike textures and renderbuffers, so the
// question has to be put in the pool's own context. Taking the lock binds that context, and false
// is also the answer when the lock can't be had.
bool fboExistsInPoolContext(KXBufferPool& pool, GLuint name) {
    gl::ContextLock lock(pool.context());
    return lock && glIsFramebuffer(name);
}

}  // namespace

TEST_F(PoolTest, EachAllocatorMakesItsKindWithTheRightDescriptor) {
    const AllocCase cases[] = {
        {"rectangle BGR texture",
         [](KXBufferPool& p) {
             return p.allocBGRTexSized({64, 32});
         },
         KXBufferType_Tex,
         GL_TEXTURE_RECTANGLE,
         GL_RGBA8,
         {64, 32},
         {0, 0, 64, 32},
         0},
        {"2-D BGR texture",
         [](KXBufferPool& p) {
             return p.allocBGR2DTexSized({30, 20});
         },
         KXBufferType_Tex,
         GL_TEXTURE_2D,
         GL_RGBA8,
         {30, 20},
         {0, 0, 30, 20},
         0},
        {"2-D power-of-two texture",
         [](KXBufferPool& p) {
             // Each side goes up to the next power of two, 100 to 128 and 33 to 64, while srcRect
             // keeps the 100 x 33 that were asked for.
             return p.allocBGR2DPOTTexSized({100, 33});
         },
         KXBufferType_Tex,
         GL_TEXTURE_2D,
         GL_RGBA8,
         {128, 64},
         {0, 0, 100, 33},
         0},
        {"depth renderbuffer",
         [](KXBufferPool& p) {
             return p.allocDepthSized({16, 16});
         },
         KXBufferType_RB,
         GL_RENDERBUFFER,
         GL_DEPTH_COMPONENT24,
         {16, 16},
         {0, 0, 16, 16},
         0},
        {"MSAA colour",
         [](KXBufferPool& p) {
             return p.allocMSAAColorSized({16, 8}, 4);
         },
         KXBufferType_RB,
         GL_RENDERBUFFER,
         GL_RGBA8,
         {16, 8},
         {0, 0, 16, 8},
         4},
        {"MSAA depth, default samples",
         [](KXBufferPool& p) {
             // A request for 0 samples takes the default, and the descriptor records the resulting
             // 4 instead of the 0.
             return p.allocMSAADepthSized({16, 8}, 0);
         },
         KXBufferType_RB,
         GL_RENDERBUFFER,
         GL_DEPTH_COMPONENT24,
         {16, 8},
         {0, 0, 16, 8},
         4},
        {"framebuffer", [](KXBufferPool& p) { return p.allocFBO(); }, KXBufferType_FBO, GL_FRAMEBUFFER, 0, {}, {}, 0},
        {"surface-backed texture",
         [](KXBufferPool& p) {
             return p.allocBufferForTexBackedIOSurfaceSized({24, 12});
         },
         KXBufferType_Tex,
         GL_TEXTURE_RECTANGLE,
         GL_RGBA8,
         {24, 12},
         {0, 0, 24, 12},
         0},
        {"CPU buffer",
         [](KXBufferPool& p) {
             return p.allocRGBACPUBufferSized({5, 3});
         },
         KXBufferType_None,
         0,
         GL_RGBA8,
         {5, 3},
         {0, 0, 5, 3},
         0},
        {"pixel-unpack buffer",
         [](KXBufferPool& p) {
             // This kind is made through the general descriptor call. With internal GPU backing no
             // source memory is needed, so the null pointer is accepted here.
             KXBufferDescriptor d;
             d.type = KXBufferType_PBO;
             d.target = GL_PIXEL_UNPACK_BUFFER;
             d.internalFormat = GL_RGBA8;
             d.pixelFormat = GL_BGRA;
             d.pixelType = GL_UNSIGNED_INT_8_8_8_8_REV;
             d.gpuBackingType = KXBufferGPUBack_Internal;
             return p.allocBufferForDescriptor(&d, {8, 4}, nullptr, {});
         },
         KXBufferType_PBO,
         GL_PIXEL_UNPACK_BUFFER,
         GL_RGBA8,
         {8, 4},
         {0, 0, 8, 4},
         0},
    };
    for (const AllocCase& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<KXBuffer> b = c.alloc(*pool);
        ASSERT_TRUE(b);
        const KXBufferDescriptor* d = b->descriptorPtr();
        EXPECT_EQ(d->type, c.type);
        EXPECT_EQ(d->target, c.target);
        EXPECT_EQ(b->target(), c.target);
        EXPECT_EQ(d->internalFormat, c.internalFormat);
        EXPECT_EQ(b->size(), c.size);
        EXPECT_EQ(b->srcRect(), c.srcRect);
        EXPECT_EQ(d->msAmount, c.samples);
        // The descriptor may claim storage that was never made, so each kind is also looked up in
        // the driver, or in memory for the CPU buffer.
        switch (c.type) {
            case KXBufferType_Tex:
                EXPECT_EQ(d->gpuBackingType, KXBufferGPUBack_Internal);
                EXPECT_EQ(textureWidth(c.target, b->name()), GLint(c.size.width));
                break;
            case KXBufferType_RB:
                EXPECT_TRUE(glIsRenderbuffer(b->name()));
                EXPECT_EQ(renderbufferParameter(b->name(), GL_RENDERBUFFER_WIDTH), GLint(c.size.width));
                if (c.samples) {
                    // The driver may pick another sample count than the one asked for, so its
                    // answer must merely show multisampling; the requested count was compared
                    // exactly through msAmount above.
                    EXPECT_GE(renderbufferParameter(b->name(), GL_RENDERBUFFER_SAMPLES), 1);
                }
                break;
            case KXBufferType_FBO: EXPECT_TRUE(fboExistsInPoolContext(*pool, b->name())); break;
            case KXBufferType_PBO:
            case KXBufferType_VBO: EXPECT_TRUE(glIsBuffer(b->name())); break;
            case KXBufferType_None:
                EXPECT_EQ(b->name(), 0u);
                ASSERT_TRUE(b->pixels());
                // The last byte of 5 x 3 pixels at 4 bytes each is number 59. Reading it as 0
                // shows that the memory reaches that far and was cleared.
                EXPECT_EQ(static_cast<uint8_t*>(b->pixels())[5 * 3 * 4 - 1], 0);
                break;
        }
    }
}

// Buffer, surface and registry must agree: the ID in the descriptor leads back to the same surface
// object, and the surface's texture is the very one the buffer names.
TEST_F(PoolTest, SurfaceBackedBufferIsFoundByItsSurfaceID) {
    Ref<KXBuffer> b = pool->allocBufferForTexBackedIOSurfaceSized({24, 12});
    ASSERT_TRUE(b);
    Ref<gl::Surface> surface = b->localSurfaceRef();
    ASSERT_TRUE(surface);
    EXPECT_EQ(b->descriptorPtr()->localSurfaceID, surface->surfaceID());
    EXPECT_EQ(gl::SurfaceRegistry::shared()->lookup(surface->surfaceID()), surface);
    EXPECT_EQ(surface->textureName(), b->name());
}

TEST_F(PoolTest, BadSizesAndDescriptorsGiveNoBuffer) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with everything, so a test for "not positive" written as <= 0 would let
    // it through, and 1e9 is a positive number that needs an upper bound. The other sizes fail on
    // a zero or negative side.
    const gfx::Size sizes[] = {{0, 10}, {10, 0}, {-4, 4}, {nan, 4}, {1e9, 4}};
    for (gfx::Size s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        EXPECT_FALSE(pool->allocBGRTexSized(s));
        EXPECT_FALSE(pool->allocBGR2DPOTTexSized(s));
        EXPECT_FALSE(pool->allocDepthSized(s));
        EXPECT_FALSE(pool->allocMSAAColorSized(s, 2));
        EXPECT_FALSE(pool->allocRGBACPUBufferSized(s));
        EXPECT_FALSE(pool->allocBufferForTexBackedIOSurfaceSized(s));
    }
    EXPECT_FALSE(pool->allocBufferForDescriptor(nullptr, {4, 4}, nullptr, {}));
    KXBufferDescriptor wrapped;
    wrapped.type = KXBufferType_Tex;
    wrapped.target = GL_TEXTURE_2D;
    wrapped.gpuBackingType = KXBufferGPUBack_External;  // but no texture name
    EXPECT_FALSE(pool->allocBufferForDescriptor(&wrapped, {4, 4}, nullptr, {}));
    // The type, format and backing match those of a usable texture, which leaves the 3-D target as
    // the reason for the refusal.
    KXBufferDescriptor badTarget;
    badTarget.type = KXBufferType_Tex;
    badTarget.target = GL_TEXTURE_3D;
    badTarget.internalFormat = GL_RGBA8;
    badTarget.gpuBackingType = KXBufferGPUBack_Internal;
    EXPECT_FALSE(pool->allocBufferForDescriptor(&badTarget, {4, 4}, nullptr, {}));
    EXPECT_FALSE(pool->allocVBOWithBytes(nullptr, 0, GL_STATIC_DRAW));
}

TEST_F(PoolTest, ReleasedBuffersAreReusedByMatchingRequestsOnly) {
    // first is allocated, marked and released, then second is allocated from the same pool; reused
    // says whether it must get the storage of the first.
    struct Case {
        const char* label;
        std::function<Ref<KXBuffer>(KXBufferPool&)> first, second;
        bool reused;
    };
    const Case cases[] = {
        {"same texture request",
         [](KXBufferPool& p) {
             return p.allocBGRTexSized({32, 16});
         },
         [](KXBufferPool& p) {
             return p.allocBGRTexSized({32, 16});
         },
         true},
        {"other size",
         [](KXBufferPool& p) {
             return p.allocBGRTexSized({32, 16});
         },
         [](KXBufferPool& p) {
             // Both sizes cover 512 pixels, so a pool that matched by the amount of memory instead
             // of by width and height would fail here.
             return p.allocBGRTexSized({16, 32});
         },
         false},
        {"other target",
         [](KXBufferPool& p) {
             return p.allocBGRTexSized({32, 16});
         },
         [](KXBufferPool& p) {
             return p.allocBGR2DTexSized({32, 16});
         },
         false},
        {"other sample count",
         [](KXBufferPool& p) {
             return p.allocMSAAColorSized({8, 8}, 2);
         },
         [](KXBufferPool& p) {
             return p.allocMSAAColorSized({8, 8}, 4);
         },
         false},
        {"framebuffer", [](KXBufferPool& p) { return p.allocFBO(); }, [](KXBufferPool& p) { return p.allocFBO(); },
         true},
        {"surface",
         [](KXBufferPool& p) {
             return p.allocBufferForTexBackedIOSurfaceSized({8, 8});
         },
         [](KXBufferPool& p) {
             return p.allocBufferForTexBackedIOSurfaceSized({8, 8});
         },
         true},
        {"plain texture is no surface",
         [](KXBufferPool& p) {
             return p.allocBGRTexSized({8, 8});
         },
         [](KXBufferPool& p) {
             // A texture of the same size and target isn't enough for this request: the caller
             // needs a surface behind it.
             return p.allocBufferForTexBackedIOSurfaceSized({8, 8});
         },
         false},
        {"prefers deletion",
         [](KXBufferPool& p) {
             auto b = p.allocBGRTexSized({8, 8});
             // The mark has the storage freed on release instead of kept, so an otherwise equal
             // request finds nothing to reuse.
             b->setPreferDeletion(true);
             return b;
         },
         [](KXBufferPool& p) {
             return p.allocBGRTexSized({8, 8});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<KXBuffer> first = c.first(*pool);
        ASSERT_TRUE(first);
        first->setBackingID(4242);  // marks the storage, which a reused buffer shares
        first.reset();
        Ref<KXBuffer> second = c.second(*pool);
        ASSERT_TRUE(second);
        // Compared in both directions: a matching request must find the mark, and a different one
        // must get storage without it.
        EXPECT_EQ(second->backingID() == 4242, c.reused);
        // Released before housekeeping, because a buffer still in use isn't idle and would stay
        // behind to be matched by a later case.
        second.reset();
        pool->setClock([] { return 1e6; });  // everything idle: start the next case empty
        pool->housekeeping();
        pool->setClock(nullptr);
        EXPECT_EQ(pool->freeBufferCount(), 0u);
    }
}

// Copies share one storage but carry their own view fields, such as srcRect. The storage counts as
// free once the last of them is gone, so releasing the original while its copy lives leaves the
// count at 0.
TEST_F(PoolTest, StorageReturnsOnlyWhenItsLastCopyGoes) {
    Ref<KXBuffer> original = pool->allocBGRTexSized({8, 8});
    original->setSrcRect({1, 2, 3, 4});
    original->setFlipped(true);
    Ref<KXBuffer> copy = original->copy();
    EXPECT_EQ(copy->name(), original->name());
    EXPECT_EQ(copy->srcRect(), original->srcRect());
    EXPECT_TRUE(copy->flipped());
    copy->setSrcRect({0, 0, 8, 8});
    EXPECT_EQ(original->srcRect(), gfx::Rect(1, 2, 3, 4));  // the view's own field
    original.reset();
    EXPECT_EQ(pool->freeBufferCount(), 0u);
    copy.reset();
    EXPECT_EQ(pool->freeBufferCount(), 1u);
}

TEST_F(PoolTest, HousekeepingFreesIdleBuffersAfterTheirAge) {
    double now = 100;
    // The clock reads the local variable by reference, so assigning to now moves the pool's time
    // without any waiting.
    pool->setClock([&now] { return now; });
    pool->setMaxIdleTime(2.0);
    Ref<KXBuffer> older = pool->allocBGRTexSized({8, 8});
    Ref<KXBuffer> newer = pool->allocBGR2DTexSized({8, 8});
    // The names are taken while the buffers are held, since the references are empty by the time
    // the driver is asked about them.
    const GLuint olderName = older->name(), newerName = newer->name();
    older.reset();  // idle from 100
    now = 101.5;
    newer.reset();  // idle from 101.5
    EXPECT_EQ(pool->freeBufferCount(), 2u);

    // The older buffer has been idle for exactly 2.0 s here. The limit must be passed, not just
    // reached, for it to be freed.
    now = 102;  // neither idle longer than 2 s
    pool->housekeeping();
    EXPECT_EQ(pool->freeBufferCount(), 2u);
    EXPECT_TRUE(glIsTexture(olderName));

    // Idle times are now 2.5 s and 1.0 s, so one buffer goes and the other stays.
    now = 102.5;  // the older one is past its age
    pool->housekeeping();
    EXPECT_EQ(pool->freeBufferCount(), 1u);
    EXPECT_FALSE(glIsTexture(olderName));
    EXPECT_TRUE(glIsTexture(newerName));

    // The newer buffer has now been idle for 2.5 s as well, counted from its own release at 101.5.
    now = 104;
    pool->housekeeping();
    EXPECT_EQ(pool->freeBufferCount(), 0u);
    EXPECT_FALSE(glIsTexture(newerName));
}

TEST_F(PoolTest, BufferReleasedOnForeignThreadIsDeletedOnItsContextsThread) {
    gltest::Worker worker;
    Ref<KXBuffer> tex = pool->allocBGRTexSized({8, 8});
    Ref<KXBuffer> rb = pool->allocDepthSized({8, 8});
    Ref<KXBuffer> fbo = pool->allocFBO();
    const GLuint texName = tex->name(), rbName = rb->name(), fboName = fbo->name();
    // Without this mark the released storages would go back to the pool for reuse, and no deletion
    // would take place to observe.
    for (auto* b : {&tex, &rb, &fbo}) (*b)->setPreferDeletion(true);
    const size_t trashBefore = pool->context()->trashCount();
    worker.run([&] {
        // The precondition of this part: with a context current on the worker, the objects could
        // be deleted there and then instead of being queued.
        EXPECT_FALSE(gl::Context::current());
        tex.reset();
        rb.reset();
        fbo.reset();
    });
    // Not deleted on the worker, which has no context: queued for the pool's context.
    EXPECT_EQ(pool->context()->trashCount(), trashBefore + 3);
    // The framebuffer is left out here because asking about it would bind the pool's context, and
    // that bind would empty the trash before housekeeping is tried.
    EXPECT_TRUE(glIsTexture(texName));
    EXPECT_TRUE(glIsRenderbuffer(rbName));

    pool->housekeeping();  // binds the pool's context here, which empties its trash
    EXPECT_EQ(pool->context()->trashCount(), 0u);
    EXPECT_FALSE(glIsTexture(texName));
    EXPECT_FALSE(glIsRenderbuffer(rbName));
    EXPECT_FALSE(fboExistsInPoolContext(*pool, fboName));

    // Released where the pool's context is current, a buffer goes at once.
    Ref<KXBuffer> bound = pool->allocBGRTexSized({4, 4});
    bound->setPreferDeletion(true);
    const GLuint boundName = bound->name();
    worker.run([&] {
        gl::ContextLock lock(pool->context());
        // A failed ASSERT leaves just this lambda, which is enough to keep the release from
        // running without the context.
        ASSERT_TRUE(lock);
        bound.reset();
        // Asked while the lock is still held, so the deletion can't have waited for a later bind.
        EXPECT_FALSE(glIsTexture(boundName));
    });
    EXPECT_EQ(pool->context()->trashCount(), 0u);
}

TEST_F(PoolTest, BuffersOutlivingTheirPoolAreStillFreed) {
    Ref<KXBuffer> tex = pool->allocBGRTexSized({8, 8});
    const GLuint name = tex->name();
    pool.reset();
    // The buffer doesn't keep its pool alive: once the fixture's reference is dropped, its link to
    // the pool reads as empty.
    EXPECT_FALSE(tex->pool());
    tex.reset();
    // The pool's context went with the pool: the texture waits in the share group's trash,
    // emptied by the next context bound.
    gl::Context::clearCurrent();
    // The context was cleared first so that this is a real change of context and not a repeat of
    // the current one; binding is what empties the trash.
    ASSERT_TRUE(ctx->makeCurrent());
    EXPECT_FALSE(glIsTexture(name));
}

// With nothing idle to free, housekeeping still binds its context for the share group's trash:
// objects whose own context is gone wait there for the next bind.
TEST_F(PoolTest, HousekeepingWithNothingIdleEmptiesTheShareGroupsTrash) {
    // A second pool made from the same context, so its objects belong to the same share group as
    // those of the fixture's pool.
    Ref<KXBufferPool> gone = KXBufferPool::initWithSharedContext(ctx, {1, 1});
    ASSERT_TRUE(gone);
    Ref<KXBuffer> tex = gone->allocBGRTexSized({8, 8});
    const GLuint name = tex->name();
    // The pool has to go before its texture. In the other order the texture would be released
    // while its own pool and context still existed, and the share group's trash would not be
    // involved.
    gone.reset();
    tex.reset();
    ASSERT_TRUE(glIsTexture(name));
    // Together with the next check this rules out other reasons to bind: no free storage is
    // waiting for its age, and the pool's own context has no trash.
    ASSERT_EQ(pool->freeBufferCount(), 0u);
    ASSERT_EQ(pool->context()->trashCount(), 0u);
    pool->housekeeping();
    EXPECT_FALSE(glIsTexture(name));
}

// The canvas runs housekeeping every frame: idle frames never bind the pool's context (a driver
// switch each); a frame with storages past their age or with trash binds it once.
TEST_F(PoolTest, HousekeepingBindsItsContextOnlyInFramesWithWork) {
    double now = 100;
    pool->setClock([&now] { return now; });
    pool->setMaxIdleTime(2.0);
    pool->allocBGRTexSized({8, 8}).reset();  // free, within its age
    const Ref<gl::Context>& context = pool->context();
    // The check means something just because another context is current: work in the pool's
    // context then requires a bind that can be counted.
    ASSERT_NE(context, gl::Context::current());
    pool->housekeeping();  // whatever the set-up left behind
    ASSERT_FALSE(context->hasTrash());
    ASSERT_EQ(pool->freeBufferCount(), 1u);
    // Bind counts are compared as differences from here, since making the buffer and the first
    // housekeeping may have bound the context already.
    const uint64_t idle = context->bindCount();
    for (int frame = 0; frame < 60; ++frame) pool->housekeeping();
    EXPECT_EQ(context->bindCount() - idle, 0u) << "binds in 60 idle frames";

    now = 103;  // past its age
    pool->housekeeping();
    // Still measured from before the 60 idle frames, so this one bind is the total for 61 calls.
    EXPECT_EQ(context->bindCount() - idle, 1u);
    EXPECT_EQ(pool->freeBufferCount(), 0u);

    gltest::Worker worker;
    Ref<KXBuffer> tex = pool->allocBGRTexSized({8, 8});
    tex->setPreferDeletion(true);
    worker.run([&] { tex.reset(); });  // queued in the context's trash
    ASSERT_TRUE(context->hasTrash());
    const uint64_t trash = context->bindCount();
    pool->housekeeping();
    pool->housekeeping();
    // Two calls but one bind: the first empties the trash and the second finds no work. The count
    // was read after the allocation and release, so their binds don't enter.
    EXPECT_EQ(context->bindCount() - trash, 1u);
    EXPECT_FALSE(context->hasTrash());
}

TEST_F(PoolTest, CPUMemoryIsOwnedOrBorrowedAsTheDescriptorSays) {
    // The release callback captures nothing, so it reaches its counter through a static. Setting
    // it to 0 again keeps the test correct when it is repeated in one process.
    static int released = 0;
    released = 0;
    KXBufferDescriptor d;
    d.type = KXBufferType_None;
    d.pixelFormat = GL_RGBA;
    d.pixelType = GL_UNSIGNED_BYTE;
    d.cpuBackingType = KXBufferCPUBack_External;
    // 4 x 4 pixels of 4 bytes need these 64 bytes. The pool works on the caller's memory itself,
    // as the equal pointers below show, so the vector has to outlive the buffer.
    std::vector<uint8_t> callerMemory(16 * 4, 7);
    Ref<KXBuffer> borrowed = pool->allocBufferForDescriptor(&d, {4, 4}, callerMemory.data(), {});
    ASSERT_TRUE(borrowed);
    EXPECT_EQ(borrowed->pixels(), callerMemory.data());
    borrowed->setBackingReleaseCallback([](void* context) { released += *static_cast<int*>(context); });
    int weight = 5;
    // The context is a pointer to a local, which must still exist when the buffer is released.
    // Adding 5 also counts the calls: a second one would make it 10.
    borrowed->setBackingReleaseCallbackContext(&weight);
    borrowed.reset();
    EXPECT_EQ(released, 5);  // freed at once: external memory is never pooled
    EXPECT_EQ(pool->freeBufferCount(), 0u);

    d.cpuBackingType = KXBufferCPUBack_External;
    EXPECT_FALSE(pool->allocBufferForDescriptor(&d, {4, 4}, nullptr, {}));  // borrowed memory must be given
}

TEST_F(PoolTest, BitmapsBecomeTexturesOfTheirPixels) {
    // Two rows from the top: red, green / blue, white (RGBA bytes).
    const uint8_t pixels[] = {255, 0, 0,   255, 0,   255, 0,   255, 0, 0, 0, 0,  // row 0 with 4 bytes of padding
                              0,   0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
    struct Owner : Object {};
    Ref<Object> owner = makeObject<Owner>();
    // A row takes 12 bytes, 8 for its two pixels and 4 of padding. A reader that stepped by 8
    // would take row 1 from the padding and show transparent black.
    KXBitmapData bitmap{2, 2, 12, GL_RGBA, true, pixels, owner};
    for (bool texRange : {false, true}) {
        SCOPED_TRACE(texRange ? "texture range" : "copied bitmap");
        Ref<KXBuffer> b = texRange ? pool->allocTexRangeForNSBitmapRep(bitmap) : pool->allocBufferForBitmapRep(bitmap);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->flipped());  // the first row went to row 0
        EXPECT_EQ(b->target(), GLenum(GL_TEXTURE_RECTANGLE));
        EXPECT_EQ(bptest::readBuffer(b), (std::vector<uint32_t>{rgba(255, 0, 0, 255), rgba(0, 255, 0, 255),
                                                                rgba(0, 0, 255, 255), rgba(255, 255, 255, 255)}));
        // The two ways differ in what they keep. A texture-range buffer holds on to the bitmap's
        // owner and is marked for deletion on release; a copied one does neither.
        EXPECT_EQ(b->bitmapRep() == owner, texRange);
        EXPECT_EQ(b->preferDeletion(), texRange);
    }
    KXBitmapData broken = bitmap;
    broken.pixels = nullptr;
    EXPECT_FALSE(pool->allocBufferForBitmapRep(broken));
    broken = bitmap;
    // Two pixels of 4 bytes need 8, so 4 can't hold a row.
    broken.bytesPerRow = 4;  // fewer bytes than a row of pixels
    EXPECT_FALSE(pool->allocTexRangeForNSBitmapRep(broken));
}

TEST_F(PoolTest, VertexBuffersHoldTheirBytes) {
    const float vertices[] = {0, 0, 1, 0, 1, 1};
    // The size is given in bytes, 24 for the six floats, not as a number of values.
    Ref<KXBuffer> vbo = pool->allocVBOWithBytes(vertices, sizeof vertices, GL_STATIC_DRAW);
    ASSERT_TRUE(vbo);
    EXPECT_EQ(vbo->descriptorPtr()->type, KXBufferType_VBO);
    // Starts as zeros, which differ from the vertices, so a read that brought nothing back would
    // fail the comparison.
    float back[6] = {};
    glBindBuffer(GL_ARRAY_BUFFER, vbo->name());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof back, back);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(std::memcmp(back, vertices, sizeof back), 0);
}

TEST_F(PoolTest, GlobalPoolSlotHoldsOnePool) {
    // The slot belongs to the whole process, so this relies on other tests leaving it empty, as
    // the last lines here do.
    EXPECT_FALSE(KXBufferPool::globalKXBufferPool());
    KXBufferPool::setGlobalKXBufferPool(pool);
    EXPECT_EQ(KXBufferPool::globalKXBufferPool(), pool);
    KXBufferPool::setGlobalKXBufferPool(nullptr);
    EXPECT_FALSE(KXBufferPool::globalKXBufferPool());
}

// Read with the driver's strings, not through a context of its own: the same as a context says.
TEST_F(PoolTest, MSAASamplesAreTheDriversLimit) {
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    // Guards the comparison below: if the query gave nothing, two zeros would otherwise pass as
    // agreement.
    ASSERT_GT(samples, 0);
    EXPECT_EQ(KXBufferPool::msaaMaxSamples(), samples);
}

TEST_F(PoolTest, DeletedPoolAllocatesNothing) {
    Ref<KXBuffer> kept = pool->allocBGRTexSized({4, 4});
    // Called directly while the fixture still holds the pool, so the object exists but is in its
    // deleted state. Allocators must then answer null, for textures and framebuffers alike.
    pool->prepareToBeDeleted();
    EXPECT_FALSE(pool->allocBGRTexSized({4, 4}));
    EXPECT_FALSE(pool->allocFBO());
    kept.reset();  // not taken back by a deleted pool
    EXPECT_EQ(pool->freeBufferCount(), 0u);
}
