#pragma once
// One published port of a Vuo composition: its name and type, the suggested range, step and
// default the file gives (each absent when the file gives none), and whether the host builds a
// control for it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/ColorValue.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// Real and Integer ports hold doubles, Boolean ports bools, Point2D ports points, Color ports
// colours, Text ports strings, Tree ports a property-list dictionary (names to numbers, strings
// and dictionaries below them) and RealList ports lists of doubles.
using KXVuoValue = std::variant<double, bool, gfx::Point, gfx::ColorValue, std::string, Value, std::vector<double>>;

enum KXVuoPortType : int64_t {
    KXVuoPortTypeUndefined = 0,
    KXVuoPortTypeImage = 1,
    KXVuoPortTypeReal = 2,
    KXVuoPortTypeInteger = 3,
    KXVuoPortTypeColor = 4,
    KXVuoPortTypeBoolean = 5,
    KXVuoPortTypePoint2D = 6,
    KXVuoPortTypeText = 7,
    KXVuoPortTypeTree = 8,
    KXVuoPortTypeRealList = 9,
};

class KXVuoCompositionPort : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXVuoCompositionPort> createWithPortType(int64_t type, const std::string& name);
    // "Image", "Real", ... ("Undefined" for any other value).
    static const char* nameOfPortType(int64_t type);
    // The type of a type text of the file ("VuoImage", ...); Undefined for any other text.
    static int64_t portTypeForTypeText(const std::string& text);

    const std::string& portName() const { return portName_; }
    int64_t portType() const { return portType_; }
    std::optional<KXVuoValue> minVal() const;
    std::optional<KXVuoValue> maxVal() const;
    std::optional<KXVuoValue> defaultVal() const;
    std::optional<KXVuoValue> stepVal() const;
    void setMinVal(std::optional<KXVuoValue> v);
    void setMaxVal(std::optional<KXVuoValue> v);
    void setDefaultVal(std::optional<KXVuoValue> v);
    void setStepVal(std::optional<KXVuoValue> v);
    bool wantsUI() const;
    void setWantsUI(bool flag);

    // "<KXVuoCompPort, Real, amount>"
    std::string description() const override;

protected:
    KXVuoCompositionPort(int64_t type, std::string name) : portName_(std::move(name)), portType_(type) {}

private:
    const std::string portName_;
    const int64_t portType_;
    mutable std::mutex lock_;
    std::optional<KXVuoValue> min_, max_, default_, step_;
    bool wantsUI_ = false;
};
