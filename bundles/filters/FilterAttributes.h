/*
 * Supplies the building blocks of the filter tables. A row combines a registration dictionary,
 * made from per-input dictionaries, with a list of inputs and their initial values and a list of
 * kernel arguments. The three parts are tied together only by key strings, so a key must be
 * spelled alike in all of them. The order of the arguments is the order in which the kernel
 * receives them.
 */
#pragma once
// The shapes of the bundle's attribute dictionaries and the short forms its tables use.

#include <initializer_list>

#include "bundles/filters/TintworksFilter.h"

namespace tintworks {

// Slider bounds equal the bounds and the identity equals the default.
inline Value scalar(double min, double max, double def, bool parameterSet = true) {
    // scalar(0.01, 10, 1) gives bounds and slider bounds of 0.01 to 10, with 1 as both default and
    // identity.
    Value d = Value::dictionary({{kCIAttributeMin, min},
                                 {kCIAttributeMax, max},
                                 {kCIAttributeSliderMin, min},
                                 {kCIAttributeSliderMax, max},
                                 {kCIAttributeDefault, def},
                                 {kCIAttributeIdentity, def},
                                 {kCIAttributeType, kCIAttributeTypeScalar}});
    if (parameterSet) d.set(kCIUIParameterSet, kCIUISetBasic);
    return d;
}

// The class is NSNumber, in line with flag(), which declares its input as kNumber.
inline Value boolean() {
    return Value::dictionary({{kCIAttributeClass, "NSNumber"},
                              {kCIAttributeDefault, false},
                              {kCIAttributeIdentity, false},
                              {kCIUIParameterSet, kCIUISetBasic},
                              {kCIAttributeType, kCIAttributeTypeBoolean}});
}

// Carries no default; a row gives the starting colour through col() instead.
inline Value colour() {
    return Value::dictionary({{kCIAttributeClass, "CIColor"}, {kCIAttributeType, kCIAttributeTypeOpaqueColor}});
}

inline Value imageInput(const char* displayName) {
    return Value::dictionary({{kCIAttributeClass, "CIImage"}, {kCIAttributeDisplayName, displayName}});
}

// A position or rectangle; the display name, class "CIVector" and default only when given.
inline Value vectorInput(const char* type, const char* displayName = nullptr, const CIVector* def = nullptr) {
    Value d = Value::dictionary({{kCIAttributeType, type}});
    if (displayName) d.set(kCIAttributeDisplayName, displayName);
    // The default goes in as the vector's property list, not as the vector object. The pointer is
    // read only during this call, so a caller may pass the address of a local.
    if (def) {
        d.set(kCIAttributeDefault, def->propertyList());
        d.set(kCIAttributeClass, "CIVector");
    }
    return d;
}

inline Value registration(const char* filterName, const char* displayName, const char* description,
                          std::initializer_list<const char*> categories,
                          std::initializer_list<std::pair<const std::string, Value>> inputs = {}) {
    // The input dictionaries and the filter's own attributes share one level, so an input key must
    // differ from the attribute keys set below.
    Value d = Value::dictionary(inputs);
    d.set(kCIAttributeFilterName, filterName);
    d.set(kCIAttributeFilterDisplayName, displayName);
    // A null description leaves the key out altogether, as for "Crop_KX".
    if (description) d.set(kCIAttributeDescription, description);
    Value list = Value::array();
    for (const char* c : categories) list.push_back(c);
    d.set(kCIAttributeFilterCategories, list);
    return d;
}

using Arg = FilterSpec::Argument;
inline Arg sampler(const char* key) { return {Arg::Kind::Sampler, {key}}; }
inline Arg number(const char* key) { return {Arg::Kind::Number, {key}}; }
inline Arg vector(const char* key) { return {Arg::Kind::Vector, {key}}; }
inline Arg color(const char* key) { return {Arg::Kind::Color, {key}}; }
// The keys become x, y, z and w in the order given.
inline Arg pack4(const char* a, const char* b, const char* c, const char* d) {
    return {Arg::Kind::Pack4, {a, b, c, d}};
}
// Has no keys, so code that handles this kind must not read keys[0].
inline Arg constant(double v) { return {Arg::Kind::Constant, {}, v}; }

// The image starts without a value; it has to be set before there is anything to draw.
inline FilterSpec::Input image(const char* key) { return {key, TintworksFilter::kImage, {}}; }
inline FilterSpec::Input num(const char* key, double initial) { return {key, TintworksFilter::kNumber, initial}; }
inline FilterSpec::Input flag(const char* key, bool initial) { return {key, TintworksFilter::kNumber, initial}; }
inline FilterSpec::Input vec(const char* key, CIVector initial) { return {key, TintworksFilter::kVector, initial}; }
inline FilterSpec::Input col(const char* key, CIColor initial) { return {key, TintworksFilter::kColor, initial}; }

// The families, in the order of their tables.
std::vector<FilterSpec> colorToneFilters();
std::vector<FilterSpec> maskCompositeFilters();
std::vector<FilterSpec> geometryFilters();
std::vector<FilterSpec> feedbackFilters();

}  // namespace tintworks
