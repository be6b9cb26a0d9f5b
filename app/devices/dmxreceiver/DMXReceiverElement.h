#pragma once
// The element box that hands its owner the 512 channel values of one Art-Net universe. Its
// pop-up lists "Off", the dedicated DMX inputs and the Art-Net nodes found by poll replies (tag
// sub-net × 16 + universe); a choice makes the element listen on a receiving port of its own
// (never the dedicated input's), and each packet for that universe tells the delegate
// dmxReceiverUpdated on the receive thread. channels() gives the raw bytes as 512 numbers, or
// nothing while off. A change of the DMX set-up or of the nodes found rebuilds the menu; the
// choice is applied again only when it names another universe, so its bytes are not cleared by
// every poll reply. Views come from the element views (elementviews::boxWithPopUp).

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "app/devices/J5DMXManager.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/base/ElementBox.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/NotificationCenter.h"

class DMXReceiverElement;

class DMXReceiverElementDelegate {
public:
    virtual ~DMXReceiverElementDelegate() = default;
    virtual void dmxReceiverUpdated(DMXReceiverElement* element) = 0;
};

class DMXReceiverElement : public ElementBox {
    friend struct ::ObjectFactory;

public:
    // On the DMX manager given (the main manager when nil).
    static Ref<DMXReceiverElement> make(Ref<J5DMXManager> manager = nullptr);
    void prepareToBeDeleted() override;
    ~DMXReceiverElement() override;

    // Keeps the delegate (weakly) only when it is a DMXReceiverElementDelegate.
    void setDelegate(const Ref<Object>& delegate) override;
    const Ref<PopUpButtonUIObject>& popUpButton() const { return popUpButton_; }
    // 512 raw channel bytes as numbers; empty without a port or while off. The same values as
    // before until the port tells of new data (only with a delegate). Any thread.
    std::vector<float> channels();
    // Applies the selected item: off, or the element's port on that universe (made at the first
    // choice, cleared on every change of universe).
    void bang();
    void popUpButtonUsed() { bang(); }
    // The menu again from the manager (the selection kept by title).
    void _updatePopUpButton();
    const Ref<J5DMXPort>& inputPort() const { return inputPort_; }

    // A new element as a UI builder holds it, on the DMX manager given (the main manager when
    // nil): `updated` hears each dmxReceiverUpdated.
    static UIBuilder::DMXReceiverParts uiBuilderParts(std::function<void()> updated,
                                                      Ref<J5DMXManager> manager = nullptr);

    // The base's keys and "PUB"; loading takes "PUB" quietly, then bang.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // "%@ -> '%@'" with the key, on the element and its pop-up.
    void setUIItemDescription(const std::string& description) override;

protected:
    DMXReceiverElement() = default;

private:
    class PortRelay;
    void generalInit(Ref<J5DMXManager> manager);
    void setupChanged();
    void portChannelsUpdated();
    Ref<J5DMXManager> manager_;
    Ref<PopUpButtonUIObject> popUpButton_;
    std::mutex portLock_;  // inputPort_ and the cached channels
    Ref<J5DMXPort> inputPort_;
    std::shared_ptr<PortRelay> relay_;
    std::vector<float> channels_;
    std::atomic<bool> changed_{false};
    std::atomic<bool> menuUpdatePending_{false};
    NotificationToken setupToken_, nodesToken_;
};
