#pragma once
// The typed base of the asset inspectors: one asset of class Asset at a time from the library
// Library (its mainInstance), in the workspace inspector. It keeps the name and description
// fields and the Save, Save As, Revert and Close buttons, shows the name and description
// (editable as editable() says), takes a typed name or description, and reverts by closing and
// inspecting the asset again. A kind adds what it shows in showAsset and its Save, Save As and
// Close. Base is the inspector class it derives from: AssetMarkingInspector<Asset> to set the
// assets' inspected flags, InspectorObject when the asset keeps its own. Main thread.

#include <atomic>
#include <string>
#include <utility>

#include "app/assets/AssetInspectorFields.h"
#include "app/control/inspectors/MarkingInspector.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "platform/ui/TextField.h"

// A one-at-a-time inspector that tells the assets of class Asset when they are shown.
template <class Asset>
class AssetMarkingInspector : public MarkingInspector {
protected:
    AssetMarkingInspector() : MarkingInspector(true) {}
    void markInspected(const Ref<Object>& object, bool inspected) override {
        if (auto asset = std::dynamic_pointer_cast<Asset>(object)) asset->setInspected(inspected);
    }
};

template <class Asset, class Library, class Base = AssetMarkingInspector<Asset>>
class AssetInspector : public Base {
public:
    static constexpr const char* kNoDescription = "<No Description>";

    void awakeFromNib() override {
        asset_inspector::buttonsDoNotInspect(*this, closePress_ == ClosePress::DoesNotInspect);
        Base::awakeFromNib();
    }

    void setUIItemDescription(const std::string& description) override {
        Base::setUIItemDescription(description);
        // The base's text: an empty description stands for the inspector's name.
        asset_inspector::describeButtons(*this, this->uiItemDescription());
    }

    // Shows the first asset's name and description, then what showAsset adds.
    bool refresh() override {
        if (this->deleted()) return false;
        const bool result = Base::refresh();
        if (Ref<Asset> asset = firstAsset()) {
            asset_inspector::showNameAndDescription(selectedItemName.get(), descriptionField.get(), *asset,
                                                    editable(*asset), kNoDescription);
            showAsset(asset);
        }
        return result;
    }

    Ref<Asset> firstAsset() const { return std::dynamic_pointer_cast<Asset>(this->firstInspectedObject()); }

    void selectedItemNameUsed(Object*) {
        Ref<Asset> asset = firstAsset();
        Ref<Library> library = Library::mainInstance();
        if (asset && selectedItemName && library)
            asset_inspector::nameFieldUsed(*this, *selectedItemName, *asset, *library);
    }
    void descriptionFieldUsed(Object*) {
        Ref<Asset> asset = firstAsset();
        if (asset && descriptionField && editable(*asset)) asset->setFxDescription(descriptionField->stringValue());
        asset_inspector::endEditing(*this);
    }
    virtual void saveButtonUsed(Object* sender) = 0;
    virtual void saveAsButtonUsed(Object* sender) = 0;
    virtual void closeButtonUsed(Object* sender) = 0;
    // Drops what Close drops and shows the asset again from what it stores.
    void revertButtonUsed(Object*) {
        Ref<Asset> asset = firstAsset();
        if (!asset) return;
        closeButtonUsed(nullptr);
        Asset::inspectThisObject(asset);
    }

    // Outlets.
    Ref<ui::TextField> selectedItemName, descriptionField;
    // Item buttons, acting on the main thread.
    Ref<KXButton> saveButton, saveAsButton, revertButton, closeButton;

protected:
    enum class ClosePress { DoesNotInspect, Inspects };
    explicit AssetInspector(const char* name, ClosePress close = ClosePress::DoesNotInspect) : closePress_(close) {
        this->setWorkspaceInspector(true);
        this->setName(name);
    }

    // Whether the name and description fields take edits (user-made assets by default).
    virtual bool editable(const Asset& asset) const { return asset.deletable(); }
    // What the kind shows of the asset beside its name and description.
    virtual void showAsset(const Ref<Asset>&) {}

    // The one inspector of class I, made and registered on first use. Never destroyed: the
    // assets it shows reach for it during the exit.
    template <class I>
    static Ref<I> installOnce() {
        static const Ref<I>* instance = [] {
            Ref<I> i = Base::template makeElement<I>();
            InspectorChainManager::registerInspectorObject(i);
            auto* kept = new Ref<I>(std::move(i));
            made<I>().store(kept);
            return kept;
        }();
        return *instance;
    }
    // That inspector once it has been made, else nullptr (it has inspected nothing yet).
    template <class I>
    static Ref<I> existingOnce() {
        const Ref<I>* instance = made<I>().load();
        return instance ? *instance : nullptr;
    }

private:
    template <class I>
    static std::atomic<const Ref<I>*>& made() {
        static std::atomic<const Ref<I>*> instance{nullptr};
        return instance;
    }

    const ClosePress closePress_;
};
