#pragma once
// Composites an ordered array of inputs (index 0 on top) into one new frame. The first input
// chooses the path for the whole frame: GL blend pairs (each input a textured quad mapped by
// one projective matrix from its source rectangle onto its rectangle or corner-pin quad), or
// the image-filter path. Each frame takes one snapshot of every input, under the input array's
// read lock, and draws from those. The scenes are made at the first frame, on the pass's
// context; a top-level compositor fades its frame to black by the pass's master opacity.
// A compositor told to reuse unchanged frames hands out the last picture again (the same
// texture and content time) when a frame would be drawn from the same inputs and settings as
// the last one.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "app/render/compositing/CompositeeProtocol.h"
#include "app/render/services/RenderPass.h"
#include "kits/glkit/GLKitCIGLScene.h"
#include "kits/glkit/KXFrame.h"
#include "platform/basics/MutLockArray.h"
#include "platform/bufferpool/GLScene.h"
#include "platform/foundation/Hook.h"

class Compositor : public Object {
    friend struct ::ObjectFactory;

public:
    // An input array seen through its lock: the members in order while the lock is held.
    struct InputArray {
        WeakRef<LockedCollection> collection;
        std::function<std::vector<Ref<CompositeeProtocol>>()> members;  // caller holds the read lock
    };
    template <class T>
    static InputArray inputsOf(const Ref<MutLockArray<T>>& array) {
        if (!array) return {};
        WeakRef<MutLockArray<T>> weak = array;
        return {array, [weak] {
                    std::vector<Ref<CompositeeProtocol>> out;
                    if (auto a = weak.lock()) {
                        out.reserve(a->array().size());
                        for (const auto& m : a->array()) out.push_back(m);
                    }
                    return out;
                }};
    }

    static Ref<Compositor> make();

    // One input of a frame drawn with a sprite manager, top first.
    struct QuadUIInput {
        Ref<CompositeeProtocol> input;
        bool visible = false;
    };
    // Draws a sprite manager's handles over a composited frame, in its GL context and pixels.
    static Hook<void(const Ref<Object>& spriteManager, gfx::Size frameSize, const std::vector<QuadUIInput>& inputs)>
        quadUIDrawer;

    // A new frame (owned by the caller), or nullptr: deleted, no context, scene or array
    // (logged), an empty array, no buffer pool in the pass, or a failed render.
    Ref<KXFrame> allocAndRenderFrameForCompositeeProtocolArray(const RenderPass& pass, const InputArray& inputs,
                                                               gfx::Size frameSize,
                                                               const Ref<Object>& layerGroupSpriteManager);
    template <class T>
    Ref<KXFrame> allocAndRenderFrameForCompositeeProtocolArray(const RenderPass& pass,
                                                               const Ref<MutLockArray<T>>& array, gfx::Size frameSize,
                                                               const Ref<Object>& layerGroupSpriteManager) {
        return allocAndRenderFrameForCompositeeProtocolArray(pass, array ? inputsOf(array) : InputArray{}, frameSize,
                                                             layerGroupSpriteManager);
    }

    virtual void glSceneRenderCallback(GLScene& scene);

    // nullptr until the first frame.
    Ref<GLScene> glScene();
    Ref<GLKitCIGLScene> ciScene();
    // Runs on the render thread after the frame's snapshots are taken and before any input is
    // drawn (a seam for tests).
    void setSnapshotsTakenHook(std::function<void()> hook);
    // Off until set. Frames drawn with handles, image-filter frames with a filter or scene
    // input, and frames with an input whose buffer carries no content time are always drawn.
    bool reusesUnchangedFrames() const { return reusesUnchangedFrames_.load(); }
    void setReusesUnchangedFrames(bool flag) { reusesUnchangedFrames_.store(flag); }
    // Frames drawn so far; a reused picture is not counted.
    uint64_t framesDrawn() const { return framesDrawn_.load(); }
    uint32_t texTarget() const { return texTarget_.load(); }
    void setTexTarget(uint32_t target);
    bool topLevelCompositor() const { return topLevelCompositor_.load(); }
    void setTopLevelCompositor(bool flag) { topLevelCompositor_.store(flag); }
    // The notices told once (a composition-scene input's fallback) are told again from now on.
    void forgetToldNotices() { toldSceneInputsFallBack_.store(false); }
    double masterOpacityLevel() const { return masterOpacityLevel_.load(); }
    gfx::Size frameSize() const;

