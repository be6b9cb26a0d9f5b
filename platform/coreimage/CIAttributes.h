/*
 * Supplies the strings by which code that describes filters and code that reads the descriptions
 * find each other. A filter's dictionary mixes two levels: filter-wide keys such as the name and
 * categories sit beside one nested dictionary per input, stored under the input's own name. The
 * constants are inline, so the program has one definition of each, but look-ups and comparisons
 * must go by text, not by pointer.
 */
#pragma once
// The keys and values of filter attribute dictionaries, the filter categories and the names of
// the image inputs and output. Attribute dictionaries are property-list Values: numbers are
// reals (booleans bools), vectors and colours arrays of reals.

inline constexpr const char* kCIAttributeFilterName = "CIAttributeFilterName";
inline constexpr const char* kCIAttributeFilterDisplayName = "CIAttributeFilterDisplayName";
inline constexpr const char* kCIAttributeDescription = "CIAttributeDescription";
inline constexpr const char* kCIAttributeFilterCategories = "CIAttributeFilterCategories";
inline constexpr const char* kCIAttributeDisplayName = "CIAttributeDisplayName";
inline constexpr const char* kCIAttributeClass = "CIAttributeClass";
inline constexpr const char* kCIAttributeType = "CIAttributeType";
inline constexpr const char* kCIAttributeMin = "CIAttributeMin";
inline constexpr const char* kCIAttributeMax = "CIAttributeMax";
// Slider limits are separate keys from the hard limits, so a control can offer a narrower range.
// The built-in scalar inputs give both pairs the same numbers, such as 0.05 and 4 for the Lanczos
// scale.
inline constexpr const char* kCIAttributeSliderMin = "CIAttributeSliderMin";
inline constexpr const char* kCIAttributeSliderMax = "CIAttributeSliderMax";
inline constexpr const char* kCIAttributeDefault = "CIAttributeDefault";
// The value at which an input leaves the image as it was; for the built-in scale it is 1, the same
// as the default.
inline constexpr const char* kCIAttributeIdentity = "CIAttributeIdentity";
inline constexpr const char* kCIUIParameterSet = "CIUIParameterSet";
inline constexpr const char* kCIUISetBasic = "CIUISetBasic";

inline constexpr const char* kCIAttributeTypeTime = "CIAttributeTypeTime";
inline constexpr const char* kCIAttributeTypeScalar = "CIAttributeTypeScalar";
inline constexpr const char* kCIAttributeTypeDistance = "CIAttributeTypeDistance";
inline constexpr const char* kCIAttributeTypeAngle = "CIAttributeTypeAngle";
inline constexpr const char* kCIAttributeTypeInteger = "CIAttributeTypeInteger";
inline constexpr const char* kCIAttributeTypeBoolean = "CIAttributeTypeBoolean";
inline constexpr const char* kCIAttributeTypePosition = "CIAttributeTypePosition";
inline constexpr const char* kCIAttributeTypeRectangle = "CIAttributeTypeRectangle";
inline constexpr const char* kCIAttributeTypeOpaqueColor = "CIAttributeTypeOpaqueColor";
inline constexpr const char* kCIAttributeTypeImage = "CIAttributeTypeImage";
inline constexpr const char* kCIAttributeTypeTransform = "CIAttributeTypeTransform";

// A filter can belong to several categories, so they are stored as an array.
inline constexpr const char* kCICategoryVideo = "CICategoryVideo";
inline constexpr const char* kCICategoryBuiltIn = "CICategoryBuiltIn";
inline constexpr const char* kCICategoryColorAdjustment = "CICategoryColorAdjustment";
inline constexpr const char* kCICategoryColorEffect = "CICategoryColorEffect";
inline constexpr const char* kCICategoryCompositeOperation = "CICategoryCompositeOperation";
inline constexpr const char* kCICategoryGeometryAdjustment = "CICategoryGeometryAdjustment";
inline constexpr const char* kCICategoryDistortionEffect = "CICategoryDistortionEffect";
inline constexpr const char* kCICategoryBlur = "CICategoryBlur";
inline constexpr const char* kCICategoryStillImage = "CICategoryStillImage";

// The built-in filters spell the two input names out as literals, so a change of text here has to
// be made there too.
inline constexpr const char* kCIInputImageKey = "inputImage";
inline constexpr const char* kCIInputBackgroundImageKey = "inputBackgroundImage";
inline constexpr const char* kCIOutputImageKey = "outputImage";

// Pixel formats of accumulators and renders.
enum CIFormat : int { kCIFormatARGB8 = 0, kCIFormatRGBA8, kCIFormatRGBAh, kCIFormatRGBAf };
