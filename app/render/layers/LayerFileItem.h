#pragma once
// A library item as a layer sees it when it loads or ejects one: its stored per-file attributes
// and the flags that decide whether they are reverted on eject and written back. The library
// sits above the layers, so its items reach them through this interface.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Hook.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class LayerFileItem {
public:
    virtual ~LayerFileItem() = default;
    // A copy of the stored attributes (a dictionary).
    virtual Value attributes() const = 0;
    virtual void setAttribute(const Value& value, const std::string& key) = 0;
    virtual bool revertOnEject() const = 0;
    virtual bool isLocked() const = 0;
    virtual bool isReadOnly() const = 0;
    // The library's item type (1 movie, 3 image, 4 text, ...); a clip answers its media file's.
    virtual int64_t itemType() const = 0;
    // The item's path, as the change notice names it.
    virtual std::string filePath() const = 0;
    // The path of what plays: a clip answers its media file's.
    virtual std::string mediaFilePath() const { return filePath(); }
};

// Posted (main thread) when a file's stored attributes were edited; user info {"filePath": path}.
inline constexpr const char* kKXFileAttributesDidChange = "KXFileAttributesDidChange";

namespace layerservices {
// The attribute side of an item a layer's player loads or ejects (nullptr: none).
extern Hook<std::shared_ptr<LayerFileItem>(const Ref<Object>& item)> fileItemFor;
}  // namespace layerservices