    // Multisampling: the "GLAA" switch, the "QCAA" switch of composition inputs (both read when
    // the class first runs) and the live sample count ("MSAAAmount") they share.
    static bool msaaSwitch();
    static void setMSAASwitch(bool on);
    static bool compositionMSAASwitch();
    static void setCompositionMSAASwitch(bool on);
    static int32_t msaaSampleCount();
    static void setMSAASampleCount(int32_t samples);

    void prepareToBeDeleted() override;

protected:
    Compositor() = default;
    // Makes the scenes on the pass's context (the caller holds renderLock_).
    bool setUp(const RenderPass& pass);
    virtual Ref<KXFrame> allocRenderAFrameWithGL();
    // The image-filter path (CompositorImageFilterPath.cpp): image-filter compositions, GLSL
    // composition recipes, walked from the bottom input up, changing form (image graph or
    // recipe) only where the next input needs the other one. A composition scene, which
    // nothing renders here, takes the default blend (said once per compositor).
    virtual Ref<KXFrame> allocRenderAFrameWithCIQCFF();
    // Draws the quad handles of the frame's sprite manager over the inputs.
    virtual void _drawQuadUIInScene(GLScene& scene);

private:
    // What a frame was drawn from: every input (its buffer by identity and content
    // time, without holding it), the size and the settings that reach the picture.
    struct DrawnFrom {
        struct Input {
            CompositeeSnapshot snapshot;  // without its buffer
            uint32_t name = 0, target = 0;
            int64_t contentTime = 0;
            gfx::Size size;
            gfx::Rect srcRect;
            bool flipped = false;
        };
        std::vector<Input> inputs;
        gfx::Size size;
        double master = 1;
        uint32_t texTarget = 0;
        bool msaa = false, depth = false;
        int32_t samples = 0;
        const KXBufferPool* pool = nullptr;
        bool operator==(const DrawnFrom& other) const;
    };
    // This frame's, or nullopt when it must be drawn whatever the last one was (renderLock_ held).
    std::optional<DrawnFrom> drawnFrom() const;

    std::recursive_mutex renderLock_;
    std::atomic<bool> deleted_{false};
    Ref<GLScene> glScene_;
    Ref<GLKitCIGLScene> ciScene_;
    mutable std::mutex frameLock_;
    gfx::Size frameSize_;
    std::vector<CompositeeSnapshot> inputs_;             // this frame's, index 0 on top
    std::vector<Ref<CompositeeProtocol>> inputObjects_;  // this frame's, only with a sprite manager
    Ref<KXBufferPool> pool_;                             // this frame's
    Ref<Object> layerGroupSpriteManager_;
    Ref<KXBuffer> fadedPicture_;  // drawn whole in place of the inputs (the image-filter path's finish)
    std::function<void()> snapshotsTakenHook_;
    std::optional<DrawnFrom> lastDrawnFrom_;  // the last frame's, under renderLock_
    Ref<KXFrame> lastFrame_;                  // its picture, kept to be handed out again
    std::atomic<bool> reusesUnchangedFrames_{false};
    std::atomic<uint64_t> framesDrawn_{0};
    std::atomic<bool> topLevelCompositor_{false};
    std::atomic<bool> toldSceneInputsFallBack_{false};  // composition-scene inputs' fallback, logged
    std::atomic<double> masterOpacityLevel_{0};
    std::atomic<uint32_t> texTarget_{GL_TEXTURE_RECTANGLE};
};

namespace compositing {
// The texture quad of a source rectangle in the buffer's texture coordinates (vertex order;
// rows reversed for a flipped buffer).
void textureQuad(const gfx::Rect& src, bool flipped, float* quad);
// Moves corners that nearly coincide with their neighbour apart by the half-texel margins.
void guardDegenerateCorners(float* quad, float hx, float hy);
}  // namespace compositing
