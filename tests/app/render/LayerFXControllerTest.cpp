// A layer's effects tab: local presets of its chain, effect assets appended to it, the last
// chain name in the window title, and the loaded file's attributes written back before the
// layer's snapshot.

#include "RenderTestSupport.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/effects/core/VidFXObject.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/render/compositing/Compositee.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"

#include <filesystem>

namespace {
using namespace rendertest;

// The smallest snapshot used here to create an effect: only its class name, so the settings are
// left to the effect itself.
Value effectSnap(const char* className) { return Value::dictionary({{"className", className}}); }

// The asset item of that name in the pop-up's menu, or nullptr.
Ref<KXMenuItemRep> popUpItem(const Ref<LayerFXController>& fx, const std::string& name) {
    const Ref<PopUpButtonUIObject>& popUp = fx->assetPopUpButton();
    const Ref<KXMenuRep> menu = popUp->buttonMenuRep();
    // The menu's items are searched under the pop-up's shared lock. The item is returned as a Ref,
    // so the caller can still use it after the lock is released.
    std::shared_lock lock(popUp->menuLock());
    return menu ? menu->hierItemWithTitle(name) : nullptr;
}

// Counts the shell's presentations of the asset library.
struct PresentCounter {
    PresentCounter() {
        // The hook captures this counter, so the destructor has to reset it; a hook left installed
        // would write through a dangling pointer in a later test.
        LayerFXController::presentVidFXAssets.install([this] {
            ++count;
            return true;
        });
    }
    ~PresentCounter() { LayerFXController::presentVidFXAssets.reset(); }
    int count = 0;
};

// Each case starts with a blue 64 x 48 layer in the canvas and an empty asset library. fx and
// chain are that layer's own effects tab and chain, so add() and classes() work on the same chain
// the tab saves and recalls.
class LayerFXControllerTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        freshAssetLibrary();
        layer = colorLayer("Effects", {64, 48}, {0, 0, 255, 255});
        c->insertLayers({layer}, 0, nullptr);
        fx = layer->fxController();
        chain = fx->chain();
    }
    // The canvas is taken down before the library, and the library is cleared again so that
    // nothing saved by the last case stays on disk.
    void TearDown() override {
        CanvasTest::TearDown();
        freshAssetLibrary();
    }
    // Each case names its saved chains from "Chain 1": no asset of another case is listed.
    static void freshAssetLibrary() {
        // Both the running instance and its file have to go: a new instance reads the saved chains
        // back from the file, and numbering would then go on from an earlier case.
        AssetMgrVidFX::tearDownMainInstance();
        std::error_code ignored;
        // The error code overload does not throw, so a library that was never saved to disk is no
        // failure.
        std::filesystem::remove(AssetMgrVidFX::defaultLibraryPath(), ignored);
    }
    void add(const char* className) {
        chain->addObject(VidFXChainManager::mainManager()->allocEffectFromSnap(effectSnap(className)));
    }
    std::vector<std::string> classes() {
        std::vector<std::string> out;
        // The loop walks a copy of the array taken under its lock, so the chain is not held locked
        // while the names are collected.
        for (const auto& element : chain->itemArray()->lockCreateArrayCopy()) out.push_back(element->className());
        return out;
    }
    Ref<Layer> layer;
    Ref<LayerFXController> fx;
    Ref<VidFXChain> chain;
};

