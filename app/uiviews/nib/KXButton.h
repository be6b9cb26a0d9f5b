#pragma once
// The button control that panels place like an ordinary window-system button: it makes and owns
// a button model of its own, takes its settings from its interface builder ("title", "title2",
// "key", "buttonType" 0 momentary or 1 toggle, "triggerOnMain"), and passes target, action and
// value calls to the model it shows. Another model's addView rebinds it (the own model stays,
// unshown, until deleteLocalButtonUIObject or teardown). Main thread, but the value reads.

#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiviews/nib/KXNibCell.h"
#include "app/uiviews/nib/OwnedModel.h"
#include "platform/ui/Action.h"

class KXNibButton : public ButtonUIObjectControl {
public:
    // A button with its own model; cell: the interface builder's settings (applied once).
    static Ref<KXNibButton> initWithFrame(const gfx::Rect& frame, const Ref<KXNibCell>& cell = nullptr);
    // An interface-built button: the archive's settings decoded by the cell, then applied.
    static Ref<KXNibButton> initWithCoder(const gfx::Rect& frame, const Value& archive);

    void generalInit() override;
    void prepareToBeDeleted() override;
    // The own model (nullptr after deleteLocalButtonUIObject).
    Ref<ButtonUIObject> buttonUIObject() const;
    // Drops the own model: leaves it when shown, then tears it down.
    void deleteLocalButtonUIObject();
    // Applies the settings to the shown model, each key only when present.
    void loadCoderDict(const Value& dict);
    const Ref<KXNibCell>& cell() const { return cell_; }

    // Passed to the shown model; the action gets the control as its argument.
    void setTarget(const Ref<Object>& target);
    void setAction(KXUIObject::ActionFn action);
    // The panel form: the action runs with the control as sender while its target lives.
    void setAction(const ui::Action& action);

    // Passed to the own model, not the shown one.
    void resetToDefault();
    void resetToDefaultAndOutput(bool output);
    bool isOpaque() const override { return true; }

    // Read from the shown model (0, NO without one).
    int intValue() const;
    float floatValue() const;
    double doubleValue() const;
    bool boolValue() const;
    bool inspected() const;
    // Passed to the shown model (setBoolValue and setIntValue output).
    void setBoolValue(bool value);
    void setInspected(bool flag);
    void setIntValue(int value);
    void setIntValueAndOutput(int value, bool output);
    void setFloatValueAndOutput(double value, bool output);
    void setBoolValueAndOutput(bool value, bool output);
    void toggle();

protected:
    explicit KXNibButton(const gfx::Rect& frame, Ref<KXNibCell> cell)
        : ButtonUIObjectControl(frame), cell_(std::move(cell)) {}
    friend struct ::ObjectFactory;
    // A new instance of the model class the control owns.
    virtual Ref<ButtonUIObject> uiObjectClass() const { return ButtonUIObject::make(); }

private:
    Ref<KXNibCell> cell_;
    OwnedModel<ButtonUIObject> own_;
};
