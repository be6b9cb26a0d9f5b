#pragma once
// One editor of the file inspector's attribute chains: it edits one attribute (a descriptor)
// of the inspector's preview and works out whether the inspected items store it, store it with
// one value for all, or disagree. The enable box in its title bar shows that: on (expanded, the
// items store it), off (collapsed, the layer's own setting applies) or mixed (collapsed, the
// items disagree); the information label says the same in words. Collapsing removes the
// attribute from every inspected item and puts the preview back to what it showed when the
// editor was made; expanding writes it. Editors of a control group (a value form and a preset
// form) may carry a store-preset box that picks the stored form. Main thread.

#include <optional>
#include <string>

#include "app/foundation/ground/UIItemDescriptionProtocol.h"
#include "app/library/items/FileAttributeDescriptor.h"
#include "platform/ui/Menu.h"

class FileInspector;
namespace ui {
class Button;
class TextField;
class View;
}  // namespace ui

class FIChainObject : public Object, public UIItemDescriptionProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr double kWidth = 300;
    static constexpr double kTitleHeight = 22;

    void setFileInspector(const Ref<FileInspector>& inspector) { fileInspector_ = inspector; }
    Ref<FileInspector> fileInspector() const { return fileInspector_.lock(); }
    // Subclasses attach their control after calling the base.
    virtual void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor);
    Ref<FileAttributeDescriptor> attributeDescriptor() const { return deleted_ ? nullptr : descriptor_; }
    std::string name() const { return name_; }
    // "<description> -> File Attrib Inspector '<name>'", or without a description the part
    // after the arrow alone.
    void setUIItemDescription(const std::string& description) override;
    std::string uiItemDescription() const override { return itemDescription_; }

    // Recomputes the enabled, mixed and collapse state from the inspected items.
    virtual void refresh();
    void updateInfoTextField();
    // The value key for a control group (the preset key while the store-preset box is not
    // off), the descriptor's own key otherwise; empty without a descriptor.
    std::string currentAttributeKey() const;

    // The enable box's action: off collapses, mixed turns on and expands, on expands.
    void enableButtonUsed();
    void storePresetButtonUsed();
    bool collapsed() const { return collapsed_; }
    // A change runs updateAttributeStateIfNeeded, then updateInfoTextField.
    void setCollapsed(bool collapsed);
    void updateAttributeStateIfNeeded();
    // What Apply and the end of an inspection run: writes while expanded. With several items
    // inspected, only an editor the user changed writes, so a value the preview kept from an
    // earlier item never lands in the items.
    virtual void writeAttributeToFileIfNeeded();
    virtual void writeAttributeToFile();
    void removeAttributeFromFile();
    // The user changed the attribute through this editor (its control, box or field).
    bool changedByUser() const;
    void noteUserChange();

    void hideEnableButton();
    void showEnableButton();
    ui::ControlState enableState() const;
    void setEnableState(ui::ControlState state);

    const Ref<ui::View>& view() const { return view_; }
    const Ref<ui::Button>& enableButton() const { return enableButton_; }
    const Ref<ui::Button>& storePresetButton() const { return storePresetButton_; }
    const Ref<ui::TextField>& infoTextField() const { return infoTextField_; }
    // The height of the editor's view as laid out: the title bar, plus the body when expanded.
    double viewHeight() const;

    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_; }
    ~FIChainObject() override;

protected:
    FIChainObject() = default;
    // Builds the title bar and a body of that height (with a store-preset box when asked).
    void buildView(double bodyHeight, bool withStorePresetButton = false);
    const Ref<ui::View>& body() const { return body_; }
    // An edit of the editor's own control: the value goes to the preview for the current key.
    void valueEdited(const Value& value);
    // The value of the current key in the preview (null without).
    Value currentValue() const;
    void setName(const std::string& name) { name_ = name; }

private:
    void relayout();

    WeakRef<FileInspector> fileInspector_;
    Ref<FileAttributeDescriptor> descriptor_;
    std::string name_;
    std::string itemDescription_;
    std::optional<std::pair<std::string, Value>> originalAttribute_;  // when the descriptor was set
    std::optional<std::pair<std::string, Value>> lastAttribute_;      // when the editor was disabled
    bool collapsed_ = false;
    bool refreshing_ = false;
    bool userChanged_ = false;
    bool deleted_ = false;
    Ref<ui::View> view_, body_;
    Ref<ui::Button> enableButton_, storePresetButton_;
    Ref<ui::TextField> titleField_, infoTextField_;
};
