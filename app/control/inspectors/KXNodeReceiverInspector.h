#pragma once
// The base of the receiver inspectors: the echo switch and the echo destination pop-up, whose
// menu is the MIDI destinations or the OSC outputs as the inspected receivers' source kind
// asks ("<Not Selected>" first). Both menus are rebuilt when the MIDI setup or the OSC
// outputs change. A receiver kind's inspector installs itself in that kind's class slot with
// installInSlot. Main thread, apart from the slot's refresh requests.

#include <vector>

#include "app/control/inspectors/InspectorControls.h"
#include "app/control/inspectors/InspectorItemControls.h"
#include "app/control/inspectors/MarkingInspector.h"
#include "app/control/inspectors/OSCNSPopUpButton.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Menu.h"

inline constexpr const char* kMIDISetupChangedNotification = "JEXO5MIDISetupChangedNotification";
inline constexpr const char* kOSCOutPortsChangedNotification = "OSCOutPortsChangedNotification";
inline constexpr const char* kNotSelectedTitle = "<Not Selected>";
inline constexpr const char* kMultipleTitle = "<Multiple>";

class KXNodeReceiverInspector : public MarkingInspector, public OSCKXPopUpButtonDelegateProtocol {
public:
    void prepareToBeDeleted() override;
    void awakeFromNib() override;
    void setUIItemDescription(const std::string& description) override;

    // The echo switch or the destination pop-up.
    void echoItemUsed(Object* sender);
    void midiSetupChangedNotification();
    void oscOutputsChangedNotification();

    int64_t echoDestPUBContents() const { return echoDestPUBContents_; }
    const Ref<ui::Menu>& echoMIDIDestMenu() const { return echoMIDIDestMenu_; }
    const Ref<ui::Menu>& echoOSCDestMenu() const { return echoOSCDestMenu_; }

    // Makes this inspector the one of the slot (and registers it with the inspector framework).
    void installInSlot(ReceiverInspectorSlot& slot);
    // The level meter of the boolean inspector, from a receiving thread.
    virtual void updateLevelViewImmediately(double value) {}

    // Outlets.
    Ref<ui::Button> echoToggle;
    Ref<ui::View> echoDestPUB;  // item pop-up (inspectoritems::popUp)

protected:
    KXNodeReceiverInspector();
    friend struct ::ObjectFactory;
    // Inspecting marks the receivers inspected (which starts or stops their learning).
    void markInspected(const Ref<Object>& object, bool inspected) override;

    // The inspected receivers, in list order (copied under the list's read lock).
    std::vector<Ref<KXNodeReceiver>> receivers() const;
    template <class R>
    std::vector<Ref<R>> receiversAs() const {
        std::vector<Ref<R>> out;
        for (const auto& r : receivers())
            if (auto typed = std::dynamic_pointer_cast<R>(r)) out.push_back(typed);
        return out;
    }
    // Both menus, when neither exists yet.
    void buildEchoMenusIfNeeded();
    // The echo controls for these receivers (step 6 of the refreshes).
    void showEcho(const std::vector<Ref<KXNodeReceiver>>& rs, int64_t commonSrcType);
    // setSrcString or enable/disable for a picked source, on these receivers.
    static void applyChosenSource(const std::vector<Ref<KXNodeReceiver>>& rs,
                                  const std::optional<std::string>& address);
    static void startDetect(const std::vector<Ref<KXNodeReceiver>>& rs, ReceiverDetectKind kind);
    // The window's first responder becomes the pane (ends a text edit).
    void endEditing();

private:
    static Ref<ui::Menu> makeDestMenu(const std::vector<std::string>& titles);

    int64_t echoDestPUBContents_ = 0;
    Ref<ui::Menu> echoMIDIDestMenu_, echoOSCDestMenu_;
    NotificationToken midiObserver_, oscObserver_;
};
