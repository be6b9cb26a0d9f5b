#pragma once
// An asset of the library as the effect factory reads it. Its type is the stored number of the
// effect kind that hosts its resource (or a saved chain, or a built-in effect by class name).

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

inline constexpr const char* kAssetRefDragType = "com.Tallok.ASSETREFDRAGTYPE";

// What the factory reads of an asset of the library.
struct VidFXAssetRef {
    enum Type : int64_t {
        kCoreImage = 1,
        kQuartzComposer = 2,
        kFFGL = 3,
        kSavedChain = 5,
        kBuiltIn = 10,
        kISF = 12,
        kVuo = 13,
    };
    int64_t type = 0;
    std::string name;
    std::string resourceName;
    Value assetSnapDict;

    // As it travels on pasteboards: {"type", "name", "resourceName", "assetSnapDict"}.
    Value toValue() const;
    // nullopt unless the value is such a dictionary with an integer type.
    static std::optional<VidFXAssetRef> fromValue(const Value& value);
};

// What carries an asset where the effects meet it without knowing the library (the represented
// object of an asset pop-up's item).
class VidFXAssetProtocol {
public:
    virtual ~VidFXAssetProtocol() = default;
    virtual VidFXAssetRef vidFXAssetRef() const = 0;
};
