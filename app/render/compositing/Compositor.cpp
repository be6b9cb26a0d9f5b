/*
 * Draws an ordered list of inputs into one pooled frame. A render takes renderLock_, snapshots the
 * inputs under the collection's read lock, and then either copies the last frame or draws a new
 * one through the GL or the image-filter path, as the first input decides. The GL path allocates
 * the targets and hands them to the scene, whose render selector is glSceneRenderCallback(). The
 * working members (inputs_, inputObjects_, pool_, layerGroupSpriteManager_) are filled for one
 * render and cleared at its end. frameSize_ has its own lock, so it can be read during a render.
 */
#include "app/render/compositing/Compositor.h"

#include <algorithm>
#include <cmath>

#include "app/render/services/QuadHomography.h"
#include "kits/glkit/GLVirtualScreen.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/GLBinders.h"

namespace {
// Process-wide switches, read from the user defaults once, when msaa() is first called. The
// setters change these atomics and do not write the defaults back.
struct MSAASettings {
    std::atomic<bool> on{false}, compositions{false};
    std::atomic<int32_t> samples{0};
    MSAASettings() {
        auto& defaults = UserDefaults::standard();
        on.store(defaults.boolForKey("GLAA"));
        compositions.store(defaults.boolForKey("QCAA"));
        // Clamped as a 64-bit number before narrowing, so a huge stored value becomes 64 instead
        // of wrapping.
        samples.store(int32_t(std::clamp<int64_t>(defaults.integerForKey("MSAAAmount"), 0, 64)));
    }
};
MSAASettings& msaa() {
    static MSAASettings settings;
    return settings;
}
}  // namespace

