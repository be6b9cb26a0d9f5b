#pragma once
// The item controls the control inspectors place: the button and the pop-up of the UI objects
// (receivers, senders, presets, the item menu on a right press), which live in a layer above
// this one. The button is the one the themed tab view makes (KXTabButton); the pop-up is made
// through InspectorItemPopUp::maker(). Both are installed when the item-control layer loads;
// without it none are made. Main thread.

#include <string>
#include <vector>

#include "app/foundation/controls/KXNSTabView.h"
#include "platform/foundation/Hook.h"
#include "platform/ui/Action.h"
#include "platform/ui/View.h"

// What an inspector asks of its pop-up control.
class InspectorItemPopUp {
public:
    virtual ~InspectorItemPopUp() = default;
    // The action runs with the control as sender: on main for a click, on the receiving thread
    // for a receiver.
    virtual void setItemAction(const ui::Action& action) = 0;
    virtual std::vector<std::string> itemTitles() const = 0;
    // Replaces the items when the titles differ.
    virtual void setItemTitles(const std::vector<std::string>& titles) = 0;
    // -1 for none.
    virtual long selectedIndex() const = 0;
    virtual std::string selectedTitle() const = 0;
    virtual long indexOfTitle(const std::string& title) const = 0;
    // Shows an entry without running the action or telling the senders.
    virtual void showIndex(long index) = 0;
    virtual void setItemEnabled(bool on) = 0;
    virtual bool itemEnabled() const = 0;
    virtual void setItemPreventClickInspect(bool on) = 0;
    virtual void setItemDescription(const std::string& description) = 0;

    static Hook<Ref<ui::View>(const gfx::Rect& frame)>& maker();
};

namespace inspectoritems {
// nullptr for none or a view of another kind.
inline KXTabButton* button(const Ref<ui::View>& view) { return dynamic_cast<KXTabButton*>(view.get()); }
inline InspectorItemPopUp* popUp(const Ref<ui::View>& view) { return dynamic_cast<InspectorItemPopUp*>(view.get()); }

// A momentary button showing title (nullptr without the item-control layer).
Ref<ui::View> makeButton(const gfx::Rect& frame, const std::string& title, const ui::Action& action);
// A pop-up with these entries, the first shown (nullptr without the item-control layer).
Ref<ui::View> makePopUp(const gfx::Rect& frame, const std::vector<std::string>& titles, const ui::Action& action);
// Click-to-inspect prevention and the item description on a button or pop-up (none: nothing).
void preventClickInspect(const Ref<ui::View>& control);
void describe(const Ref<ui::View>& control, const std::string& description);
void setEnabled(const Ref<ui::View>& control, bool on);
}  // namespace inspectoritems
