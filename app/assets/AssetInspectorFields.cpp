#include "app/assets/AssetInspectorFields.h"

#include "platform/foundation/Paths.h"

namespace asset_inspector {
void showPath(ui::TextField* label, ui::TextField* field, const AssetRef::Name& resource, bool shown) {
    shown = shown && resource;
    if (label) label->setHidden(!shown);
    if (!field) return;
    field->setHidden(!shown);
    field->setStringValue(shown ? paths::abbreviateWithTilde(*resource) : "");
}
}  // namespace asset_inspector
