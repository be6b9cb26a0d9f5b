/*
 * Turns an asset reference into a dictionary value and back.
 */
#include "app/effects/core/VidFXAssetRef.h"

Value VidFXAssetRef::toValue() const {
    Value v = Value::dictionary({{"type", type}, {"name", name}, {"resourceName", resourceName}});
    if (!assetSnapDict.isNull()) v.set("assetSnapDict", assetSnapDict);
    return v;
}

std::optional<VidFXAssetRef> VidFXAssetRef::fromValue(const Value& value) {
    // Only the type is required: a name, resourceName or assetSnapDict that is missing or of the
    // wrong kind leaves its field at the default.
    if (!value.isDictionary() || !value["type"].isInteger()) return std::nullopt;
    VidFXAssetRef asset;
    asset.type = value["type"].toInt();
    if (value["name"].isString()) asset.name = value["name"].asString();
    if (value["resourceName"].isString()) asset.resourceName = value["resourceName"].asString();
    if (value["assetSnapDict"].isDictionary()) asset.assetSnapDict = value["assetSnapDict"];
    return asset;
}
