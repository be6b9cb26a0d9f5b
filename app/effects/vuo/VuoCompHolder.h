#pragma once
// Hosts one Vuo composition on a VuoGLScene for a generator source (type 0) or an effect
// (type 1): a keyed parameter panel built from the composition's published inputs that want a
// control, the panel's changes passed into the composition once per render, and the render of
// a frame. A composition without the protocol the type needs is refused with an alert and
// leaves the panel empty.
//
// Text inputs, BPM and measure-position inputs, text sources and published outputs are not
// hosted yet. Point inputs with a suggested range are shown normalised per axis (0 on an axis
// without a range) and sent in the range's units; without a range they are pixels.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/effects/coreimage/FXParameterPanel.h"
#include "kits/glkit/KXFrame.h"
#include "kits/vuokit/VuoGLScene.h"

class VuoCompHolder : public Object {
    friend struct ::ObjectFactory;

public:
    enum Type : int64_t { kGenerator = 0, kFilter = 1 };
    // "VuoInNewProcess" (true when absent), read once.
    static bool inNewProcess();

    // nullptr (logged) below 1 x 1 or without a scene.
    static Ref<VuoCompHolder> initWithFile(const std::optional<std::string>& path, int64_t type, gfx::Size size);

    // False when the composition was refused.
    bool useFile(const std::optional<std::string>& path);
    void reload();
    void populateUIBuilder();
    void setSize(gfx::Size size);
    Ref<KXFrame> allocAndRenderFrameSized(gfx::Size size);
    void applyFilterToFrame(KXFrame* frame);
    void popUIItemsToFilter();

    bool readyToRender() const;
    bool uiBuilderReady();
    Ref<VuoGLScene> scene();
    int64_t type() const { return type_.load(); }
    void setType(int64_t type) { type_.store(type); }
    const Ref<FXParameterPanel>& uiBuilder() const { return uiBuilder_; }
    bool wants2DTex() const { return true; }
    bool wantsIOSurface() const { return false; }
    void setUIItemDescription(const std::string& description);

    void prepareToBeDeleted() override;
    ~VuoCompHolder() override;

protected:
    VuoCompHolder() = default;

private:
    void _popUIItemsToFilter();  // renderLock_ held

    std::atomic<bool> deleted_{false};
    std::atomic<int64_t> type_{kFilter};
    Ref<FXParameterPanel> uiBuilder_;
    Ref<VuoGLScene> scene_;
    std::mutex renderLock_;
    bool uiBuilderReady_ = false;
    std::mutex portsLock_;
    std::map<std::string, Ref<KXVuoCompositionPort>> portsByKey_;
};