TEST_F(LayerFXControllerTest, LocalPresetsSaveRecallRenameAndDelete) {
    // Saved while the chain is still empty. Recalling it at the end shows that an empty chain is a
    // valid preset, not a missing one.
    ASSERT_TRUE(fx->saveLocalPreset("None"));
    add("VRAMDelay");
    ASSERT_TRUE(fx->saveLocalPreset("One"));
    add("VidFXObjectCrop");
    ASSERT_TRUE(fx->saveLocalPreset("Two"));
    EXPECT_FALSE(fx->saveLocalPreset("")) << "an empty name";
    EXPECT_EQ(fx->localPresetNames(), (std::vector<std::string>{"None", "One", "Two"}));
    // Saving a preset does not set the last chain name; only applying one does, so the title has
    // no suffix after three saves.
    EXPECT_EQ(fx->controllerWindowTitle(), "Effects FX") << "no chain applied yet";

    // Recalling replaces the chain: it holds a delay and a crop at this point, and only the delay
    // of "One" is left.
    ASSERT_TRUE(fx->recallLocalPreset("One"));
    EXPECT_EQ(classes(), (std::vector<std::string>{"VRAMDelay"}));
    EXPECT_EQ(fx->lastFXChainName(), "One");
    EXPECT_EQ(fx->controllerWindowTitle(), "Effects FX: One");

    EXPECT_FALSE(fx->renameLocalPreset("One", "Two")) << "a name in use";
    EXPECT_FALSE(fx->renameLocalPreset("One", ""));
    EXPECT_FALSE(fx->renameLocalPreset("Three", "Four")) << "no such preset";
    // Renaming changes only the name. "Both" still brings back the two effects saved as "Two", and
    // it keeps its place in the list, as the names at the end show.
    ASSERT_TRUE(fx->renameLocalPreset("Two", "Both"));
    ASSERT_TRUE(fx->recallLocalPreset("Both"));
    EXPECT_EQ(classes(), (std::vector<std::string>{"VRAMDelay", "VidFXObjectCrop"}));
    EXPECT_EQ(fx->controllerWindowTitle(), "Effects FX: Both");

    ASSERT_TRUE(fx->deleteLocalPreset("One"));
    EXPECT_FALSE(fx->deleteLocalPreset("One"));
    EXPECT_FALSE(fx->recallLocalPreset("One"));
    EXPECT_EQ(fx->lastFXChainName(), "Both") << "a refused recall changes nothing";
    ASSERT_TRUE(fx->recallLocalPreset("None"));
    EXPECT_EQ(chain->count(), 0) << "a preset of an empty chain empties it";
    EXPECT_EQ(fx->localPresetNames(), (std::vector<std::string>{"None", "Both"}));
}

TEST_F(LayerFXControllerTest, PresetsTravelInTheSnapshotAndBadEntriesAreSkipped) {
    add("VRAMDelay");
    fx->saveLocalPreset("Delay");
    // The reset empties the chain but leaves the presets, so the snapshot taken next has presets
    // to carry and no effects.
    fx->resetToDefault();
    EXPECT_EQ(chain->count(), 0);
    const Value snap = fx->createSnapshot();
    ASSERT_TRUE(snap["lclPrsts"].isDictionary()) << "presets are saved even with an empty chain";

    Ref<Layer> other = colorLayer("Copy", {64, 48}, {0, 0, 255, 255});
    other->fxController()->loadSnapshot(snap);
    EXPECT_EQ(other->fxController()->localPresetNames(), (std::vector<std::string>{"Delay"}));
    EXPECT_EQ(other->fxController()->lastFXChainName(), "") << "snapshots do not carry the last name";
    ASSERT_TRUE(other->fxController()->recallLocalPreset("Delay"));
    EXPECT_EQ(other->fxController()->chain()->count(), 1);

    // A preset's settings are a dictionary that holds the chain under "fxChainSnap". The chain is
    // empty here, which is enough, since only the names are compared below.
    const Value good = Value::dictionary({{"fxChainSnap", chain->createSnapshot()}});
    Value presets = Value::array();
    // Five of the seven entries lack a usable name or settings and are skipped. The last two share
    // a name, so the list ends up with a single "Kept".
    for (const Value& entry : {Value::dictionary({{"snap", good}}),                        // no name
                               Value::dictionary({{"name", ""}, {"snap", good}}),          // empty name
                               Value::dictionary({{"name", int64_t(3)}, {"snap", good}}),  // no string
                               Value::dictionary({{"name", "Flat"}, {"snap", "text"}}),    // no settings
                               Value("entry"),                                             // no dictionary
                               Value::dictionary({{"name", "Kept"}, {"snap", good}}),
                               Value::dictionary({{"name", "Kept"}, {"snap", Value::dictionary()}})})
        presets.push_back(entry);
    other->fxController()->loadSnapshot(Value::dictionary({{"lclPrsts", Value::dictionary({{"presets", presets}})}}));
    // "Delay" is gone too: a snapshot with a proper list replaces the presets, it does not add to
    // them.
    EXPECT_EQ(other->fxController()->localPresetNames(), (std::vector<std::string>{"Kept"}));
    // When "presets" is a string, a dictionary or a number there is no list to read, and the
    // presets already held must survive.
    for (const Value& list : {Value("presets"), Value::dictionary(), Value(int64_t(7))})
        other->fxController()->loadSnapshot(Value::dictionary({{"lclPrsts", Value::dictionary({{"presets", list}})}}));
    EXPECT_EQ(other->fxController()->localPresetNames(), (std::vector<std::string>{"Kept"}))
        << "a snapshot without a list keeps the presets";
    // This layer was never inserted into the canvas, so the test retires it itself.
    other->prepareToBeDeleted();
}

