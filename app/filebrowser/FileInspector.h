#pragma once
// The inspector of library items ("File Inspector"). It shows the name, path (a clip's media
// path), information and description of the inspected items, a lock box (on: not locked) and a
// revert-on-eject box, both mixed when the items differ, and lets the user store per-item
// attributes that every layer playing an item applies on load: settings of its source, its
// effect chain and its composition.
//
// To show and set them it owns a layer-less set of the three layer controllers (source with its
// own file player, effect chain, composition). A single inspected item plays in that source
// with its stored attributes applied; its frames, cropped and through the effect chain, feed
// the shared "Preview" panel. Every attribute the controllers publish is an editor in one of
// two attribute chains (Source, Composition); the effect chain is edited in the FX tab, where
// "Store FX Chain" says whether the items store it. The Outline tab lists the same attributes
// as a table ("Name", "Stored", "Value"). Apply writes the enabled editors into every inspected
// item and posts "KXFileAttributesDidChange" with {"filePath"} for each; Revert brings back
// what the items held at the last refresh; Cancel reverts and stops inspecting; Set Icon makes
// the item's icon from the next preview frame (256 points on its longer side).
//
// Threads: the panel, refresh and the editors run on the main thread; the preview source's
// load reports come from its loader thread and are applied on the main thread (leaving what
// the user has edited since the refresh); previewBuffer runs on the render thread and only
// tries lock_, skipping the frame while a refresh or a load holds it.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/library/items/FileAttributeDescriptor.h"
#include "app/render/controllers/CompositeeControllerDelegate.h"

class CompositeeController;
class FIChainObject;
class FilePlayer;
class FileInspectorTriggerController;
class KXFile;
class KXNSTabView;
class LayerFXController;
class LayerSrcController;
namespace ui {
class Button;
class ScrollView;
class TextField;
class View;
}  // namespace ui

class FileInspector : public InspectorObject,
                      public BufferPreviewSource,
                      public FileAttributeOwner,
                      public CompositeeControllerDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "File Inspector";
    static constexpr int kIconSide = 256;

    // The one inspector, made with its views and controllers at first use.
    static Ref<FileInspector> shared();
    // The shell's tear-down: the instance and its preview player go; the next use makes both
    // anew.
    static void tearDown();

    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override;
    // Both write the enabled editors first.
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    bool refresh() override;
    void prepareToBeDeleted() override;
    std::vector<Ref<KXFile>> files() const;

    // ---- attributes
    // Up to three groups: "srcControllerKey" ("Source", the preview player's list),
    // "fxControllerKey" ("FX": the preset "FXChain") and "compControllerKey" ("Composition").
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    std::vector<Ref<FileAttributeDescriptor>> sourceAttributes();
    // With an image-filter composition mode, its parameter panel ("CompositeeCIUIBuilder",
    // stored as "ciCompUI") follows the crop.
    std::vector<Ref<FileAttributeDescriptor>> compositionAttributes();
    Value valueForAttributeKey(const std::string& key) override;
    void setValueForAttributeKey(const Value& value, const std::string& key) override;
    void loadAttributesFromFile(const Ref<KXFile>& item);
    // "compCompositionMode" (or its control) first, then "compPosMode" (or its control), then
    // the rest.
    void loadAttributesFromDictionary(const Value& dict);
    // The preview's control object of an editor group (a slider, button or pop-up model).
    Ref<Object> controlForAttributeGroup(const Ref<FileAttributeDescriptor>& group);
    Ref<Object> controlForGroupKey(const std::string& groupKey);

    // ---- editors
    // Rebuilds both attribute chains from the controllers' lists (main thread; queued from
    // elsewhere).
    void updateAttributeChains();
    std::vector<Ref<FIChainObject>> srcChain() const;
    std::vector<Ref<FIChainObject>> compChain() const;
    // The editor of that descriptor key in either chain, or nullptr.
    Ref<FIChainObject> editorForKey(const std::string& key) const;
    // An editor collapsed or expanded: the chains are laid out again.
    void chainLayoutChanged();
    void setAttributesNeedRefresh(bool flag);
    // The user changed that attribute in an editor (main thread): until the next refresh, a
    // load report of the preview source leaves its keys as the user set them.
    void noteUserEdit(const Ref<FileAttributeDescriptor>& descriptor);

    // ---- writing
    void writeFileAttributesToFiles();
    // Every key the item already stores gets the preview's current value; nothing is added.
    void writeAttributesToFile(const Ref<KXFile>& item);

    // ---- panel actions
    void descriptionFieldUsed();
    void lockButtonUsed();
    void revertSettingsButtonUsed();
    void enableFXChainAttributeButtonUsed();
    void updateIconButtonUsed();
    void applyChangedButtonUsed();
    void revertButtonUsed();
    void cancelButtonUsed();

    void resetToDefault();
    double playerFPS() const;
    void setLastCanvasSize(gfx::Size size);

    // ---- preview (render thread)
    Ref<KXBuffer> previewBuffer() override;
    bool fileIsLoading() const { return fileIsLoading_.load(); }
    bool iconNeedsUpdate() const { return iconNeedsUpdate_.load(); }

    const Ref<LayerSrcController>& srcController() const { return srcController_; }
    const Ref<LayerFXController>& fxController() const { return fxController_; }
    const Ref<CompositeeController>& compController() const { return compController_; }
    Ref<FilePlayer> filePlayer() const;

    // ---- views
    static constexpr const char* kTabTitles[] = {"Attributes", "Source", "FX", "Composition", "Outline"};
    const Ref<KXNSTabView>& tabView() const { return tabView_; }
    const Ref<ui::TextField>& nameField() const { return nameField_; }
    const Ref<ui::TextField>& pathField() const { return pathField_; }
    const Ref<ui::TextField>& infoField() const { return infoField_; }
    const Ref<ui::TextField>& descriptionField() const { return descriptionField_; }
    const Ref<ui::Button>& lockBox() const { return lockBox_; }
    const Ref<ui::Button>& revertOnEjectBox() const { return revertBox_; }
    const Ref<ui::Button>& enableFXChainAttributeButton() const { return storeFXBox_; }
    const Ref<ui::Button>& applyButton() const { return applyButton_; }
    const Ref<ui::Button>& revertButton() const { return revertButton_; }
    const Ref<ui::Button>& cancelButton() const { return cancelButton_; }
    const Ref<ui::Button>& setIconButton() const { return setIconButton_; }
    const Ref<FileInspectorTriggerController>& triggerController() const { return triggerController_; }

    // CompositeeControllerDelegate
    void opacityChanged(double) override {}
    void compModeChanged() override { updateAttributeChains(); }

