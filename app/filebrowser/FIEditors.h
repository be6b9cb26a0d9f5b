#pragma once
// The concrete editors of the file inspector's attribute chains. Each edits the inspector's
// preview, never the items: a control editor shows the preview's own control model (a second
// view of it, so moving the editor moves the preview); the field editors read the preview's
// value and hand edits back for the current key. What the items store is written by the base
// (FIChainObject) when the editor is enabled. editorForDescriptor picks the class by the
// descriptor's view type (and, for view type 0, by its key).

#include <mutex>
#include <vector>

#include "app/elements/file/FileElementView.h"
#include "app/filebrowser/FIChainObject.h"
#include "platform/ui/TableView.h"

class KXUIObject;
class UIBuilder;
class KXUIObjectControl;
class LocalPresetUIObjectControl;
namespace ui {
class PopUpButton;
class Button;
class ScrollView;
class TableView;
}  // namespace ui

class CompositeeQuadSpriteView;

namespace fieditors {
// A new editor for the descriptor, or nullptr for one no editor shows (view type 5, above 12,
// an unknown key).
Ref<FIChainObject> editorForDescriptor(const Ref<FileAttributeDescriptor>& descriptor);
}  // namespace fieditors

// A slider, button or pop-up control group (view types 1 to 3): the editor's control joins the
// model of the preview's control; the store-preset box picks the stored form.
class FIControlEditor : public FIChainObject {
    friend struct ::ObjectFactory;

public:
    static Ref<FIControlEditor> make(int64_t viewType);
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void prepareToBeDeleted() override;
    const Ref<KXUIObjectControl>& control() const { return control_; }
    Ref<KXUIObject> model() const { return model_.lock(); }

protected:
    explicit FIControlEditor(int64_t viewType) : viewType_(viewType) {}

private:
    int64_t viewType_;
    Ref<KXUIObjectControl> control_;
    WeakRef<KXUIObject> model_;
};
using FISlider = FIControlEditor;
using FIButton = FIControlEditor;
using FIPopUpButton = FIControlEditor;

// A size (view type 4, the render size): a width and a height field, each a maths expression;
// a width that gives no number becomes 16, a height 9. Without a value it shows 4 x 3.
class FISizeObject : public FIChainObject {
    friend struct ::ObjectFactory;

public:
    static Ref<FISizeObject> make();
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void refresh() override;
    void textFieldUsed();
    const Ref<ui::TextField>& hResTextField() const { return hRes_; }
    const Ref<ui::TextField>& vResTextField() const { return vRes_; }

protected:
    FISizeObject() = default;

private:
    void show();
    Ref<ui::TextField> hRes_, vRes_;
};

// A string, or a number when numbersOnly (view types 6 and 7, "durInBars"); the crop rectangle
// (view type 11) is edited as its rectangle text "{{x, y}, {w, h}}" in normalised units.
class FITextFieldObject : public FIChainObject {
    friend struct ::ObjectFactory;

public:
    enum class Kind { Text, Number, Rectangle };
    static Ref<FITextFieldObject> make(Kind kind);
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void refresh() override;
    // False, with a log line, for text that is no value of the editor's kind (nothing changes).
    bool textFieldUsed();
    bool numbersOnly() const { return kind_ == Kind::Number; }
    void setNumbersOnly(bool on) { kind_ = on ? Kind::Number : Kind::Text; }
    const Ref<ui::TextField>& textField() const { return textField_; }

protected:
    explicit FITextFieldObject(Kind kind) : kind_(kind) {}

private:
    void show();
    Kind kind_;
    Ref<ui::TextField> textField_;
};

// The size and position style ("sizeAndPosStyle": 0 rectangle, 1 corner-pin quad); a choice
// rebuilds the inspector's attribute chains.
class FISizePosStyle : public FIChainObject {
    friend struct ::ObjectFactory;

public:
    static Ref<FISizePosStyle> make();
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void popUpButtonUsed();
    const Ref<ui::PopUpButton>& popUpButton() const { return popUp_; }

protected:
    FISizePosStyle() = default;

private:
    Ref<ui::PopUpButton> popUp_;
};

// A source's style element ("imgSrcElementGroup", "txtSrcElementGroup"): a pop-up of the
// preview's element choices showing the one it has chosen. The text source's element offers
// the text styles; a choice hands the element's snapshot ({"PUB": {"selectedItemName": name}})
// on for the current key, so the preview draws in it. Without an element in the preview the
// editor stays empty (logged).
class FISrcElementChainObject : public FIChainObject {
    friend struct ::ObjectFactory;

public:
    static Ref<FISrcElementChainObject> make();
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void refresh() override;
    void popUpButtonUsed();
    const Ref<ui::PopUpButton>& popUpButton() const { return popUp_; }

protected:
    FISrcElementChainObject() = default;

private:
    void show();
    Ref<ui::PopUpButton> popUp_;
};