TEST_F(LayerFXControllerTest, AnAssetAppendsItsEffectsAndNamesTheWindow) {
    // Two effects of another class are put in first, so the comparison can tell appending from
    // replacing and shows the order as well.
    add("VRAMDelay");
    add("VRAMDelay");
    VidFXAssetRef asset;
    asset.type = VidFXAssetRef::kSavedChain;
    asset.name = "Three Crops";
    // A saved-chain asset keeps its effects as an array of snapshots under "itemArray", in the
    // order in which they are appended.
    Value items = Value::array();
    for (int i = 0; i < 3; ++i) items.push_back(effectSnap("VidFXObjectCrop"));
    asset.assetSnapDict = Value::dictionary({{"itemArray", items}});
    fx->loadEffectAsset(asset);
    EXPECT_EQ(classes(), (std::vector<std::string>{"VRAMDelay", "VRAMDelay", "VidFXObjectCrop", "VidFXObjectCrop",
                                                   "VidFXObjectCrop"}));
    EXPECT_EQ(fx->controllerWindowTitle(), "Effects FX: Three Crops");

    // The settings dictionary is left unset. The chain keeps its 2 + 3 effects, yet the asset
    // still counts as the last one applied and its name is taken over.
    VidFXAssetRef empty;
    empty.type = VidFXAssetRef::kSavedChain;
    empty.name = "Nothing";
    fx->loadEffectAsset(empty);
    EXPECT_EQ(chain->count(), 5) << "an asset without effects leaves the chain alone";
    EXPECT_EQ(fx->lastFXChainName(), "Nothing");
}

