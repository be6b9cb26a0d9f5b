#pragma once
// A test image-filter composition mode ("Test Panel") with one parameter, "inputAmount"; its
// picture is the foreground's. Registered once per process, then listed in the composition-mode
// menus.

#include "app/assets/AssetMgrCompModes.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIFilter.h"

class PanelFilter : public CIFilter {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "FITestPanel";
    static void registerOnce() {
        static const bool done = [] {
            const Value image = Value::dictionary({{kCIAttributeClass, "CIImage"}});
            CIFilter::registerFilterName(
                kName,
                [](const std::string& n) -> Ref<CIFilter> {
                    Ref<PanelFilter> f = makeObject<PanelFilter>();
                    f->setName(n);
                    return f;
                },
                Value::dictionary({{kCIAttributeFilterName, kName},
                                   {kCIAttributeFilterDisplayName, "Test Panel"},
                                   {kCIAttributeFilterCategories, Value::array({kCICategoryCompositeOperation})},
                                   {kCIInputImageKey, image},
                                   {kCIInputBackgroundImageKey, image},
                                   {"inputAmount", Value::dictionary({{kCIAttributeClass, "NSNumber"},
                                                                      {kCIAttributeType, kCIAttributeTypeScalar},
                                                                      {kCIAttributeSliderMin, 0.0},
                                                                      {kCIAttributeSliderMax, 1.0},
                                                                      {kCIAttributeDefault, 1.0}})}}));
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
