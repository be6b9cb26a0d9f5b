/*
 * Translates between the port type codes, their display names and the type texts of composition
 * files, and guards the values attached to one port. Name and type are fixed at construction, so
 * they are read without a lock; the four optional values and the control flag may change later,
 * and each access to them takes the port's own mutex. Getters return copies, which later setters
 * leave untouched.
 */
#include "kits/vuokit/KXVuoCompositionPort.h"

#include <array>

namespace {
struct TypeEntry {
    int64_t type;
    const char* name;
    const char* text;
};
// Both lookups scan this table and fall back to Undefined, so a type without a row has no name and
// no type text. Matching is exact: "VuoPoint2d" gives KXVuoPortTypePoint2D, "VuoPoint2D" gives
// Undefined.
constexpr std::array<TypeEntry, 9> kTypes{{
    {KXVuoPortTypeImage, "Image", "VuoImage"},
    {KXVuoPortTypeReal, "Real", "VuoReal"},
    {KXVuoPortTypeInteger, "Integer", "VuoInteger"},
    {KXVuoPortTypeColor, "Color", "VuoColor"},
    {KXVuoPortTypeBoolean, "Boolean", "VuoBoolean"},
    {KXVuoPortTypePoint2D, "Point2D", "VuoPoint2d"},
    {KXVuoPortTypeText, "Text", "VuoText"},
    {KXVuoPortTypeTree, "Tree", "VuoTree"},
    {KXVuoPortTypeRealList, "RealList", "VuoList_VuoReal"},
}};
}  // namespace

Ref<KXVuoCompositionPort> KXVuoCompositionPort::createWithPortType(int64_t type, const std::string& name) {
    return makeObject<KXVuoCompositionPort>(type, name);
}

const char* KXVuoCompositionPort::nameOfPortType(int64_t type) {
    for (const TypeEntry& e : kTypes)
        if (e.type == type) return e.name;
    return "Undefined";
}

int64_t KXVuoCompositionPort::portTypeForTypeText(const std::string& text) {
    for (const TypeEntry& e : kTypes)
        if (text == e.text) return e.type;
    return KXVuoPortTypeUndefined;
}

// Setting nullopt clears the value. A value is stored as given, without a check against the port's
// type or the other bounds.
#define KXVUO_PORT_VALUE(getter, setter, field)                      \
    std::optional<KXVuoValue> KXVuoCompositionPort::getter() const { \
        std::lock_guard lock(lock_);                                 \
        return field;                                                \
    }                                                                \
    void KXVuoCompositionPort::setter(std::optional<KXVuoValue> v) { \
        std::lock_guard lock(lock_);                                 \
        field = std::move(v);                                        \
    }
KXVUO_PORT_VALUE(minVal, setMinVal, min_)
KXVUO_PORT_VALUE(maxVal, setMaxVal, max_)
KXVUO_PORT_VALUE(defaultVal, setDefaultVal, default_)
KXVUO_PORT_VALUE(stepVal, setStepVal, step_)
#undef KXVUO_PORT_VALUE

bool KXVuoCompositionPort::wantsUI() const {
    std::lock_guard lock(lock_);
    return wantsUI_;
}

void KXVuoCompositionPort::setWantsUI(bool flag) {
    std::lock_guard lock(lock_);
    wantsUI_ = flag;
}

std::string KXVuoCompositionPort::description() const {
    return std::string("<KXVuoCompPort, ") + nameOfPortType(portType_) + ", " + portName_ + ">";
}