namespace compositing {
// A flipped buffer swaps the two y values and keeps x. For a 640 x 480 source the first corner is
// 0,0 unflipped and 0,480 flipped, so the picture lands upright on the same destination.
void textureQuad(const gfx::Rect& src, bool flipped, float* q) {
    const float x0 = float(src.minX()), x1 = float(src.maxX()), y0 = float(src.minY()), y1 = float(src.maxY());
    if (!flipped) {
        const float v[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        std::copy(v, v + 8, q);
    } else {
        const float v[8] = {x0, y1, x1, y1, x1, y0, x0, y0};
        std::copy(v, v + 8, q);
    }
}

// Pulls apart neighbouring corners that nearly coincide, since a collapsed edge has no usable
// mapping. With hx = 0.5 and the first two corners both at 10,0, the first moves to x = 9.5. The
// steps run in order, and later ones see corners already moved.
void guardDegenerateCorners(float* q, float hx, float hy) {
    if (quads::pointDistance(q[0], q[1], q[2], q[3]) < hx) q[0] = q[2] - hx;
    if (quads::pointDistance(q[2], q[3], q[4], q[5]) < hy) q[3] = q[5] - hy;
    if (quads::pointDistance(q[4], q[5], q[6], q[7]) < hx) q[4] = q[6] + hx;
    if (quads::pointDistance(q[0], q[1], q[6], q[7]) < hy) q[7] = q[1] + hy;
}
}  // namespace compositing

bool Compositor::msaaSwitch() { return msaa().on.load(); }
void Compositor::setMSAASwitch(bool on) { msaa().on.store(on); }
bool Compositor::compositionMSAASwitch() { return msaa().compositions.load(); }
void Compositor::setCompositionMSAASwitch(bool on) { msaa().compositions.store(on); }
int32_t Compositor::msaaSampleCount() { return msaa().samples.load(); }
void Compositor::setMSAASampleCount(int32_t samples) { msaa().samples.store(std::clamp(samples, 0, 64)); }

Ref<Compositor> Compositor::make() { return makeObject<Compositor>(); }

// The caller holds renderLock_. A scene that was made is kept when the other one fails, so the
// next render retries just the missing one. The canvas size given here is a starting size: the GL
// path sets the frame's own size before it draws.
bool Compositor::setUp(const RenderPass& pass) {
    if (glScene_ && ciScene_) return true;
    if (!glScene_) glScene_ = GLScene::initWithSharedContext(pass.context, pass.canvasSize);
    if (glScene_) {
        glScene_->setCurrentVirtualScreen(GLVirtualScreen::currentVirtualScreenIndex());
        glScene_->setRenderTarget(selfRef<Object>());
        // The static_cast relies on the render target set just above being this compositor.
        glScene_->setRenderSelector(
            [](Object& target, GLScene& scene) { static_cast<Compositor&>(target).glSceneRenderCallback(scene); });
        glScene_->setClearColors(0, 0, 0, 1);
    }
    if (!ciScene_) ciScene_ = GLKitCIGLScene::initWithSharedContext(pass.context, pass.canvasSize);
    if (ciScene_) ciScene_->setClearColors(0, 0, 0, 0);
    return glScene_ && ciScene_;
}

Ref<GLScene> Compositor::glScene() {
    std::lock_guard render(renderLock_);
    return glScene_;
}

Ref<GLKitCIGLScene> Compositor::ciScene() {
    std::lock_guard render(renderLock_);
    return ciScene_;
}

// The hook runs in mid-render with renderLock_ held, after the snapshots are taken and the
// collection is unlocked.
void Compositor::setSnapshotsTakenHook(std::function<void()> hook) {
    std::lock_guard render(renderLock_);
    snapshotsTakenHook_ = std::move(hook);
}

// Other targets are ignored and the previous one stays, because the choice also selects which kind
// of texture the pool allocates.
void Compositor::setTexTarget(uint32_t target) {
    if (target == GL_TEXTURE_RECTANGLE || target == GL_TEXTURE_2D) texTarget_.store(target);
}

gfx::Size Compositor::frameSize() const {
    std::lock_guard lock(frameLock_);
    return frameSize_;
}

namespace {
// A frame of the same buffers whose picture is its own object: takers may edit theirs.
Ref<KXFrame> copyOfFrame(const KXFrame& frame) {
    // The picture object is copied, while the framebuffer and depth buffers are shared. The source
    // frame must have a picture; the caller checks that before it keeps a frame.
    Ref<KXFrame> copy = KXFrame::make();
    copy->setImg(frame.img()->copy());
    copy->setFbo(frame.fbo());
    copy->setDepth(frame.depth());
    return copy;
}
}  // namespace

Ref<KXFrame> Compositor::allocAndRenderFrameForCompositeeProtocolArray(const RenderPass& pass, const InputArray& inputs,
                                                                       gfx::Size size,
                                                                       const Ref<Object>& spriteManager) {
    static const char* kMethod =
        "-[Compositor allocAndRenderFrameForCompositeeProtocolArray:frameSize:layerGroupSpriteManager:]";
    // The collection is held weakly; this reference keeps it alive for the whole render.
    Ref<LockedCollection> collection = inputs.collection.lock();
    if (deleted_.load() || !pass.context || !collection || !inputs.members) {
        KXLog("\t\tERR: bailing on init %s", kMethod);
        return nullptr;
    }
    // Written as a negated range so that a NaN size fails too: its comparisons are false. A width
    // of 0.5 is refused, 1 and 16384 are accepted.
    if (collection->count() == 0 ||
        !(size.width >= 1 && size.height >= 1 && size.width <= 16384 && size.height <= 16384)) {
        std::lock_guard render(renderLock_);
        lastDrawnFrom_.reset();  // the picture after a gap is a new frame
        lastFrame_.reset();
        return nullptr;
    }

    std::lock_guard render(renderLock_);
    // Checked again because prepareToBeDeleted() may have held the lock between the first test and
    // this point.
    if (deleted_.load()) return nullptr;
    if (!setUp(pass)) {
        KXLog("\t\tERR: bailing on init %s", kMethod);
        return nullptr;
    }
    if (topLevelCompositor()) masterOpacityLevel_.store(pass.masterOpacity);

    Ref<KXFrame> frame;
    if (pass.pool) {
        {
            std::lock_guard lock(frameLock_);
            frameSize_ = size;
        }
        // The read lock spans both the member list and the snapshots, so the list is not changed
        // by a writer in between. It is released before drawing, which leaves editors free during
        // the slow part.
        collection->rdlock();
        const auto members = inputs.members();
        inputs_.reserve(members.size());
        for (const auto& member : members) inputs_.push_back(member->compositeeSnapshot());
        // Kept for the handle drawing, which pairs inputObjects_[i] with inputs_[i]; both come
        // from the same list in the same order.
        if (spriteManager) inputObjects_ = members;
        collection->unlock();
        if (snapshotsTakenHook_) snapshotsTakenHook_();
        pool_ = pass.pool;
        layerGroupSpriteManager_ = spriteManager;
        std::optional<DrawnFrom> from = drawnFrom();
        if (from && lastFrame_ && lastDrawnFrom_ == from) {
            // Hands out another copy, so a taker that edits its picture object does not change the
            // one kept for the next match. framesDrawn_ stays as it is, since nothing was drawn.
            frame = copyOfFrame(*lastFrame_);
        } else if (!inputs_.empty()) {
            // The first input's flag chooses the path for the whole frame, whatever the other
            // inputs say.
            frame = inputs_.front().glCompFlag ? allocRenderAFrameWithGL() : allocRenderAFrameWithCIQCFF();
            if (frame) framesDrawn_.fetch_add(1);
            // Cleared before the new record is stored, so a draw that fails or cannot be reused
            // leaves nothing for the next render to match.
            lastDrawnFrom_.reset();
            lastFrame_.reset();
            if (from && frame && frame->img()) {
                lastDrawnFrom_ = std::move(from);
                lastFrame_ = copyOfFrame(*frame);
            }
        }
    }
    // Drops the references to input buffers and pool, so an idle compositor does not keep them
    // from being recycled. Runs after a failed draw as well.
    inputs_.clear();
    inputObjects_.clear();
    pool_.reset();
    layerGroupSpriteManager_.reset();
    return frame;
}

// True when drawing again would give the same picture. Input order counts, because it is the
// stacking order. An opacity of NaN is unequal to itself, so such a frame is redrawn.
bool Compositor::DrawnFrom::operator==(const DrawnFrom& o) const {
    if (size != o.size || master != o.master || texTarget != o.texTarget || msaa != o.msaa || depth != o.depth ||
        samples != o.samples || pool != o.pool || inputs.size() != o.inputs.size())
        return false;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input &a = inputs[i], &b = o.inputs[i];
        if (a.name != b.name || a.target != b.target || a.contentTime != b.contentTime || a.size != b.size ||
            a.srcRect != b.srcRect || a.flipped != b.flipped || !(a.snapshot == b.snapshot))
            return false;
    }
    return true;
}

