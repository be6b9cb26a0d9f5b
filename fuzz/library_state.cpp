// Collection and clip files on arbitrary bytes: whatever the property-list reader accepts is
// restored into a collection and a clip without crashing, and no child escapes its folder.
#include <cstdint>
#include <cstdlib>

#include "app/library/kinds/KXFileClip.h"
#include "app/library/kinds/KXFileCollection.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = plist::parse(Value::Data(data, data + size));
    if (!value || !value->isDictionary()) return 0;
    auto collection = KXFileCollection::createWithName("fuzz");
    collection->setIsReadOnly(false);
    collection->loadSnapshot(*value);
    for (const auto& child : collection->contents())
        if (child->filePath().find("/../") != std::string::npos) std::abort();
    auto clip = KXFileClip::createFileClipWithFile(nullptr, nullptr);
    clip->loadSnapshot(*value);
    clip->prepareToBeDeleted();
    collection->prepareToBeDeleted();
    return 0;
}
