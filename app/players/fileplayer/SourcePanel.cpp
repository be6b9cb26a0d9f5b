/*
 * Builds the two attribute groups a generator source lists, each wrapping a single child
 * descriptor that carries a key given by the caller.
 */
#include "app/players/fileplayer/SourcePanel.h"

std::vector<Ref<FileAttributeDescriptor>> SourcePanel::descriptors(const std::string& presetKey,
                                                                   const std::string& groupKey,
                                                                   const std::string& panelKey) {
    auto preset = FileAttributeDescriptor::attributeWithKey(presetKey, "localPresetItem",
                                                            "Source Control Section Preset Item", 3, {});
    auto panel =
        FileAttributeDescriptor::attributeWithKey(panelKey, "filterHolder.uiBuilder", "Source Controls", 3, {});
    // The preset group's own key is fixed, while the panel group's comes from the caller. Each
    // group repeats its child's key path and title, so the keys tell them apart.
    return {FileAttributeDescriptor::attributeWithKey("localPresetItemGroup", "localPresetItem",
                                                      "Source Control Section Preset Item", 1, {preset}, 10),
            FileAttributeDescriptor::attributeWithKey(groupKey, "filterHolder.uiBuilder", "Source Controls", 1, {panel},
                                                      9)};
}
