#pragma once
// The on/off button of the UI objects in its smallest form: the tab buttons of the themed tab
// view. A momentary button fires on every press and stays off; a toggle flips its state and
// fires. Two titles (off and on), a draw variant (0 standalone, 1 first, 2 middle, 3 last
// segment of a joined row), target/action that may run queued on the main thread, enable
// state, and a snapshot of its state ({"val"} for toggles). The colours come from the shared
// button colour dictionary. Main thread, except bang.

#include <atomic>
#include <mutex>
#include <string>

#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/ui/Action.h"
#include "platform/ui/View.h"

inline constexpr const char* kRedrawButtonsNotification = "KXRedrawButtonsNotification";

class KXButton : public ui::View, public KXSnapshotProtocol {
public:
    enum ButtonType { kMomentary = 0, kToggle = 1 };

    static Ref<KXButton> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;
    std::string description() const override { return "<KXButton " + title() + ">"; }

    void setAction(ui::Action action);
    std::string title() const;
    void setTitle(const std::string& title);
    std::string title2() const;
    void setTitle2(const std::string& title);
    int buttonType() const { return buttonType_; }
    void setButtonType(int type) { buttonType_ = type; }
    int buttonDrawType() const { return drawType_; }
    void setButtonDrawType(int type);
    // Above 0 on, 0 off; output goes to the button's outputs (none here), never to the action.
    void setIntValueAndOutput(int value, bool output);
    int intValue() const { return value_.load() ? 1 : 0; }
    bool enabled() const { return !deleted() && enabled_.load(); }
    void setEnabled(bool on);
    void setTriggerOnMain(bool on) { triggerOnMain_.store(on); }
    void setPreventClickInspect(bool on) { preventClickInspect_ = on; }
    bool preventClickInspect() const { return preventClickInspect_; }
    std::string uiItemDescription() const;
    void setUIItemDescription(const std::string& description);
    void setWantsLayer(bool) {}
    bool deleted() const { return objectDeleted(); }

    // Fires the action as a click would, with the button as sender: queued on the main thread
    // when trigger-on-main is set, else at once. Any thread; nothing when deleted, disabled or
    // without an action.
    void bang();
    void resetToDefaultAndOutput(bool output);
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override { loadSnapshotAndOutput(snap, true); }
    void loadSnapshotAndOutput(const Value& snap, bool output);

    void mouseDown(const ui::Event& e) override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

    // The shared button colour dictionary: "selected"/"unselected", then "sync"/"unsync",
    // then the look's colours, "radius" and "strokeWidth".
    static Ref<ColorDict> _buttonColorDict();
    static Value defaultButtonColors();

protected:
    explicit KXButton(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    mutable std::mutex lock_;  // titles, description, action
    std::string title_ = "OFF", title2_ = "ON", uiItemDescription_;
    ui::Action action_;
    int buttonType_ = kMomentary;
    int drawType_ = 0;
    std::atomic<bool> value_{false};
    std::atomic<bool> enabled_{true};
    std::atomic<bool> triggerOnMain_{false};
    bool preventClickInspect_ = false;
};
