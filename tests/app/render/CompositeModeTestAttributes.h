/*
 * Describes a test composition mode as a filter attributes dictionary, keyed the way Core Image
 * keys its own. The caller supplies the two names; the category, the two image inputs and the
 * scalar's slider range and default are fixed, so modes built here differ in name alone.
 */
#pragma once
// The registration attributes of a test composition mode: a composite operation over two images
// with one scalar parameter, "inputAmount" (0 to 1, default 1).

#include "platform/coreimage/CIAttributes.h"
#include "platform/foundation/Value.h"

inline Value compositeModeTestAttributes(const char* name, const char* displayName) {
    // One description serves both image inputs, which differ just in the key they are stored
    // under.
    const Value image = Value::dictionary({{kCIAttributeClass, "CIImage"}});
    return Value::dictionary({{kCIAttributeFilterName, name},
                              {kCIAttributeFilterDisplayName, displayName},
                              {kCIAttributeFilterCategories, Value::array({kCICategoryCompositeOperation})},
                              {kCIInputImageKey, image},
                              {kCIInputBackgroundImageKey, image},
                              {"inputAmount", Value::dictionary({{kCIAttributeClass, "NSNumber"},
                                                                 {kCIAttributeType, kCIAttributeTypeScalar},
                                                                 {kCIAttributeSliderMin, 0.0},
                                                                 {kCIAttributeSliderMax, 1.0},
                                                                 {kCIAttributeDefault, 1.0}})}});
}
