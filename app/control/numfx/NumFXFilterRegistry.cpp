/*
 * Makes the numeric filters creatable from a class name. The base name goes in first and without a
 * maker; the filter names are then added under it, paired with a maker that calls the filter's own
 * make(). A filter made by name therefore goes through the same construction as one made directly
 * in code.
 */
#include "app/control/numfx/NumFXFilterRegistry.h"

#include "app/control/numfx/filters/AverageWith.h"
#include "app/control/numfx/filters/Crop.h"
#include "app/control/numfx/filters/DelayNumFX.h"
#include "app/control/numfx/filters/Fall.h"
#include "app/control/numfx/filters/LookupCurve.h"
#include "app/control/numfx/filters/MinMax.h"
#include "app/control/numfx/filters/Modulus.h"
#include "app/control/numfx/filters/Multiply.h"
#include "app/control/numfx/filters/Offset.h"
#include "app/control/numfx/filters/OffsetWrap.h"
#include "app/control/numfx/filters/Randomize.h"
#include "app/control/numfx/filters/Smooth.h"
#include "app/control/numfx/filters/SmoothWrap.h"
#include "app/control/numfx/filters/Snap.h"
#include "app/control/numfx/filters/Threshold.h"
#include "platform/foundation/ClassRegistry.h"

void NumFXFilterRegistry::registerFilterClasses() {
    JEXO_CLASS_INIT_ONCE([] {
        auto& registry = ClassRegistry::shared();
        registry.registerClass("NumFXObject", "ObjectChainObject", nullptr);
        // The maker is captured by copy because the registry calls the stored lambda long after
        // add() has returned, when a reference to its parameter would dangle. Widening the result
        // to Ref<Object> lets makers of different filter types share one signature.
        auto add = [&](const char* name, auto make) {
            registry.registerClass(name, "NumFXObject", [make] { return Ref<Object>(make()); });
        };
        add("AverageWith", [] { return AverageWith::make(); });
        add("Crop", [] { return Crop::make(); });
        add("DelayNumFX", [] { return DelayNumFX::make(); });
        add("Fall", [] { return Fall::make(); });
        add("LookupCurve", [] { return LookupCurve::make(); });
        add("MinMax", [] { return MinMax::make(); });
        add("Modulus", [] { return Modulus::make(); });
        add("Multiply", [] { return Multiply::make(); });
        add("Offset", [] { return Offset::make(); });
        add("OffsetWrap", [] { return OffsetWrap::make(); });
        add("Randomize", [] { return Randomize::make(); });
        add("Smooth", [] { return Smooth::make(); });
        add("SmoothWrap", [] { return SmoothWrap::make(); });
        add("Snap", [] { return Snap::make(); });
        add("Threshold", [] { return Threshold::make(); });
    });
}
