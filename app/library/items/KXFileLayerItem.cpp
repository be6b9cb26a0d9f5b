/*
 * Wraps an object as an attribute source when its cast to KXFile succeeds.
 */
#include "app/library/items/KXFileLayerItem.h"

std::shared_ptr<LayerFileItem> KXFileLayerItem::forObject(const Ref<Object>& item) {
    Ref<KXFile> file = std::dynamic_pointer_cast<KXFile>(item);
    return file ? std::make_shared<KXFileLayerItem>(file) : nullptr;
}
