// The video-effect library file on arbitrary bytes: whatever the property-list reader accepts
// merges into a library without crashing, and the merged library saves and builds its menu.
#include <cstdint>

#include "app/assets/AssetMgrVidFX.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = plist::parse(Value::Data(data, data + size));
    if (!value) return 0;
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath("/nonexistent/SavedVidFXChains");
    library->mergeLibrary(*value);
    (void)library->createLibrarySnapshot();
    (void)library->createMenuRepForAssets();
    for (int row = 0; row < library->numberOfCategoryRows(); ++row) library->selectCategoryRow(row);
    library->makeSureAtLeastOneFXIsInspected();
    AssetRefVidFXChain::uninspectAll();
    library->prepareToBeDeleted();
    return 0;
}
