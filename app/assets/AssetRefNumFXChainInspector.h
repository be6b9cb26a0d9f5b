#pragma once
// "Number FX & Chain Asset Inspector": one number-effect asset at a time, in the workspace
// inspector. It shows the asset's name and description (editable for saved chains only), feeds
// a test value from its slider through the asset's live chain and shows the result on a level
// bar, and saves (keeps the edits), saves as a new chain (the source keeps what it had),
// reverts or closes (drops the edits). Main thread, but for the level bar.

#include "app/control/inspectors/MarkingInspector.h"
#include "app/foundation/windows/SimpleLevelView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

class AssetRefNumFXChain;

class AssetRefNumFXChainInspector : public MarkingInspector {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "Number FX & Chain Asset Inspector";
    static constexpr const char* kNoDescription = "<No Description>";

    // The one inspector, made and registered on first use.
    static Ref<AssetRefNumFXChainInspector> install();

    void awakeFromNib() override;
    bool refresh() override;
    void setUIItemDescription(const std::string& description) override;
    Ref<AssetRefNumFXChain> firstAsset() const;

    void selectedItemNameUsed(Object* sender);
    void descriptionFieldUsed(Object* sender);
    void sliderUsed(Object* sender);
    void closeButtonUsed(Object* sender);
    void saveButtonUsed(Object* sender);
    void saveAsButtonUsed(Object* sender);
    void revertButtonUsed(Object* sender);

    // Outlets.
    Ref<ui::TextField> selectedItemName, descriptionField;
    Ref<ui::Slider> testSlider;
    Ref<SimpleLevelView> levelView;
    Ref<ui::Button> saveButton, saveAsButton, revertButton, closeButton;

protected:
    AssetRefNumFXChainInspector();
    void markInspected(const Ref<Object>& object, bool inspected) override;
};