// Describes what the coming frame depends on, or gives nullopt when that cannot be told from these
// values. With nullopt the frame is drawn and not kept. Reads the per-render members, so it
// belongs after the snapshots.
std::optional<Compositor::DrawnFrom> Compositor::drawnFrom() const {
    if (!reusesUnchangedFrames() || layerGroupSpriteManager_ || inputs_.empty() || !glScene_) return std::nullopt;
    // The image-filter path draws the same only from blend recipes (filters carry live parameters).
    if (!inputs_.front().glCompFlag &&
        !std::all_of(inputs_.begin(), inputs_.end(), [](const CompositeeSnapshot& input) {
            return input.compMode == kCompModeGLSL && !input.compositionFilter;
        }))
        return std::nullopt;
    DrawnFrom from;
    from.inputs.reserve(inputs_.size());
    for (const CompositeeSnapshot& snapshot : inputs_) {
        DrawnFrom::Input input;
        if (const Ref<KXBuffer>& buffer = snapshot.buffer) {
            // A buffer without a content time may be drawn into again without telling.
            input.contentTime = buffer->contentTimestamp().nanoseconds;
            if (input.contentTime == 0) return std::nullopt;
            input.name = buffer->name();
            input.target = buffer->target();
            input.size = buffer->size();
            input.srcRect = buffer->srcRect();
            input.flipped = buffer->flipped();
        }
        input.snapshot = snapshot;
        // The buffer is represented by its name, content time and geometry instead. Dropping the
        // reference lets the pool have the buffer back while the record is kept for the next
        // frame.
        input.snapshot.buffer.reset();
        from.inputs.push_back(std::move(input));
    }
    from.size = frameSize();
    // Only a top-level compositor draws the fader. Others record a constant, so a change of the
    // master level does not make them redraw.
    from.master = topLevelCompositor() ? masterOpacityLevel() : 1.0;
    from.texTarget = texTarget();
    from.msaa = msaaSwitch();
    from.samples = msaaSampleCount();
    from.depth = glScene_->depthAttachment();
    // A bare pointer kept as an identity for comparison; it does not own the pool.
    from.pool = pool_.get();
    return from;
}

Hook<void(const Ref<Object>&, gfx::Size, const std::vector<Compositor::QuadUIInput>&)> Compositor::quadUIDrawer{
    "Compositor::quadUIDrawer"};

