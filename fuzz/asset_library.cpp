// The video-effect, composition-mode and text/image source library files on arbitrary bytes:
// whatever the property-list reader accepts merges into each library without crashing, and the
// merged libraries save and build their menus; the same bytes dropped on a favourite row as an
// asset drag are taken or refused without crashing.
#include <cstdint>

#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as an asset drag dropped on a favourite row.
    Ref<AssetMgrVidFX> target = AssetMgrVidFX::initWithLibraryPath("/nonexistent/SavedVidFXChains");
    target->createNewFavorite();
    (void)target->dropAssetDataOnCategoryRow(Value::Data(data, data + size), target->firstFavoriteRow());
    target->prepareToBeDeleted();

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

    Ref<AssetMgrCompModes> modes = AssetMgrCompModes::initWithLibraryPath("/nonexistent/SavedCompModes");
    modes->rawAssets()->lockAddObject(AssetRefCompMode::createWithType(AssetRefCompMode::kGLSLType));
    modes->mergeLibrary(*value);
    modes->mergeLibrary(*value);  // a second pass finds what the first made
    (void)modes->createLibrarySnapshot();
    (void)modes->createMenuRepForAssets();
    modes->prepareToBeDeleted();

    Ref<AssetMgrTXTIMG> sources = AssetMgrTXTIMG::initWithLibraryPath("/nonexistent/SavedTXTIMGSrcs");
    sources->mergeLibrary(*value);
    sources->mergeLibrary(*value);
    (void)sources->createLibrarySnapshot();
    (void)sources->createMenuRepForTXTAssets();
    (void)sources->createMenuRepForIMGAssets();
    (void)sources->firstVuoTXTAsset();
    for (int row = 0; row < sources->numberOfCategoryRows(); ++row) sources->selectCategoryRow(row);
    sources->duplicateAssetsAtRows({0});
    sources->prepareToBeDeleted();
    return 0;
}
