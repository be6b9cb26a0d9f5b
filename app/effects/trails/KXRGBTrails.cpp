/*
 * Renders the incoming image and the last output through a shader into a new buffer, which then
 * serves as both the frame's image and the next accumulator. Weights travel one way: setWeight
 * moves a slider, the slider's action runs sliderUsed, and that writes weights_, which the render
 * copies. weightsLock_ guards the weights, bufferLock_ the accumulator reference and renderLock_
 * the scene. Where two are held together, renderLock_ is the outer one; keep that order to avoid a
 * deadlock.
 */
#include "app/effects/trails/KXRGBTrails.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "app/effects/core/VidFXKind.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

JEXO_REGISTER_KIND(KXRGBTrails, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{std::nullopt, 50, VidFXKind::builtIn<KXRGBTrails>()}))

namespace {
// These strings are both the snapshot keys and the shader's input names, so renaming one affects
// saved projects and the shader alike. Their order must match the Channel enum, whose values index
// them.
const char* const kWeightKeys[4] = {"rWeight", "gWeight", "bWeight", "aWeight"};
constexpr double kDefaultWeight = 0.95;
}  // namespace

// The trails program: the scene's own image input, plus the accumulator on the unit after it.
class KXRGBTrails::Scene : public ISFGLScene {
    friend struct ::ObjectFactory;

public:
    static Ref<Scene> make(const Ref<gl::Context>& shared) {
        return makeScene<Scene>(shared, GLScene::defaultPixelFormat(), {4, 3});
    }
    Ref<KXBuffer> accum;  // set for one render

protected:
    Scene() = default;
    bool _renderPrep() override {
        // The base goes first: the uniforms set below belong to the program that is current once
        // it has run.
        if (!ISFGLScene::_renderPrep()) return false;
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        if (!accum || !program) return true;
        const gfx::Rect r = accum->srcRect();
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(accum->target(), accum->name());
        // A location of -1 means the linked program has no such active uniform; that one is
        // skipped and the render goes on.
        if (GLint at = glGetUniformLocation(GLuint(program), "accumTexture"); at >= 0) glUniform1i(at, 2);
        if (GLint at = glGetUniformLocation(GLuint(program), "accumCropRect"); at >= 0) {
            const bool flipped = accum->flipped();
            // A flipped buffer is described by starting at its far edge with a negative height: a
            // 1280 x 720 rect at the origin becomes (0, 720, 1280, -720) instead of (0, 0, 1280,
            // 720).
            glUniform4f(at, float(r.origin.x), float(flipped ? r.origin.y + r.size.height : r.origin.y),
                        float(r.size.width), float(flipped ? -r.size.height : r.size.height));
        }
        glActiveTexture(GL_TEXTURE0);
        // Remembered so that cleanup unbinds the very target bound here, and does nothing when no
        // accumulator was bound.
        boundTarget_ = accum->target();
        return true;
    }
    void _renderCleanup() override {
        if (boundTarget_) {
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(boundTarget_, 0);
            glActiveTexture(GL_TEXTURE0);
            boundTarget_ = 0;
        }
        ISFGLScene::_renderCleanup();
    }

private:
    GLenum boundTarget_ = 0;
};

Ref<KXRGBTrails> KXRGBTrails::initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size) {
    Ref<KXRGBTrails> fx = makeBuiltIn<KXRGBTrails>(context, size, "-[KXRGBTrails initWithSharedContext:sized:]");
    // The effect starts at 1280 x 720 whatever size was passed in; copyEffect relies on setting
    // the size again afterwards.
    if (fx) fx->setSize({1280, 720});
    return fx;
}

// Balances the increment in the constructor, so an object whose init fails is also counted out.
KXRGBTrails::~KXRGBTrails() { --live_; }

bool KXRGBTrails::init() {
    if (!VidFXObject::init()) return false;
    setName("RGB Trails 2.0");
    constexpr const char* kNames[4] = {"Red", "Green", "Blue", "Alpha"};
    for (int c = 0; c < 4; ++c) {
        Ref<SliderUIObject>& slider = weightSliders_[size_t(c)];
        slider = SliderUIObject::make();
        slider->setSliderName(std::string(kNames[c]));
        slider->setDefaultValue(kDefaultWeight);
        // Set before the action is bound, so this does not reach sliderUsed. weights_ has its own
        // initial 0.95 in the class, and the two defaults must be changed together.
        slider->setDoubleValue(kDefaultWeight, false);
        bindModelAction(slider, selfRef<KXRGBTrails>(),
                        [c](KXRGBTrails& fx, SliderUIObject& used) { fx.sliderUsed(Channel(c), used); });
    }
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return false;
    shader_ = Scene::make(pool->sharedContext());
    return shader_ && shader_->useFile(paths::resourcesFolder() + "/effects/KXRGBTrails.fs");
}

void KXRGBTrails::prepareToBeDeleted() {
    if (deleted()) return;
    for (const Ref<SliderUIObject>& slider : weightSliders_)
        if (slider) slider->prepareToBeDeleted();
    {
        // Waits for a render in progress; a later one finds shader_ null and leaves the frame
        // alone. Renders store the accumulator while holding this lock, so clearing it only after
        // this block means none can put one back.
        std::lock_guard lock(renderLock_);
        if (shader_) shader_->prepareToBeDeleted();
        shader_ = nullptr;
    }
    {
        std::lock_guard lock(bufferLock_);
        accumBuffer_ = nullptr;
    }
    VidFXObject::prepareToBeDeleted();
}

