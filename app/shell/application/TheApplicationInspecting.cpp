// TheApplication: the groups of inspectors emptied together.

#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefCompMode.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "app/assets/AssetRefTXTIMG.h"
#include "app/assets/AssetRefVidFXChain.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/filebrowser/MediaPageInspector.h"
#include "app/library/items/KXFile.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/render/panels/LayerPanels.h"
#include "app/shell/application/TheApplication.h"
#include "app/video_io/LiveInputTab.h"

namespace {
// Works on UIBuilder's class-level inspector, not on one belonging to a group, so assets, layers,
// files and plug-ins all empty the same panels.
void uninspectParameterPanels() { UIBuilder::classInspector()->uninspectAll(); }
// The source, group, effects and composition inspectors.
void uninspectLayerPanels() { LayerPanels::inspectOnly(nullptr); }
void uninspectLibraryItems() {
    KXFile::uninspectAll();
    MediaPageInspector::shared()->uninspectAll();
}
}  // namespace

void TheApplication::uninspectNumFXChains() { NumFXChain::uninspectAll(); }

// Takes the file and media page inspectors along with the asset ones, but makes no call for the
// layer panels or the buffer preview.
void TheApplication::uninspectAssets() {
    uninspectLibraryItems();
    AssetRefNumFXChain::uninspectAll();
    AssetRefCompMode::uninspectAll();
    AssetRefVidFXChain::uninspectAll();
    AssetRefTXTIMG::uninspectAll();
    uninspectParameterPanels();
}

void TheApplication::uninspectLayers() {
    uninspectLayerPanels();
    uninspectParameterPanels();
}

// Of the asset inspectors only the buffer preview is emptied here; the chain, composition mode and
// text/image ones are left to uninspectAssets.
void TheApplication::uninspectFiles() {
    uninspectLibraryItems();
    uninspectLayerPanels();
    uninspectParameterPanels();
    AssetRefBufferViewInspector::mainInstance()->uninspectAll();
}

// nullopt names no kind to spare, so the tabs of every kind are emptied. The preview is the same
// main instance that uninspectFiles empties.
void TheApplication::uninspectVideoInputs() {
    LiveInputTab::uninspectKindsOtherThan(std::nullopt);
    AssetRefBufferViewInspector::mainInstance()->uninspectAll();
}

void TheApplication::uninspectPlugins() {
    KXPlugin::uninspectAll();
    uninspectParameterPanels();
}