void Compositor::_drawQuadUIInScene(GLScene& scene) {
    // The size test guards the indexing below: inputObjects_ is empty when the render had no
    // sprite manager.
    if (!scene.context() || !layerGroupSpriteManager_ || inputObjects_.size() != inputs_.size()) return;
    std::vector<QuadUIInput> inputs;
    inputs.reserve(inputs_.size());
    for (size_t i = 0; i < inputs_.size(); ++i) inputs.push_back({inputObjects_[i], inputs_[i].visible});
    quadUIDrawer(layerGroupSpriteManager_, frameSize(), inputs);
}

// Returns null when a required buffer or the draw itself fails; the references then release
// whatever had been allocated. Expects the working members to be filled.
Ref<KXFrame> Compositor::allocRenderAFrameWithGL() {
    Ref<KXBufferPool> pool = pool_;
    if (!glScene_ || !pool) return nullptr;
    const gfx::Size size = frameSize();
    const uint32_t target = texTarget();
    Ref<KXBuffer> tex =
        target == GL_TEXTURE_RECTANGLE ? pool->allocBGRTexSized(size) : pool->allocBGR2DPOTTexSized(size);
    Ref<KXBuffer> fbo = pool->allocFBO();
    Ref<KXBuffer> depth = glScene_->depthAttachment() ? pool->allocDepthSized(size) : nullptr;
    static const char* kMethod = "-[Compositor allocRenderAFrameWithGL]";
    if (!tex || !fbo || (glScene_->depthAttachment() && !depth)) {
        KXLog("\t\tERR: tex or fbo or depth nil: %s", kMethod);
        KXLog("\t\tERR, BAIL: %s", kMethod);
        return nullptr;
    }
    Ref<KXBuffer> msaaFBO, msaaColor, msaaDepth;
    const int32_t samples = msaaSampleCount();
    // Multisampling needs both the switch and a count above zero. Otherwise the three references
    // stay null and reach the scene as name 0.
    if (msaaSwitch() && samples > 0) {
        msaaFBO = pool->allocFBO();
        msaaColor = pool->allocMSAAColorSized(size, samples);
        if (glScene_->depthAttachment()) msaaDepth = pool->allocMSAADepthSized(size, samples);
    }
    auto nameOf = [](const Ref<KXBuffer>& b) -> GLuint { return b ? b->name() : 0; };
    glScene_->setSize(size);
    if (!glScene_->renderInMSAAFBO(nameOf(msaaFBO), nameOf(msaaColor), nameOf(msaaDepth), fbo->name(), tex->name(),
                                   nameOf(depth), target))
        return nullptr;
    KXBufferPool::timestampThisBuffer(tex);  // new content for the taps that publish it
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(tex);
    frame->setFbo(fbo);
    frame->setDepth(depth);
    return frame;
}

