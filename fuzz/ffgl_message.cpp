// Messages between the application and the FFGL service as the receiving side checks them: a
// binary property list, its frame strings, sizes, plug-in descriptions and parameter values.
#include <cstdlib>

#include "kits/glkit/ffgl/FFGLServiceProtocol.h"
#include "platform/foundation/PropertyList.h"

namespace {
void checkFrame(const Value& frame) {
    ffglservice::FrameInfo info;
    if (!frame.isString() || !ffglservice::parseFrameString(frame.asString(), &info)) return;
    // A frame string that passes is exactly the one the writer makes.
    if (ffglservice::frameString(info) != frame.asString()) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto message = plist::parse(Value::Data(data, data + size));
    if (!message || !message->isDictionary()) return 0;
    const Value& m = *message;
    checkFrame(m[ffglservice::kFrameKey]);
    for (const Value& image : m[ffglservice::kImagesKey].asArray()) checkFrame(image[ffglservice::kFrameKey]);
    ffglservice::validSize(m[ffglservice::kWidthKey].toDouble(), m[ffglservice::kHeightKey].toDouble());
    for (const Value& plugin : m[ffglservice::kPluginsKey].asArray()) {
        if (!ffglservice::validDescription(plugin)) continue;
        // Each parameter of a valid description checks the message's value for it.
        for (const auto& [key, attributes] : plugin.asDictionary())
            if (attributes.isDictionary()) ffglservice::checkedParamValue(attributes, m[ffglservice::kValsKey][key]);
    }
    for (const auto& [key, value] : m[ffglservice::kValsKey].asDictionary())
        ffglservice::checkedParamValue(m["attributes"], value);
    return 0;
}
