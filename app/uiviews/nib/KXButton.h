#pragma once
// The button control that panels, effect views and tab views place like an ordinary
// window-system button: it makes and owns a button model of its own (receivers, senders,
// presets, snapshot, inspected on click), takes its settings from its interface builder
// ("title", "title2", "key", "buttonType" 0 momentary or 1 toggle, "triggerOnMain", applied
// once), and passes target, action and value calls to the model it shows. Another model's
// addView rebinds it (the own model stays, unshown, until deleteLocalButtonUIObject or
// teardown). It is the button over each tab of the themed tab view. Main thread, but the value
// reads.

#include "app/foundation/controls/KXNSTabView.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiviews/nib/KXNibCell.h"
#include "app/uiviews/nib/OwnedModel.h"
#include "platform/ui/Action.h"

class KXButton : public ButtonUIObjectControl, public KXTabButton {
public:
    static constexpr int64_t kMomentary = ButtonUIObject::kMomentary;
    static constexpr int64_t kToggle = ButtonUIObject::kToggle;

    // A button with its own model; cell: the interface builder's settings (applied once).
    static Ref<KXButton> initWithFrame(const gfx::Rect& frame, const Ref<KXNibCell>& cell = nullptr);
    // An interface-built button: the archive's settings decoded by the cell, then applied.
    static Ref<KXButton> initWithCoder(const gfx::Rect& frame, const Value& archive);
    // A button that shows an owner's model (its own one dropped).
    static Ref<KXButton> initShowing(const gfx::Rect& frame, const Ref<ButtonUIObject>& model);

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
    void setAction(const ui::Action& action) override;

    // Passed to the own model, not the shown one.
    void resetToDefault();
    void resetToDefaultAndOutput(bool output) override;
    bool isOpaque() const override { return true; }

    // Read from the shown model (0, NO without one).
    int intValue() const override;
    float floatValue() const;
    double doubleValue() const;
    bool boolValue() const;
    bool inspected() const;
    // Passed to the shown model (setBoolValue and setIntValue output).
    void setBoolValue(bool value);
    void setInspected(bool flag);
    void setIntValue(int value);
    void setIntValueAndOutput(int value, bool output) override;
    void setFloatValueAndOutput(double value, bool output);
    void setBoolValueAndOutput(bool value, bool output);
    void toggle();

    // Passed to the shown model (through the button control).
    std::string title() const override { return ButtonUIObjectControl::title(); }
    void setTitle(const std::string& title) override { ButtonUIObjectControl::setTitle(title); }
    std::string title2() const { return ButtonUIObjectControl::title2(); }
    void setTitle2(const std::string& title) override { ButtonUIObjectControl::setTitle2(title); }
    int64_t buttonType() const { return ButtonUIObjectControl::buttonType(); }
    void setButtonType(int64_t type) override { ButtonUIObjectControl::setButtonType(type); }
    int64_t buttonDrawType() const;
    void setButtonDrawType(int64_t type) override;
    void setTriggerOnMain(bool on) override { KXUIObjectControl::setTriggerOnMain(on); }
    void setPreventClickInspect(bool on) override { KXUIObjectControl::setPreventClickInspect(on); }
    void setUIItemDescription(const std::string& description) override {
        KXUIObjectControl::setUIItemDescription(description);
    }
    bool enabled() const override { return KXUIObjectControl::enabled(); }
    void setEnabled(bool on) override { KXUIObjectControl::setEnabled(on); }
    Value createSnapshot() override { return KXUIObjectControl::createSnapshot(); }
    void loadSnapshotAndOutput(const Value& snap, bool output) override {
        KXUIObjectControl::loadSnapshotAndOutput(snap, output);
    }
    void bang() override { KXUIObjectControl::bang(); }

protected:
    explicit KXButton(const gfx::Rect& frame, Ref<KXNibCell> cell)
        : ButtonUIObjectControl(frame), cell_(std::move(cell)) {}
    friend struct ::ObjectFactory;
    // A new instance of the model class the control owns.
    virtual Ref<ButtonUIObject> uiObjectClass() const { return ButtonUIObject::make(); }

private:
    Ref<KXNibCell> cell_;
    OwnedModel<ButtonUIObject> own_;
};
