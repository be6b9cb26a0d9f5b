#pragma once
// A video tap an effect publishes (a composition's image output): other consumers pick it by
// name and read the frames set on it. The taps live in the render layer, which installs the
// maker; without one, nothing is published.

#include <string>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Hook.h"

class VidFXTapOutput : public Object {
public:
    virtual void setBuffer(const Ref<KXBuffer>& buffer) = 0;
    virtual void setTapName(const std::string& name) = 0;
    virtual std::string tapName() const = 0;
};

namespace vidfxservices {
// Publishes a tap of that name owned by the plug-in (nullptr when none can be made).
extern Hook<Ref<VidFXTapOutput>(const std::string& name, const Ref<Object>& owner)> makeTapOutput;
}  // namespace vidfxservices
