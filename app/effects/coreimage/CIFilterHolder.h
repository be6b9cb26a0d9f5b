#pragma once
// Hosts one image filter: builds a parameter panel from the filter's attribute descriptions,
// pushes the panel's changed values into the filter before each render, wraps the frame's
// texture as the filter's input image, renders the output into a new buffer of the input's
// source size and puts it into the frame. Filters, value pushes and renders are serialised by
// one recursive render lock; the panel's values arrive from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "app/effects/coreimage/UIBuilder.h"
#include "kits/glkit/KXFrame.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/gl/Context.h"

class CIFilterHolder : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr (logged) below 1 x 1. Without a context the holder renders nothing (composition
    // modes use only its filter and panel).
    static Ref<CIFilterHolder> initWithCIFilter(const Ref<CIFilter>& filter, const Ref<gl::Context>& context,
                                                gfx::Size size);

    void prepareToBeDeleted() override;

    void setFilter(const Ref<CIFilter>& filter);
    Ref<CIFilter> filter();
    // Every input key of the filter, then the other image attributes (not "outputImage").
    std::vector<std::string> filterImageInputKeys();
    void populateUIBuilder();
    const Ref<UIBuilder>& uiBuilder() const { return uiBuilder_; }

    // Renders the frame's image (or, without one, an output the size of its depth or FBO
    // buffer) and replaces the frame's image; the frame stays as it was on any failure (logged).
    void applyFilterToFrame(KXFrame& frame);
    void popUIItemsToFilter();

    gfx::Size size();
    void setSize(gfx::Size size);
    void setTexTarget(uint32_t target) { texTarget_.store(target); }
    uint32_t texTarget() const { return texTarget_.load(); }
    void setRenderToIOSurface(bool flag);
    bool renderToIOSurface();
    void setUIItemDescription(const std::string& description);
    bool hasScene();

protected:
    CIFilterHolder(bool withScene, gfx::Size size);

private:
    void _popUIItemsToFilter();

    std::recursive_mutex renderLock_;
    Ref<UIBuilder> uiBuilder_;
    Ref<CIContext> scene_;
    gfx::Size size_;
    Ref<CIFilter> filter_;
    std::vector<std::string> filterImageInputKeys_;
    std::atomic<uint32_t> texTarget_{34037};
    bool renderToIOSurface_ = false;
};