std::array<float, 4> KXRGBTrails::weights() const {
    std::lock_guard lock(weightsLock_);
    return weights_;
}

void KXRGBTrails::setWeight(Channel channel, double value) {
    // The finite test must precede the clamp, because std::clamp hands NaN back unchanged. A value
    // of 1.4 ends as 1.0.
    if (!std::isfinite(value) || deleted()) return;
    if (Ref<SliderUIObject> slider = weightSlider(channel)) slider->setDoubleValue(std::clamp(value, 0.0, 1.0), true);
}

Ref<SliderUIObject> KXRGBTrails::weightSlider(Channel channel) const {
    return channel >= kRed && channel <= kAlpha ? weightSliders_[size_t(channel)] : nullptr;
}

void KXRGBTrails::sliderUsed(Channel channel, const SliderUIObject& slider) {
    const double v = slider.doubleValue();
    if (deleted() || !std::isfinite(v)) return;
    std::lock_guard lock(weightsLock_);
    // Clamped here too, since a slider can be moved without going through setWeight.
    weights_[size_t(channel)] = float(std::clamp(v, 0.0, 1.0));
}

void KXRGBTrails::setUIItemDescription(const std::string& description) {
    VidFXObject::setUIItemDescription(description);
    if (deleted()) return;
    // Passes on what the base class now reports, not the argument.
    for (const Ref<SliderUIObject>& slider : weightSliders_)
        if (slider) slider->setUIItemDescription(uiItemDescription());
}

Ref<KXBuffer> KXRGBTrails::accumBuffer() const {
    std::lock_guard lock(bufferLock_);
    // The returned reference keeps the buffer alive for the caller even if a render replaces the
    // accumulator meanwhile.
    return accumBuffer_;
}

Value KXRGBTrails::createSnapshot() {
    if (deleted()) return Value();
    Value snap = VidFXObject::createSnapshot();
    for (int c = 0; c < 4; ++c)
        if (Value slider = weightSliders_[size_t(c)]->createSnapshot(); !slider.isNull())
            snap.set(kWeightKeys[c], std::move(slider));
    return snap;
}

void KXRGBTrails::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    VidFXObject::loadSnapshot(snap);
    for (int c = 0; c < 4; ++c) {
        // A key that is absent leaves its channel at the present weight. A bare number such as 0.5
        // goes through setWeight, so slider and weight both follow.
        const Value& stored = snap[kWeightKeys[c]];
        if (stored.isDictionary())
            weightSliders_[size_t(c)]->loadSnapshot(stored);
        else if (stored.isNumber())  // the older form: the bare weight
            setWeight(Channel(c), stored.toDouble());
        else if (!stored.isNull())
            KXLog("\t\terr: %s - bad value for \"%s\"", "-[KXRGBTrails loadSnapshot:]", kWeightKeys[c]);
    }
}

Ref<VidFXObject> KXRGBTrails::copyEffect() {
    if (deleted()) return nullptr;
    Ref<VidFXObject> copy = takeSettingsInto(initWithSharedContext(context_, size()));
    // Needed because initWithSharedContext leaves the new effect at its starting size. The copy is
    // not given the accumulator, so its trail begins with its own first frame.
    if (copy) copy->setSize(size());
    return copy;
}

void KXRGBTrails::processFrame(KXFrame& frame, double a) {
    renderAndMix(frame, a, [this](KXFrame& f, const VidFXOutputChoice&) {
        // Each early return in this block leaves both the frame's image and the accumulator as
        // they were.
        const Ref<KXBuffer> in = f.img();
        Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
        if (!in || !pool) return;
        const gfx::Size s = size();
        if (!(s.width >= 1 && s.height >= 1)) return;
        // The accumulator is always a rectangle texture of the effect's own.
        Ref<KXBuffer> out = pool->allocBGRTexSized(s);
        if (!out) return;
        // The old accumulator is read while the new image is drawn, so the output needs a buffer
        // of its own; a texture cannot reliably be sampled and rendered to at once.
        Ref<KXBuffer> accum = accumBuffer();
        std::lock_guard lock(renderLock_);
        if (deleted() || !shader_) return;
        // The first frame's trail is the image itself: weights 0 take the image alone.
        const std::array<float, 4> w = accum ? weights() : std::array<float, 4>{0, 0, 0, 0};
        for (int c = 0; c < 4; ++c) shader_->setNSObjectValForInputKey(Value(double(w[size_t(c)])), kWeightKeys[c]);
        shader_->accum = accum;
        shader_->setFilterInputImageBuffer(in);
        const bool rendered = shader_->renderToBuffer(out, s);
        // Both references are dropped before the result is tested, so a failed render does not
        // leave the scene holding the buffers either.
        shader_->setFilterInputImageBuffer(nullptr);
        shader_->accum = nullptr;
        if (!rendered) return;
        KXBufferPool::timestampThisBuffer(out);
        {
            std::lock_guard bufferLock(bufferLock_);
            accumBuffer_ = out;
        }
        f.setImg(out);
    });
}
