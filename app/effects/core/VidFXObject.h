#pragma once
// The base of every video effect: one element of a video effect chain that takes the layer's
// (or the canvas's) frame once per render pass, replaces the frame's image with its result and
// mixes that result over its input by a wet/dry amount and a composition mode.
//
// The three controls every effect shows are item models owned here, so they work without a view
// and keep their receivers, senders and presets in the effect's snapshot: the enable button
// (bypass), the "Wet/Dry" slider and the composition-mode pop-up. Their actions run on whatever
// thread changes them; the render thread reads the wet/dry amount once per frame as one atomic value and the
// composition mode as one copy, so a change lands whole in this frame or the next.
//
// The element view comes from the interface named like the concrete class and is built on the
// main thread only: an effect made on another thread queues it and renders meanwhile. Without
// a window system an effect has no view.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/effects/core/VidFXCompositor.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "kits/glkit/KXFrame.h"
#include "platform/gl/Context.h"

class UIBuilder;
class ButtonUIObject;
class PopUpButtonUIObject;
class SliderUIObject;
class VidFXChain;

inline constexpr uint32_t kVidFXTexRect = 34037;  // GL_TEXTURE_RECTANGLE
inline constexpr uint32_t kVidFXTex2D = 3553;     // GL_TEXTURE_2D
inline constexpr const char* kCompModeGLAdd = "OpenGL- Add";
inline constexpr const char* kCompModeGLOver = "OpenGL- Over";

// What the next running effect wants to receive.
struct VidFXOutputChoice {
    uint32_t texTarget = kVidFXTexRect;
    bool ioSurface = false;
    // A buffer of the global pool of this kind: a 2-D texture, or a rectangle texture backed by
    // a shared surface or not. Null without a pool.
    Ref<KXBuffer> allocOutput(gfx::Size size) const;
};

class VidFXObject : public ObjectChainObject {
    friend struct ::ObjectFactory;

public:
    // A new effect of class T: constructed, initialised (init), its view queued to the main
    // thread. nullptr when init fails.
    template <class T, class... Args>
    static Ref<T> makeEffect(Args&&... args) {
        Ref<T> effect = makeObject<T>(std::forward<Args>(args)...);
        auto& base = static_cast<VidFXObject&>(*effect);
        if (!base.init()) {
            base.prepareToBeDeleted();
            return nullptr;
        }
        base.loadInterfaceOnMainThread();
        return effect;
    }

    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // Skips deleted and bypassed effects and an opacity of exactly 0, then processFrame.
    void processPassedPtr(void* ptr) final;
    void setUIItemDescription(const std::string& description) override;

    // A new effect of the same class, resource, context and size with this one's settings
    // and name; nullptr when deleted or not copyable.
    virtual Ref<VidFXObject> copyEffect() { return nullptr; }

    gfx::Size size() const;
    virtual void setSize(gfx::Size size);
    std::optional<std::string> resourcePath() const;
    double opacity() const { return opacity_.load(std::memory_order_acquire); }
    uint32_t texTarget() const { return texTarget_.load(); }
    void setTexTarget(uint32_t target) { texTarget_.store(target); }
    uint64_t localCIQCWarningType() const { return localCIQCWarningType_; }
    virtual bool usesCIQC() const { return false; }
    // What an effect that follows this one may ask for (plug-in effects).
    virtual bool wants2DTex() const { return false; }
    virtual bool wantsIOSurface() const { return false; }
    // True when the effect before this one honours wants2DTex and wantsIOSurface (FFGL effects
    // only; the others take a plain rectangle texture whatever they answer).
    virtual bool choosesInputTexture() const { return false; }
    // The playing file of the layer, for effects that use it.
    virtual void setLayerFilePath(const std::string&) {}
    // The keyed parameters the effect's view shows; nullptr for effects without any.
    virtual Ref<UIBuilder> parameterPanel() const { return nullptr; }
    // Changes whenever a setting that changes the effect's output does (its mix controls, its
    // keyed parameters): a repeated frame must go through the effect again when it has.
    uint64_t settingsGeneration() const;
    // The parameter panel's change count (changeGeneration); 0 for effects without one.
    virtual uint64_t parameterGeneration() const { return 0; }