protected:
    FileInspector() = default;

private:
    void makeControllers();
    void buildViews();  // FileInspectorInterface.cpp
    void layoutChain(const std::vector<Ref<FIChainObject>>& chain, const Ref<ui::ScrollView>& scroll);
    void showSingleItem(const Ref<KXFile>& item);
    void showSeveralItems(const std::vector<Ref<KXFile>>& items);
    void showPreview(bool on);
    // The preview source's reports (its loader thread or the caller's); a load is applied on
    // the main thread.
    void sourceLoaded();
    void applyLoadedAttributes();
    // Adds what the editors and the preview's chain were changed in since the last load to the
    // keys the user edited (main thread).
    void noteEditsSinceLastLoad();
    void sourceWillEject(const Ref<Object>& item);
    // Several items agree on a stored value: the preview shows it, so no editor starts from a
    // value an earlier item left.
    void loadAgreedAttributes(const std::vector<Ref<KXFile>>& items);
    // Loads what the user has not edited since the refresh.
    void loadKeepingUserEdits(Value dict);
    void captureIcon(const Ref<KXBuffer>& image);
    void rebuildChains();

    Ref<LayerSrcController> srcController_;
    Ref<FilePlayer> player_;
    Ref<LayerFXController> fxController_;
    Ref<CompositeeController> compController_;

    std::atomic<bool> iconNeedsUpdate_{false}, updatingAttributes_{false}, fileIsLoading_{false},
        revertingAttributes_{false}, attributesNeedRefresh_{false}, previewing_{false};
    std::recursive_mutex lock_;                     // refresh, preview frames and icon capture
    std::map<std::string, Value> revertSnapshots_;  // by item path, from the last refresh (main)
    WeakRef<KXFile> loadingItem_;                   // the single item the preview loads
    std::set<std::string> userEditedKeys_;          // since the last refresh (main)
    Value fxChainShown_;                            // the preview's chain after the last load (main)

    mutable std::mutex chainsLock_;
    std::vector<Ref<FIChainObject>> srcChain_, compChain_;

    Ref<KXNSTabView> tabView_;
    Ref<ui::TextField> nameField_, pathField_, infoField_, descriptionField_;
    Ref<ui::Button> lockBox_, revertBox_, storeFXBox_;
    Ref<ui::Button> applyButton_, revertButton_, cancelButton_, setIconButton_;
    Ref<ui::ScrollView> srcScrollView_, compScrollView_;
    Ref<FileInspectorTriggerController> triggerController_;
};
