/*
 * Checks when and where GL objects are deleted once their last reference goes. Released on the
 * owner context's thread they go at once; released on another thread they wait in the owner's
 * trash until it is emptied. If the owner is gone or dies with a full trash, the sharing context
 * bound next must no longer see them. The tests keep the bare GL name and ask glIsTexture and its
 * like about it, which needs a current context, so the order of binding and releasing matters
 * throughout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/gl/ContextLock.h"
#include "platform/gl/Framebuffer.h"
#include "platform/gl/ShaderProgram.h"
#include "platform/gl/Texture.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

using gltest::makeContext;
using gltest::Worker;

// The name is stored beside the reference because it is queried after the object is gone; 0 means
// that creation failed.
struct Made {
    Ref<Object> object;
    GLuint name = 0;
};

// One row per kind of object. `make` and `isAlive` call GL, so both must run where a context is
// current.
struct KindCase {
    const char* kind;
    std::function<Made()> make;
    GLboolean (*isAlive)(GLuint);
    size_t glObjects;  // names the object gives back
};

const KindCase kKinds[] = {
    {"texture",
     [] {
         auto t = gl::Texture::create(GL_TEXTURE_RECTANGLE, 8, 8);
         return Made{t, t ? t->name() : 0};
     },
     glIsTexture, 1},
    {"framebuffer",
     [] {
         auto f = gl::Framebuffer::create(8, 8, GL_TEXTURE_2D, GL_RGBA8, true);
         return Made{f, f ? f->name() : 0};
     },
     glIsFramebuffer, 3},  // FBO, depth renderbuffer, colour texture
    {"program",
     [] {
         auto p = gl::ShaderProgram::create("#version 450\nvoid main() { gl_Position = vec4(0); }\n",
                                            "#version 450\nout vec4 c;\nvoid main() { c = vec4(1); }\n");
         return Made{p, p ? p->program() : 0};
     },
     glIsProgram, 1},
};

// Released on a thread that has a context of its own bound: the object waits in the owner's
// trash and goes when the owner empties it on its thread.
TEST(GLTrash, ForeignReleaseIsDeletedOnTheOwnersThread) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.kind);
        // New contexts for each kind, so every round starts with an empty trash.
        Worker owner, foreign;
        auto ownerCtx = makeContext();
        auto foreignCtx = makeContext();
        ASSERT_TRUE(ownerCtx && foreignCtx);
        ASSERT_TRUE(owner.run([&] { return ownerCtx->makeCurrent(); }));
        ASSERT_TRUE(foreign.run([&] { return foreignCtx->makeCurrent(); }));

        Made made = owner.run(k.make);
        ASSERT_NE(made.name, 0u);
        std::thread::id ranOn;
        // The callback waits in the same trash, which is the + 1 in the count below: 2 entries for
        // a texture, 4 for a framebuffer.
        ownerCtx->performWhenCurrent([&] { ranOn = std::this_thread::get_id(); });
        foreign.run([&] { made.object.reset(); });

        EXPECT_EQ(ownerCtx->trashCount(), k.glObjects + 1);
        EXPECT_TRUE(owner.run([&] { return k.isAlive(made.name); })) << "deleted before the owner ran";
        owner.run([&] { ownerCtx->emptyTrash(); });
        EXPECT_FALSE(owner.run([&] { return k.isAlive(made.name); }));
        // A default thread id matches no running thread, so this also proves that the callback
        // ran.
        EXPECT_EQ(ranOn, owner.id());
        EXPECT_EQ(ownerCtx->trashCount(), 0u);

        owner.run([] { gl::Context::clearCurrent(); });
        foreign.run([] { gl::Context::clearCurrent(); });
    }
}

TEST(GLTrash, ReleaseOnTheOwnersThreadDeletesAtOnce) {
    auto ctx = makeContext();
    ASSERT_TRUE(ctx && ctx->makeCurrent());
    auto tex = gl::Texture::create(GL_TEXTURE_2D, 4, 4);
    ASSERT_TRUE(tex);
    const GLuint name = tex->name();
    tex.reset();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(ctx->trashCount(), 0u);
    gl::Context::clearCurrent();
}

// A texture that outlives its owner context is deleted by whichever context is bound next.
TEST(GLTrash, OrphanedTextureGoesWithTheNextBind) {
    auto survivor = makeContext();
    Ref<gl::Texture> tex;
    {
        auto owner = makeContext();
        ASSERT_TRUE(survivor && owner);
        gl::ContextLock lock(owner);
        tex = gl::Texture::create(GL_TEXTURE_2D, 4, 4);
        ASSERT_TRUE(tex);
        // Finishes the creation before another context uses the texture.
        glFinish();
    }
    const GLuint name = tex->name();
    {
        // The owner is gone, but the texture lives on in the objects the two contexts share.
        gl::ContextLock lock(survivor);
        EXPECT_TRUE(glIsTexture(name));
    }
    // A new thread has no context bound, so nothing can be deleted there; binding the survivor
    // below has to do it.
    std::thread([&] { tex.reset(); }).join();
    gl::ContextLock lock(survivor);
    EXPECT_FALSE(glIsTexture(name));
}

// A context that dies with a full trash still deletes the shared objects in it: itself when it
// can be bound, else through the group trash.
TEST(GLTrash, ContextTeardownEmptiesItsTrash) {
    for (bool boundElsewhere : {false, true}) {
        SCOPED_TRACE(boundElsewhere ? "bound on another thread" : "free");
        auto survivor = makeContext();
        auto owner = makeContext();
        ASSERT_TRUE(survivor && owner);
        GLuint name = 0;
        {
            gl::ContextLock lock(owner);
            auto tex = gl::Texture::create(GL_TEXTURE_2D, 4, 4);
            ASSERT_TRUE(tex);
            name = tex->name();
            glFinish();
            // The lambda holds the only reference, so the release happens on the new thread while
            // the owner is still bound on this one.
            std::thread([t = std::move(tex)]() mutable { t.reset(); }).join();
        }
        EXPECT_EQ(owner->trashCount(), 1u);
        Worker worker;
        if (boundElsewhere) {
            // A context can be current on one thread at a time, so this keeps the test's thread
            // from binding the owner during its teardown.
            ASSERT_TRUE(worker.run([&] { return owner->makeCurrent(); }));
        }
        owner.reset();
        // Unbound only after the reference is dropped; earlier, this case would be the same as the
        // free one.
        worker.run([] { gl::Context::clearCurrent(); });
        gl::ContextLock lock(survivor);
        EXPECT_FALSE(glIsTexture(name));
    }
}

}  // namespace
