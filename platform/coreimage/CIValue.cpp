/*
 * Converts filter inputs to and from property lists, and names, prints and compares them. The kind
 * tag decides which member counts: each switch reads only the member that goes with it, and the
 * others keep their defaults. Numbers, booleans, vectors and colours can be written out, while the
 * remaining kinds become a null value.
 */
#include "platform/coreimage/CIValue.h"

#include <cstdio>

#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIImage.h"
#include "platform/foundation/Value.h"

CIValue::CIValue(Ref<CIImage> image) {
    // A null image leaves the kind at Null, so a value of kind Image holds a non-null reference.
    if (!image) return;
    kind_ = Kind::Image;
    image_ = std::move(image);
}

CIValue CIValue::fromPropertyList(const Value& value, const Value& attributeDescription) {
    // Booleans go first so that boolean_ is set; propertyList() needs it to write true rather than
    // 1.
    if (value.isBool()) return CIValue(value.toBool());
    if (value.isInteger() || value.isReal()) return CIValue(value.toDouble());
    if (value.isArray()) {
        const bool colour = attributeDescription[kCIAttributeClass].asString() == "CIColor" ||
                            attributeDescription[kCIAttributeType].asString() == kCIAttributeTypeOpaqueColor;
        // An array that fails to parse as a colour gives nothing; it is not retried as a vector.
        if (colour) {
            CIColor c;
            if (CIColor::fromPropertyList(value, &c)) return CIValue(c);
            return {};
        }
        CIVector v;
        if (CIVector::fromPropertyList(value, &v)) return CIValue(v);
    }
    return {};
}

Value CIValue::propertyList() const {
    switch (kind_) {
        case Kind::Number: return boolean_ ? Value(number_ != 0) : Value(number_);
        case Kind::Vector: return vector_.propertyList();
        case Kind::Color: return color_.propertyList();
        default: return Value();
    }
}

const char* CIValue::kindName(Kind kind) {
    switch (kind) {
        case Kind::Null: return "nothing";
        case Kind::Number: return "number";
        case Kind::Vector: return "vector";
        case Kind::Color: return "colour";
        case Kind::Image: return "image";
        case Kind::Transform: return "transform";
    }
    return "?";
}

std::string CIValue::description() const {
    char buf[160];
    switch (kind_) {
        case Kind::Number: std::snprintf(buf, sizeof buf, "%g", number_); return buf;
        case Kind::Vector:
            // All four components are printed, then the count: a vector of 1 and 2 reads [1 2 0
            // 0]/2.
            std::snprintf(buf, sizeof buf, "[%g %g %g %g]/%zu", vector_.X(), vector_.Y(), vector_.Z(), vector_.W(),
                          vector_.count());
            return buf;
        case Kind::Color:
            std::snprintf(buf, sizeof buf, "(%g %g %g %g)", color_.red(), color_.green(), color_.blue(),
                          color_.alpha());
            return buf;
        default: return kindName(kind_);
    }
}

bool CIValue::operator==(const CIValue& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::Null: return true;
        // The flag counts too: true and 1.0 both store 1 but are unequal.
        case Kind::Number: return number_ == other.number_ && boolean_ == other.boolean_;
        case Kind::Vector: return vector_ == other.vector_;
        case Kind::Color: return color_ == other.color_;
        case Kind::Image: return image_ == other.image_;
        case Kind::Transform: return transform_ == other.transform_;
    }
    return false;
}