// A chain saved as an asset is listed in every effects tab's pop-up, also after the library
// restarts; choosing it appends its effects after the ones a chain already has.
TEST_F(LayerFXControllerTest, ASavedChainIsListedEverywhereAndAppendsItsEffects) {
    // Saving a chain asks the shell to show the asset library, so the hook has to be in place
    // before the button is used.
    PresentCounter present;
    add("VRAMDelay");
    add("VidFXObjectCrop");
    EXPECT_FALSE(popUpItem(fx, "Chain 1")) << "nothing saved yet";
    fx->saveAssetButtonUsed(nullptr);
    EXPECT_EQ(present.count, 1) << "the asset library is brought forward";
    Ref<AssetRefVidFXChain> asset = AssetMgrVidFX::mainInstance()->assetWithName("Chain 1");
    ASSERT_TRUE(asset);
    EXPECT_TRUE(asset->deletable());
    EXPECT_EQ(asset->assetSnapDict(), chain->createSnapshot());
    // A missing description becomes an empty string, so the checks below fail with a message
    // instead of throwing. rfind from position 0 is a starts-with test; the text that follows the
    // prefix is not compared.
    const std::string description = asset->fxDescription().value_or("");
    EXPECT_EQ(description.rfind("Created on ", 0), 0u) << description;
    EXPECT_NE(description.find("\ron layer: Effects in project: (null)"), std::string::npos) << description;
    EXPECT_EQ(AssetRefVidFXChain::firstInspectedObject(), asset) << "the new asset is inspected";
    // This pop-up was already searched before the save, so finding the item now proves that an
    // existing menu is updated and not only a newly built one.
    EXPECT_TRUE(popUpItem(fx, "Chain 1")) << "existing pop-ups follow the list";

    // The library restarts from its file.
    ASSERT_TRUE(AssetMgrVidFX::mainInstance()->saveLib());
    // The file must be written before this point, because the instance that held the asset is
    // dropped. The next use of the library starts a new instance that knows only what the file
    // holds.
    AssetMgrVidFX::tearDownMainInstance();
    Ref<Layer> other = colorLayer("Other", {64, 48}, {0, 0, 255, 255});
    const Ref<LayerFXController> otherFX = other->fxController();
    // The three effects are of a class the asset does not contain, so the order check can separate
    // what was there from what was added.
    for (const char* className : {"KXLUT", "KXLUT", "KXLUT"})
        otherFX->chain()->addObject(VidFXChainManager::mainManager()->allocEffectFromSnap(effectSnap(className)));
    Ref<KXMenuItemRep> item = popUpItem(otherFX, "Chain 1");
    ASSERT_TRUE(item) << "a new layer's pop-up lists the saved chain";
    item->NSMenuItemChosen(nullptr);
    std::vector<std::string> classes;
    for (const auto& element : otherFX->chain()->itemArray()->lockCreateArrayCopy())
        classes.push_back(element->className());
    EXPECT_EQ(classes, (std::vector<std::string>{"KXLUT", "KXLUT", "KXLUT", "VRAMDelay", "VidFXObjectCrop"}));
    EXPECT_EQ(otherFX->controllerWindowTitle(), "Other FX: Chain 1");
    // Without the deselection the item would stay the current choice. Choosing it twice adds two
    // effects each time: 3 + 2 + 2 = 7.
    EXPECT_EQ(otherFX->assetPopUpButton()->selectedItemIndex(), -1) << "the pop-up is deselected";
    item->NSMenuItemChosen(nullptr);
    EXPECT_EQ(otherFX->chain()->count(), 7) << "so the same asset can be chosen again";
    other->prepareToBeDeleted();
}

TEST_F(LayerFXControllerTest, ChoosingAnAssetOnTheMasterTabChangesTheMainOutput) {
    Canvas::setApplyFXToDuplicateFrames(true);  // the still source repeats its frame
    const Ref<LayerFXController> master = c->fxController();
    const auto centre = [&] {
        Picture p = renderMainOutput();
        // A failed render gives a picture of no width; a default colour is returned then, and no
        // pixel is read out of range.
        return p.width ? p.at(p.width / 2, p.height / 2) : RGBA{};
    };
    const RGBA before = centre();
    EXPECT_TRUE(near(before, {0, 0, 255, 255})) << before;
    // CIMaskToAlpha is a Core Image filter that turns brightness into the alpha of a white image,
    // so the blue centre pixel cannot come through unchanged.
    chain->addObject(VidFXChainManager::mainManager()->allocEffectFromSnap(
        Value::dictionary({{"className", "CIFXObject"}, {"resourcePath", "CIMaskToAlpha"}})));
    ASSERT_EQ(chain->count(), 1);
    fx->saveAssetButtonUsed(nullptr);
    // The layer's chain is emptied after the save, so a later change of the output can come only
    // from the main output's own tab.
    chain->prepAndRemoveAllObjects();
    EXPECT_TRUE(near(centre(), before)) << "the layer's own chain is empty again";
    Ref<KXMenuItemRep> item = popUpItem(master, "Chain 1");
    ASSERT_TRUE(item);
    item->NSMenuItemChosen(nullptr);
    EXPECT_EQ(master->chain()->count(), 1);
    const RGBA after = centre();
    EXPECT_FALSE(near(after, before)) << after;
    EXPECT_EQ(master->controllerWindowTitle(), "Canvas/Main Output FX: Chain 1");
}