    // Controls.
    const Ref<SliderUIObject>& wetDrySlider() const { return wetDrySlider_; }
    void wetDrySliderUsed(const SliderUIObject& sender);
    // The enable toggle (on: not bypassed) and the composition-mode pop-up, whose menu a view
    // fills from the composition-mode library (the two GL blends without one).
    const Ref<ButtonUIObject>& enableButton() const { return enableButton_; }
    const Ref<PopUpButtonUIObject>& compModePopUp() const { return compModePopUp_; }
    bool enableState() const { return !bypass(); }
    // Also moves the enable button, without output.
    void setEnableState(bool on);
    // "OpenGL- Add", "OpenGL- Over" or a GLSL recipe name ("….fs"); false for anything else.
    // The pop-up then shows it (listed at its end when its menu lacks it), without output.
    bool selectCompMode(const std::string& title);
    std::string compModeTitle() const;
    // The pop-up shows the chosen mode again (a refill of its menu may have dropped it).
    void showCompModeInPopUp();
    VidFXBlend blend() const;
    // Marks the wet/dry controls unusable (effects that never mix).
    void setMixControlsEnabled(bool on) { mixControlsEnabled_.store(on); }
    bool mixControlsEnabled() const { return mixControlsEnabled_.load(); }

    // The two opacities (top = wet, bottom = dry) of the mix at wet/dry amount a.
    static std::pair<double, double> mixOpacities(double a, const VidFXBlend& blend);

    // The frame-size check every effect runs before it renders: depth and FBO buffers of the
    // image's size, and the effect resized to it. The size comes from the image's source
    // rectangle, else from the depth or FBO buffer; false when the frame has none (nothing is
    // allocated then).
    bool _checkPassedPtrSize(KXFrame& frame);

protected:
    VidFXObject();
    // For effects made from a file: the chain object's match and the same file, or (loosely)
    // the same file name.
    bool matchesResourceSnap(const Value& snap) const;
    bool resourceNameMatchesSnap(const Value& snap) const;
    // Builds the controls; subclasses extend it. False fails the factory.
    virtual bool init();
    // One frame at wet/dry amount a (read once for the whole frame), a in (0, 1].
    virtual void processFrame(KXFrame& frame, double a) {}
    void setResourcePath(const std::optional<std::string>& path);
    void setSizeValue(gfx::Size size);

    // The pattern of effects that render through a host: size check, the dry image noted,
    // render (which replaces the frame's image), then the wet/dry mix unless a is 1.
    void renderAndMix(KXFrame& frame, double a, const std::function<void(KXFrame&, const VidFXOutputChoice&)>& render);
    // From the next enabled effect of the chain when it chooses its input (rectangle, no surface
    // otherwise).
    VidFXOutputChoice outputChoice();
    Ref<VidFXChain> vidFXChain() const;

    // A built-in effect of class T on a shared GL context at a size; nullptr (logged with the
    // caller's name) without a context or below 1 x 1.
    template <class T>
    static Ref<T> makeBuiltIn(const Ref<gl::Context>& context, gfx::Size size, const char* caller) {
        if (!context || size.width < 1 || size.height < 1) {
            logBail(caller);
            return nullptr;
        }
        Ref<T> effect = makeEffect<T>(context);
        if (effect) effect->setSize(size);
        return effect;
    }
    static void logBail(const char* caller);
    // A copy of this effect made by the subclass, given this one's settings and name.
    Ref<VidFXObject> takeSettingsInto(const Ref<VidFXObject>& copy);
    // Builds the view now on the main thread, else queues it there (nothing without a window
    // system).
    void loadInterfaceOnMainThread();

private:
    mutable std::mutex fieldLock_;  // size_, resourcePath_, compModeTitle_, blend_
    gfx::Size size_{320, 240};
    std::optional<std::string> resourcePath_;
    std::string compModeTitle_;
    VidFXBlend blend_;
    std::atomic<double> opacity_{0};
    std::atomic<uint64_t> mixGeneration_{0};  // changes of the mix controls
    std::atomic<uint32_t> texTarget_{0};
    std::atomic<bool> mixControlsEnabled_{true};
    uint64_t localCIQCWarningType_ = 0;
    Ref<SliderUIObject> wetDrySlider_;
    Ref<ButtonUIObject> enableButton_;
    Ref<PopUpButtonUIObject> compModePopUp_;
    std::mutex compositorLock_;  // the render thread's
    Ref<VidFXCompositor> compositor_;
};
