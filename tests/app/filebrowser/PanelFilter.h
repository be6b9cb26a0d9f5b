#pragma once
// A test image-filter composition mode ("Test Panel") with one parameter, "inputAmount"; its
// picture is the foreground's. Registered once per process, then listed in the composition-mode
// menus.

#include "app/assets/AssetMgrCompModes.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIFilter.h"
#include "tests/app/render/CompositeModeTestAttributes.h"

class PanelFilter : public CIFilter {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "FITestPanel";
    static void registerOnce() {
        static const bool done = [] {
            CIFilter::registerFilterName(
                kName,
                [](const std::string& n) -> Ref<CIFilter> {
                    Ref<PanelFilter> f = makeObject<PanelFilter>();
                    f->setName(n);
                    return f;
                },
                compositeModeTestAttributes(kName, "Test Panel"));
            AssetMgrCompModes::mainInstance()->loadAssets();
            return true;
        }();
        (void)done;
    }
    Ref<CIImage> outputImage() override { return imageForKey(kCIInputImageKey); }

private:
    PanelFilter() {
        declareInput(kCIInputImageKey, InputKind::Image);
        declareInput(kCIInputBackgroundImageKey, InputKind::Image);
        declareInput("inputAmount", InputKind::Number, CIValue(1.0));
    }
};
