#pragma once
// "TXT/Img Src Asset Inspector": one text or image source at a time, in the workspace
// inspector. It shows the asset's name and description (editable for user-made copies only)
// and its composition's path, runs the composition in its own holder at 1280 x 720 and shows
// the holder's parameter controls, feeds the shared preview with the holder's frames (a text
// source gets a fixed sample text once its composition is ready), and saves the controls'
// values into the asset (Save), makes a copy from the stored values (Save As), reloads them
// (Revert) or closes. Main thread, but for the render pass.

#include <atomic>
#include <mutex>
#include <string>

#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/control/inspectors/MarkingInspector.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

class AssetRefTXTIMG;
class VuoCompHolder;

class AssetRefTXTIMGInspector : public MarkingInspector, public BufferPreviewSource {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "TXT/Img Src Asset Inspector";
    static constexpr const char* kNoDescription = "<No Description>";
    static const std::string& sampleText();

    // The one inspector, made and registered on first use.
    static Ref<AssetRefTXTIMGInspector> install();

    void awakeFromNib() override;
    bool refresh() override;
    void setUIItemDescription(const std::string& description) override;
    Ref<AssetRefTXTIMG> firstAsset() const;
    // The holder that runs the shown Vuo source; nullptr for none.
    Ref<VuoCompHolder> vuoHolder() const;
    // Whether the sample text has reached the shown text source.
    bool sampleTextHandedOver() const { return sampleHandedOver_.load(); }

    void selectedItemNameUsed(Object* sender);
    void descriptionFieldUsed(Object* sender);
    void saveButtonUsed(Object* sender);
    void saveAsButtonUsed(Object* sender);
    void revertButtonUsed(Object* sender);
    void closeButtonUsed(Object* sender);

    // The render pass of the shared preview: a frame of the holder (nullptr: black).
    Ref<KXBuffer> previewBuffer() override;
    void prepareToBeDeleted() override;

    // Outlets.
    Ref<ui::TextField> selectedItemName, descriptionField, pathFieldLabel, pathField;
    Ref<ui::ScrollView> scrollView;
    Ref<ui::Button> saveButton, saveAsButton, revertButton, closeButton;

protected:
    AssetRefTXTIMGInspector();
    void markInspected(const Ref<Object>& object, bool inspected) override;

private:
    // Loads the asset's composition and stored values into the holder, and shows its controls.
    void loadHolder(const AssetRefTXTIMG& asset);

    mutable std::mutex holderLock_;
    Ref<VuoCompHolder> holder_;  // under holderLock_
    std::string holderPath_;     // what the holder runs
    std::atomic<bool> sampleHandedOver_{false};
};