TEST_F(LayerFXControllerTest, ShowingTheAssetsPreviewsTheTabsSource) {
    PresentCounter present;
    Ref<LayerFXController> master = c->fxController();
    // This tab has no layer, like the main output's, but carries another title. It has no source
    // to preview, so its click must neither present the library nor change the preview.
    Ref<LayerFXController> retitled = LayerFXController::initWithLayer(nullptr);
    retitled->setControllerTabTitle("Elsewhere FX");
    struct Case {
        Ref<LayerFXController> tab;
        std::string source;  // empty: nothing happens
    };
    for (const Case& k : std::vector<Case>{{retitled, ""}, {fx, "Effects"}, {master, "Main Output"}}) {
        SCOPED_TRACE(k.tab->controllerTabTitle());
        // The counter and the inspector are shared by all three tabs, so each round compares with
        // the values read just before its click.
        const int presented = present.count;
        const std::string previous = AssetRefVidFXChain::inspectorInstance()->previewSourceName();
        k.tab->showAssetsClicked(nullptr);
        EXPECT_EQ(present.count, presented + (k.source.empty() ? 0 : 1));
        EXPECT_EQ(AssetRefVidFXChain::inspectorInstance()->previewSourceName(), k.source.empty() ? previous : k.source);
    }
    // With an asset listed, one is inspected.
    fx->saveAssetButtonUsed(nullptr);
    // Clearing both the inspection and the selected row leaves nothing to fall back on, so the
    // click has to pick an asset itself.
    AssetRefVidFXChain::uninspectAll();
    AssetMgrVidFX::mainInstance()->selectAssetRow(kNotFound);
    master->showAssetsClicked(nullptr);
    EXPECT_EQ(AssetRefVidFXChain::firstInspectedObject(), AssetMgrVidFX::mainInstance()->assetWithName("Chain 1"));
    retitled->prepareToBeDeleted();
}

// The save button's model sends the save action; its settings travel in the snapshot only when
// they differ from the default, and a snapshot without them resets the button.
TEST_F(LayerFXControllerTest, TheSaveButtonSavesAndIsStoredOnlyWhenNotDefault) {
    add("VRAMDelay");
    // Setting the value on the button's model is a press: it runs the save action without any
    // view.
    fx->saveAssetButton()->setBoolValue(true);
    EXPECT_TRUE(AssetMgrVidFX::mainInstance()->assetWithName("Chain 1")) << "pressing the button saves the chain";
    EXPECT_FALSE(fx->createSnapshot().has("saveAsset"));

    // A receiver is enough to make the button differ from its default, and only then does its key
    // appear in the snapshot.
    fx->saveAssetButton()->createNewReceiver();
    const Value snap = fx->createSnapshot();
    ASSERT_TRUE(snap["saveAsset"].isDictionary());
    Ref<Layer> other = colorLayer("Other", {64, 48}, {0, 0, 255, 255});
    const Ref<ButtonUIObject> button = other->fxController()->saveAssetButton();
    other->fxController()->loadSnapshot(snap);
    EXPECT_EQ(button->receiverArray()->lockCount(), 1u);
    // The next saved chain would be named "Chain 2", so its absence shows that restoring the
    // button did not run the save action.
    EXPECT_FALSE(AssetMgrVidFX::mainInstance()->assetWithName("Chain 2")) << "loading does not press it";
    // This snapshot is valid but has no "saveAsset" key. The receiver loaded a moment ago must go,
    // or a tab would keep settings from an earlier snapshot.
    other->fxController()->loadSnapshot(Value::dictionary({{"fxChainSnap", chain->createSnapshot()}}));
    EXPECT_EQ(button->receiverArray()->lockCount(), 0u) << "absent: reset to the default";
    EXPECT_TRUE(button->defaultState());
    other->prepareToBeDeleted();
}

