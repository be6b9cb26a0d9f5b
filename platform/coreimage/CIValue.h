#pragma once
// The value of a filter input: nothing, a number (possibly a boolean), a vector, a colour,
// an image or an affine transform.

#include <string>

#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIVector.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

class CIImage;
class Value;

class CIValue {
public:
    enum class Kind { Null, Number, Vector, Color, Image, Transform };

    CIValue() = default;
    CIValue(std::nullptr_t) {}
    CIValue(double number) : kind_(Kind::Number), number_(number) {}
    CIValue(float number) : CIValue(double(number)) {}
    CIValue(int number) : CIValue(double(number)) {}
    CIValue(bool flag) : kind_(Kind::Number), number_(flag ? 1.0 : 0.0), boolean_(true) {}
    CIValue(const CIVector& vector) : kind_(Kind::Vector), vector_(vector) {}
    CIValue(const CIColor& color) : kind_(Kind::Color), color_(color) {}
    CIValue(Ref<CIImage> image);
    CIValue(const gfx::AffineTransform& transform) : kind_(Kind::Transform), transform_(transform) {}

    // Numbers and booleans become numbers; an array of numbers becomes a colour when the
    // attribute class is "CIColor" (or the type an opaque colour), else a vector; anything else
    // is nothing.
    static CIValue fromPropertyList(const Value& value, const Value& attributeDescription);
    // Numbers, booleans, vectors and colours as property lists; images, transforms and nothing
    // as null.
    Value propertyList() const;

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isNumber() const { return kind_ == Kind::Number; }
    bool isBool() const { return kind_ == Kind::Number && boolean_; }
    double number(double fallback = 0) const { return kind_ == Kind::Number ? number_ : fallback; }
    bool boolValue() const { return kind_ == Kind::Number && number_ != 0; }
    const CIVector& vector() const { return vector_; }
    const CIColor& color() const { return color_; }
    const Ref<CIImage>& image() const { return image_; }
    const gfx::AffineTransform& transform() const { return transform_; }
    static const char* kindName(Kind kind);
    std::string description() const;

    bool operator==(const CIValue& other) const;

private:
    Kind kind_ = Kind::Null;
    double number_ = 0;
    bool boolean_ = false;
    CIVector vector_;
    CIColor color_;
    Ref<CIImage> image_;
    gfx::AffineTransform transform_;
};
