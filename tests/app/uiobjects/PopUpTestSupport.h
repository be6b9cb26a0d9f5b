/*
 * Builds pop-ups whose effects a test can observe from outside. A test makes one with the
 * fixture's popUp or nestedPopUp, gives a receiver its own path with bind, then feeds that path
 * through sendString or press. The action that runs as a result lands in the fixture's recorder.
 * The recorder and the fake view are written to be called off the test's thread, so their strings
 * sit behind a mutex and the view's counters are atomics.
 */
#pragma once
// Pop-up fixtures: loopback sender outputs (from the slider fixture), a pop-up whose action
// records the thread and the selection it saw, a view that answers the pop-up view calls, and
// the menu X, Y {Y1, Y2}, Z.

#include <thread>

#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace uitest {

class FakePopUpView : public FakeView, public PopUpButtonViewProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<FakePopUpView> make(bool gl) {
        auto v = makeObject<FakePopUpView>();
        v->gl = gl;
        return v;
    }
    bool drawsInGL() const override { return gl; }
    void _setDisplayString(const std::string& text) override {
        std::lock_guard lk(lock);
        shown = text;
    }
    void setNeedsExtraRedraw() override { ++extraRedraws; }
    // Stores the inverse of the flag: mouseReleased starts false and turns true only once the view
    // is told the mouse is up.
    void _setMouseIsDown(bool flag) override { mouseReleased = !flag; }
    std::string shownText() {
        std::lock_guard lk(lock);
        return shown;
    }

    bool gl = false;
    std::mutex lock;
    std::string shown;
    std::atomic<int> extraRedraws{0};
    std::atomic<bool> mouseReleased{false};

protected:
    FakePopUpView() = default;
};

struct ChoiceRecorder {
    std::mutex lock;
    int count = 0;
    std::string lastTitle;
    std::thread::id thread;
    // The returned action captures this recorder by pointer, so the recorder must outlive every
    // pop-up that holds the action. An argument that is not a pop-up still counts, but lastTitle
    // then keeps its earlier text.
    KXUIObject::ActionFn fn() {
        return [this](const Ref<Object>&, const Ref<Object>& arg) {
            std::lock_guard lk(lock);
            ++count;
            if (auto p = std::dynamic_pointer_cast<PopUpButtonUIObject>(arg)) lastTitle = p->displayString();
            thread = std::this_thread::get_id();
        };
    }
    int fired() {
        std::lock_guard lk(lock);
        return count;
    }
};

class PopUpFixture : public SliderFixture {
protected:
    Ref<PopUpButtonUIObject> popUp(const std::vector<std::string>& titles = {}) {
        auto p = PopUpButtonUIObject::make();
        p->setTarget(target);
        p->setAction(choices.fn());
        p->addItemsWithTitles(titles);
        return p;
    }
    // X, Y {Y1, Y2}, Z
    Ref<PopUpButtonUIObject> nestedPopUp() {
        auto p = popUp({"X", "Y", "Z"});
        auto sub = KXMenuRep::make();
        sub->addItemsWithTitles({"Y1", "Y2"});
        // The submenu is filled first and then hung on the existing item, which is found by its
        // title "Y".
        p->addItemsFromMenuRepToItemWithTitle(sub, "Y");
        return p;
    }
    // The data type is chosen before the port, and the sender type is set on whatever
    // currentSender returns after both. A dataType outside the three leaves the new sender's own
    // default in place. The address "/out" is set only when there is an OSC sender.
    Ref<DataSender> senderOf(const Ref<PopUpButtonUIObject>& p, int dataType, int type) {
        auto ds = p->createNewSender();
        if (dataType == kDataSenderTypeMIDI) ds->useMIDI();
        if (dataType == kDataSenderTypeOSC) ds->useOSC();
        if (dataType == kDataSenderTypeDMX) ds->useDMX();
        ds->switchToOutPortAtIndex(0);
        if (auto s = ds->currentSender()) s->setSenderType(type);
        if (auto osc = ds->oscSender()) osc->setMsgAddress("/out");
        return ds;
    }
    // An enabled receiver on a fresh OSC path.
    static std::string bind(const Ref<KXNodeReceiver>& r) {
        std::string path = uniquePath("/OSC/popup");
        r->setSrcString(path);
        r->setEnabled(true);
        return path;
    }

    ChoiceRecorder choices;
};

// Builds the message in process and hands it to the main address space, so no socket is involved
// on the way in.
inline void sendString(const std::string& path, const std::string& s) {
    auto msg = OSCMessage::createWithAddress(path);
    msg->addValue(OSCValue::createWithString(s));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

// A press and release on a boolean receiver's path.
inline void press(const std::string& path) {
    // The closing 0 returns the path to its released value, so a second press again starts with a
    // change from 0 to 1.
    sendFloat(path, 1);
    sendFloat(path, 0);
}

}  // namespace uitest