// The asset pop-up's settings travel in the snapshot only when they differ from the default;
// a snapshot without them resets the pop-up.
TEST_F(LayerFXControllerTest, TheAssetPopUpIsStoredOnlyWhenNotDefault) {
    EXPECT_FALSE(fx->createSnapshot().has("fxPopUp"));
    fx->assetPopUpButton()->createNewReceiver();
    const Value snap = fx->createSnapshot();
    ASSERT_TRUE(snap["fxPopUp"].isDictionary());
    Ref<Layer> other = colorLayer("Other", {64, 48}, {0, 0, 255, 255});
    const Ref<PopUpButtonUIObject> popUp = other->fxController()->assetPopUpButton();
    other->fxController()->loadSnapshot(snap);
    EXPECT_EQ(popUp->receiverArray()->lockCount(), 1u);
    EXPECT_FALSE(popUp->defaultState());
    // The snapshot holds only an empty preset dictionary. The missing "fxPopUp" key alone has to
    // clear the receiver loaded above.
    other->fxController()->loadSnapshot(Value::dictionary({{"lclPrsts", Value::dictionary()}}));
    EXPECT_TRUE(popUp->defaultState()) << "absent: reset to the default";
    other->prepareToBeDeleted();
}

TEST_F(LayerFXControllerTest, TabTitles) {
    EXPECT_EQ(fx->controllerTabTitle(), "Effects FX");
    // A controller without a layer takes the main output's title once the title is updated; with
    // no chain applied, window and tab titles are equal.
    Ref<LayerFXController> master = LayerFXController::initWithLayer(nullptr);
    master->updateControllerTabTitle();
    EXPECT_EQ(master->controllerTabTitle(), "Canvas/Main Output FX");
    EXPECT_EQ(master->controllerWindowTitle(), "Canvas/Main Output FX");
    fx->updateUIItemDescriptionsWithLayerName("");
    fx->updateControllerTabTitle();
    EXPECT_EQ(fx->controllerTabTitle(), "??? FX");
    master->prepareToBeDeleted();
}