// Runs inside the scene's render, on the thread that holds renderLock_. Order matters: inputs
// first, then the handles, then the master fader, which has to darken both.
void Compositor::glSceneRenderCallback(GLScene& scene) {
    if (!scene.context()) return;

    glEnable(GL_BLEND);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    // A finished picture replaces the input loop, which tests the same member. Rectangle textures
    // are addressed in pixels, so one array serves as texture and vertex coordinates, and GL_ONE
    // with GL_ZERO copies without blending.
    if (fadedPicture_) {
        const gfx::Size size = frameSize();
        const float w = float(size.width), h = float(size.height);
        const float quad[8] = {0, 0, w, 0, w, h, 0, h};
        glBlendFunc(GL_ONE, GL_ZERO);
        glColor4f(1, 1, 1, 1);
        glEnable(GL_TEXTURE_RECTANGLE);
        glTexCoordPointer(2, GL_FLOAT, 0, quad);
        glVertexPointer(2, GL_FLOAT, 0, quad);
        {
            gl::ScopedTextureBinding bound(GL_TEXTURE_RECTANGLE, fadedPicture_->name());
            glDrawArrays(GL_QUADS, 0, 4);
        }
        glDisable(GL_TEXTURE_RECTANGLE);
    }
    // Walks backwards, so the first input is drawn last and ends on top: three inputs are drawn as
    // 2, 1, 0.
    for (auto it = inputs_.rbegin(); !fadedPicture_ && it != inputs_.rend(); ++it) {
        const CompositeeSnapshot& input = *it;
        // The negated test also skips a NaN opacity.
        if (!input.visible || !(input.opacity > 0)) continue;
        const Ref<KXBuffer>& buffer = input.buffer;
        if (!buffer || buffer->name() == 0) continue;

        const GLenum target = buffer->target();
        const gfx::Size bufferSize = buffer->size();
        gfx::Rect src = buffer->srcRect();
        // The zero rectangle means no crop, so the buffer's own source rectangle is kept.
        if (!(input.cropRect == gfx::Rect())) src = buffer->srcRectCroppedWith(input.cropRect, true);
        float hx = 0.5f, hy = 0.5f;
        // GL_TEXTURE_2D takes coordinates from 0 to 1, rectangle textures take pixels. A 640 pixel
        // source in a 1024 pixel wide texture ends at 0.625. The size test avoids a division by
        // zero.
        if (target == GL_TEXTURE_2D) {
            if (!(bufferSize.width > 0 && bufferSize.height > 0)) continue;
            src = gfx::Rect(src.origin.x / bufferSize.width, src.origin.y / bufferSize.height,
                            src.size.width / bufferSize.width, src.size.height / bufferSize.height);
            hx = float(0.5 / bufferSize.width);
            hy = float(0.5 / bufferSize.height);
        }
        float texQuad[8], matrix[16];
        compositing::textureQuad(src, buffer->flipped(), texQuad);
        std::array<float, 8> dstQuad = input.destination();
        compositing::guardDegenerateCorners(dstQuad.data(), hx, hy);
        // Corners that make no drawable quad (not finite, collinear, crossed) skip the input,
        // as does a source rectangle without area.
        if (!quads::isDrawableQuad(dstQuad.data()) || !quads::isDrawableQuad(texQuad)) continue;
        // The vertices sent are the texture corners themselves, and this matrix carries them to
        // the destination. A corner-pinned picture thus gets perspective across the whole quad,
        // without a crease along the diagonal of its two triangles. For a 320 x 240 source on a
        // 640 x 480 rectangle at the origin it is a plain scale by 2.
        quads::quadToQuadHomography(texQuad, dstQuad.data(), matrix);
        // Skips before glPushMatrix(), so pushes and pops stay balanced.
        if (!quads::isUsableHomography(matrix)) continue;

        glPushMatrix();
        glMultMatrixf(matrix);
        glEnable(target);
        glTexCoordPointer(2, GL_FLOAT, 0, texQuad);
        glVertexPointer(2, GL_FLOAT, 0, texQuad);
        // With GL_MODULATE this multiplies the texture's alpha by the opacity and leaves its
        // colour as it is; the blend factors then apply the result.
        glColor4f(1, 1, 1, float(input.opacity));
        {
            gl::ScopedTextureBinding bound(target, buffer->name());
            glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            // Alpha takes the source's coverage at full weight: an input weighted by its alpha
            // in the colour would otherwise count it twice in the alpha (a * a), and an opaque
            // picture drawn at half over an opaque one would leave the frame three quarters
            // opaque.
            const GLenum src = GLenum(input.blendSrc), dst = GLenum(input.blendDst);
            // Half over opaque with GL_ONE_MINUS_SRC_ALPHA gives an alpha of 0.5 * 1 + 1 * 0.5 =
            // 1.
            glBlendFuncSeparate(src, dst, src == GL_SRC_ALPHA ? GL_ONE : src, dst);
            glDrawArrays(GL_QUADS, 0, 4);
        }
        glDisable(target);
        glPopMatrix();
    }

    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Blending is reset before the handles are drawn, so they do not inherit the factors of the
    // last input.
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
    _drawQuadUIInScene(scene);

    // The master fader: black over everything drawn, handles included, with alpha 1 - opacity.
    const double master = masterOpacityLevel();
    if (topLevelCompositor() && master != 1.0) {
        const gfx::Size size = frameSize();
        const float w = float(size.width), h = float(size.height);
        const float quad[8] = {0, 0, 0, h, w, h, w, 0};
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // A master level of 0.25 draws black at alpha 0.75 and leaves a quarter of the colour. The
        // clamp keeps levels outside 0 to 1 from producing an alpha out of range.
        glColor4f(0, 0, 0, float(1.0 - std::clamp(master, 0.0, 1.0)));
        glVertexPointer(2, GL_FLOAT, 0, quad);
        glDrawArrays(GL_QUADS, 0, 4);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Taking renderLock_ waits for a render in progress, so the scenes are not torn down beneath it.
// deleted_ is set under the same lock, which is what the second check in the render method relies
// on.
void Compositor::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard render(renderLock_);
        if (glScene_) glScene_->prepareToBeDeleted();
        if (ciScene_) ciScene_->prepareToBeDeleted();
        lastDrawnFrom_.reset();
        lastFrame_.reset();
        deleted_.store(true);
    }
    Object::prepareToBeDeleted();
}
