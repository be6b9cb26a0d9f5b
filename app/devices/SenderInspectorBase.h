#pragma once
// What the MIDI, OSC and DMX sender inspectors share: the senders' inspected flags follow
// what the inspector shows; a tab view with one tab per sender type, which shows the type of
// the one sender inspected, enables the tabs of its mask and sets its type when clicked; the
// one installed inspector of each sender class; and the two-row choice platform/ui has no
// matrix for. Main thread.

#include <array>

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/control/senders/MIDIOSCDMXSender.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/ui/Button.h"

class SenderInspectorBase : public InspectorObject {
public:
    // Two radio buttons standing for rows 0 and 1.
    struct Matrix {
        std::array<Ref<ui::Button>, 2> rows;
        int selectedRow() const;
        void selectRow(int row);
        void setHidden(bool hidden);
        int rowOf(const Object* control) const;
    };

    // Also set the senders' inspected flags.
    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override;
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;

    void awakeFromNib() override;
    // With one sender inspected: its tab, what showSender shows, and the mask's tabs.
    bool refresh() override;
    void setUIItemDescription(const std::string& description) override;
    void tabViewUsed(Object* sender);

    // Outlet, set by the interface.
    Ref<KXNSTabView> tabView;

protected:
    SenderInspectorBase() = default;
    // The sender type tab i stands for (0 past the last tab).
    virtual int32_t senderTypeForTab(int index) const = 0;
    // Fills the controls from the one inspected sender; its type's tab is already selected.
    virtual void showSender(MIDIOSCDMXSender& sender) = 0;
    // The first inspected sender of class S, or nullptr when deleted or nothing is inspected.
    template <class S>
    Ref<S> firstSenderOf() const {
        return deleted() ? nullptr : std::dynamic_pointer_cast<S>(firstInspectedObject());
    }
    // A control's integer value (0 for anything else); a button's state as on, off or mixed.
    static int intValueOf(Object* control);
    static ui::ControlState stateOf(Object* control);
    static ui::ControlState stateFor(bool on) { return on ? ui::ControlState::On : ui::ControlState::Off; }

    // The one inspector I of sender class S, made on first use and put in S's slot.
    template <class I, class S>
    static Ref<I> installOnce() {
        static Ref<I> instance = [] {
            auto i = I::make();
            InspectorChainManager::registerInspectorObject(i);
            S::inspectorSlot().set(std::make_shared<InspectorSlotHook<I>>(i));
            return i;
        }();
        return instance;
    }

private:
    bool refreshing_ = false;  // a tab shown by refresh is not the user's choice
};