// A text source's stepper ("txtFileElementGroup"): the preview's own file element, shown in a
// view of its own in the editor's box (its prev and next buttons, loop and unit menus and the
// text), so a choice there changes the preview. Shown again on every refresh when the preview
// holds another element; without one the editor stays empty (logged).
class FIFileElementChainObject : public FIChainObject {
    friend struct ::ObjectFactory;

public:
    static Ref<FIFileElementChainObject> make();
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void refresh() override;
    void prepareToBeDeleted() override;
    Ref<FileElement> fileElement() const { return element_.lock(); }
    const fileelementviews::FileViews& fileViews() const { return views_; }

protected:
    FIFileElementChainObject() = default;

private:
    void install();
    void removeFileViews();
    WeakRef<FileElement> element_;
    fileelementviews::FileViews views_;
};

// A source's local preset list (view type 10): a strip of the preview's own list, so a preset
// stored or triggered there is the preview's.
class FILocalPresetItem : public FIChainObject {
    friend struct ::ObjectFactory;

public:
    static Ref<FILocalPresetItem> make();
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void prepareToBeDeleted() override;
    const Ref<LocalPresetUIObjectControl>& localPresetItem() const { return strip_; }

protected:
    FILocalPresetItem() = default;

private:
    void removeStrip();
    Ref<LocalPresetUIObjectControl> strip_;
};

// The preview movie's transport ("movControls"): its time slider, pause and mute buttons join
// the preview's models; writing stores the preview's selected range under "movRange". Its
// enable box is hidden and it never collapses.
class FISimpleMovieControlsObject : public FIChainObject {
    friend struct ::ObjectFactory;

public:
    static Ref<FISimpleMovieControlsObject> make();
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void refresh() override {}
    void writeAttributeToFileIfNeeded() override { writeAttributeToFile(); }
    void writeAttributeToFile() override;
    void prepareToBeDeleted() override;
    const std::vector<Ref<KXUIObjectControl>>& controls() const { return controls_; }

protected:
    FISimpleMovieControlsObject() = default;

private:
    std::vector<Ref<KXUIObjectControl>> controls_;
    std::vector<WeakRef<KXUIObject>> models_;
};

// A source's or composition mode's parameter panel (view type 9): the preview's own panel,
// shown in the editor's scroll view; "Inspect" hands it to the panel's inspector.
class FIUIBuilderObject : public FIChainObject {
    friend struct ::ObjectFactory;

public:
    static Ref<FIUIBuilderObject> make();
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void refresh() override;
    void prepareToBeDeleted() override;
    void inspectUIButtonUsed();
    Ref<UIBuilder> uiBuilder() const { return uiBuilder_.lock(); }
    const Ref<ui::Button>& inspectButton() const { return inspectButton_; }

protected:
    FIUIBuilderObject() = default;

private:
    void install();
    Ref<ui::ScrollView> scrollView_;
    Ref<ui::Button> inspectButton_;
    WeakRef<UIBuilder> uiBuilder_;
};

// The corner-pin quad (view type 12): the preview's quad in a corner-pin view of its own, so
// dragging a corner moves the preview's corner.
class FIQuadSpriteView : public FIChainObject {
    friend struct ::ObjectFactory;

public:
    static Ref<FIQuadSpriteView> make();
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void refresh() override;
    void prepareToBeDeleted() override;
    const Ref<CompositeeQuadSpriteView>& quadSpriteView() const { return quadView_; }

protected:
    FIQuadSpriteView() = default;

private:
    void install();
    Ref<CompositeeQuadSpriteView> quadView_;
};

// The preview movie's chapter markers ("chapters"): a table of {"time", "title"} sorted by
// time; times show and are typed as time codes at the preview's frame rate (plain seconds are
// taken too). Plus adds "New Chapter" at the preview's start time, minus removes the selected
// rows; every change hands the whole list on.
class FIMovieChapters : public FIChainObject, public ui::TableViewDataSource {
    friend struct ::ObjectFactory;

public:
    static Ref<FIMovieChapters> make();
    void setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) override;
    void refresh() override;
    void plusUsed();
    void minusUsed();
    Value::Array chapters() const;
    const Ref<ui::TableView>& tableView() const { return table_; }

    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;

protected:
    FIMovieChapters() = default;

private:
    void reload();
    void handOn(Value::Array list);
    mutable std::mutex lock_;  // chapters_ and fps_
    Value::Array chapters_;
    double fps_ = 30;
    Ref<ui::TableView> table_;
};