// The loaded file's stored attributes are refreshed before the layer's snapshot, and what a
// revert-on-eject file replaced comes back on a layer restored from that snapshot.
TEST_F(LayerFXControllerTest, TheLoadedFilesAttributesFollowTheLayerSnapshot) {
    // Item stands in for a library item. It records what the layer writes into attrs, and because
    // it reverts on eject, the layer has to remember the values the file replaces.
    struct Item : LayerFileItem {
        Value attributes() const override { return attrs; }
        void setAttribute(const Value& value, const std::string& key) override { attrs.set(key, value); }
        bool revertOnEject() const override { return true; }
        bool isLocked() const override { return false; }
        bool isReadOnly() const override { return false; }
        int64_t itemType() const override { return 1; }
        std::string filePath() const override { return "/media/clip.mov"; }
        Value attrs = Value::dictionary({{"compOpacity", 1.0}});
    };
    struct File : Object {
        std::shared_ptr<Item> item = std::make_shared<Item>();
    };
    const Ref<File> file = makeObject<File>();
    const std::shared_ptr<Item> item = file->item;
    // The hook turns the player's object into its item and answers nullptr for any other object.
    // It outlives the test body unless reset, so it is reset at the end.
    layerservices::fileItemFor.install([](const Ref<Object>& o) -> std::shared_ptr<LayerFileItem> {
        auto f = std::dynamic_pointer_cast<File>(o);
        return f ? f->item : nullptr;
    });
    // Three opacities are in play: 0.5 is the layer's own, 1.0 comes with the file, and 0.25 is
    // set while the file plays. Each check below expects a particular one of them.
    layer->compController()->setOpacity(0.5);
    const Ref<LayerSrcController> src = layer->srcController();
    src->filePlayerWillLoadFile(file);
    layer->compController()->setOpacity(0.25);
    const Value snap = layer->createSnapshot();
    EXPECT_EQ(item->attrs["compOpacity"], Value(0.25)) << "written back before the snapshot";

    Ref<Layer> restored = colorLayer("Restored", {64, 48}, {0, 0, 255, 255});
    restored->loadSnapshot(snap);
    EXPECT_DOUBLE_EQ(restored->compController()->compositee()->opacity(), 0.25);
    // The restored layer never loaded the file itself, so the 0.5 it returns to can only have come
    // with the snapshot. The second argument says that the eject leaves the layer empty.
    restored->layerSrcDidEjectFile(nullptr, true);
    EXPECT_DOUBLE_EQ(restored->compController()->compositee()->opacity(), 0.5) << "the layer's own value returns";

    // The player announces the eject before it happens, and then reports that the user caused it.
    // After both, the layer no longer writes to this item, so 0.75 never reaches it.
    src->filePlayerWillEjectFile(file);
    src->filePlayerUserEjectedFile();
    layer->compController()->setOpacity(0.75);
    layer->createSnapshot();
    EXPECT_EQ(item->attrs["compOpacity"], Value(0.25)) << "an ejected file is left alone";
    layerservices::fileItemFor.reset();
    restored->prepareToBeDeleted();
}

}  // namespace

TEST_F(LayerFXControllerTest, ASettingChangedOverAStillSourceShowsAtTheNextFrame) {
    const auto centre = [&] {
        Picture p = renderMainOutput();
        return p.width ? p.at(p.width / 2, p.height / 2) : RGBA{};
    };
    const RGBA plain = centre();
    chain->addObject(VidFXChainManager::mainManager()->allocEffectFromSnap(
        Value::dictionary({{"className", "CIFXObject"}, {"resourcePath", "CIMaskToAlpha"}})));
    // The chain hands out its first element as a general type; the cast gives access to the
    // wet/dry slider and the bypass used below.
    auto effect = std::dynamic_pointer_cast<VidFXObject>(chain->itemArray()->lockFirstObject());
    ASSERT_TRUE(effect);
    const RGBA masked = centre();
    ASSERT_FALSE(near(masked, plain)) << masked;
    EXPECT_TRUE(near(centre(), masked)) << "the repeated frame keeps the effect's output";
    EXPECT_FALSE(fx->effectsChangedSinceLastFrame());

    // The source repeats its frame, and the effects are not applied to repeats: a change of
    // the effect's settings must still reach the output.
    effect->wetDrySlider()->setValueWithRangedValue(0, true, true);
    // The change is flagged at once and the next render clears the flag. At 0 the output is wholly
    // the untreated picture and at 1 wholly the effect's, so plain and masked serve as the
    // expected colours.
    EXPECT_TRUE(fx->effectsChangedSinceLastFrame());
    EXPECT_TRUE(near(centre(), plain)) << "wet/dry at 0";
    EXPECT_FALSE(fx->effectsChangedSinceLastFrame()) << "then it rests again";
    effect->wetDrySlider()->setValueWithRangedValue(1, true, true);
    EXPECT_TRUE(near(centre(), masked));
    // Bypassing has to reach a repeated frame just as a slider change does, even though the source
    // delivers nothing new.
    effect->setEnableState(false);
    EXPECT_TRUE(near(centre(), plain)) << "bypassed";
}
