#pragma once
// "User Interface Inspector": the grid layout of one UI builder (or a builder subclass such as a
// control-surface canvas). Its check boxes switch grid mode and grid editing (editing switches
// grid mode on first); while both are on it shows the grid's width and height (fields and
// steppers) and a minimise button; rotate turns the grid. Paste takes only the grid layout of a
// builder copied with the pane's copy button: mode (on when the copy has none), frames and size;
// editing goes off. One pane for the whole program, in the workspace chain. Main thread.

#include <optional>

#include "app/foundation/inspectors/InspectorObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TextField.h"

class UIBuilder;

class UIBuilderInspector : public InspectorObject {
    friend struct ::ObjectFactory;

public:
    static Ref<UIBuilderInspector> shared();
    bool refresh() override;
    void pasteFirstInspectedObject() override;
    Ref<UIBuilder> inspectedBuilder() const;
    void setUIItemDescription(const std::string& description) override;

    // Actions.
    void gridButtonUsed(Object* sender);
    void gridSizeUsed(Object* sender);
    void rotateUsed(Object* sender);

    // Parses a size field: a finite decimal number, else nothing (the dimension is kept).
    static std::optional<double> numberFromField(const std::string& text);

    // Outlets.
    const Ref<ui::Button>& gridModeButton() const { return gridModeButton_; }
    const Ref<ui::Button>& editGridModeButton() const { return editGridModeButton_; }
    const Ref<ui::View>& widthItemHolder() const { return widthItemHolder_; }
    const Ref<ui::TextField>& widthField() const { return widthField_; }
    const Ref<ui::TextField>& heightField() const { return heightField_; }
    // The steppers: a cell less or more.
    const Ref<ui::Stepper>& widthStepper() const { return widthStepper_; }
    const Ref<ui::Stepper>& heightStepper() const { return heightStepper_; }
    // Item controls, described as the inspector is.
    const Ref<KXButton>& minimizeButton() const { return minimizeButton_; }
    const Ref<KXButton>& rotateButton() const { return rotateButton_; }

protected:
    UIBuilderInspector() = default;

private:
    void buildViews();
    Ref<ui::Button> gridModeButton_, editGridModeButton_;
    Ref<ui::View> widthItemHolder_;
    Ref<ui::TextField> widthField_, heightField_;
    Ref<ui::Stepper> widthStepper_, heightStepper_;
    Ref<KXButton> minimizeButton_, rotateButton_;
};
