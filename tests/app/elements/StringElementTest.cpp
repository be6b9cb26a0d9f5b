// The text field item and the string element: strings from receivers on other threads, a
// field deleted before its queued string runs, who hears a change, oversized strings,
// snapshots (with the older top-level "txt" and "stringValue" forms) and descriptions.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/elements/text/StringElement.h"
#include "app/elements/text/StringElementTextField.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/support/UniquePath.h"

namespace {
class Owner : public Object, public StringElementDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<Owner> make() { return makeObject<Owner>(); }
    void stringElementUsed(StringElement* element) override {
        ++used;
        last = element->currentString().value_or("<none>");
    }
    std::atomic<int> used{0};
    std::string last;

protected:
    Owner() = default;
};

// A view that answers whether it is visible and notes the threads that asked.
class FakeFieldView : public Object, public StringElementTextFieldViewProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<FakeFieldView> make() { return makeObject<FakeFieldView>(); }
    void textFieldItemTextChanged() override {}
    bool textFieldItemHasVisibleView() const override {
        if (!dispatch::isMainThread()) ++askedOffMain;
        return visible.load();
    }
    std::atomic<bool> visible{true};
    mutable std::atomic<int> askedOffMain{0};

protected:
    FakeFieldView() = default;
};

void sendString(const std::string& path, const std::string& text) {
    Ref<OSCMessage> msg = OSCMessage::createWithAddress(path);
    msg->addValue(OSCValue::createWithString(text));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

class StringElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        element = StringElement::make();
        owner = Owner::make();
        element->setDelegate(owner);
    }
    void TearDown() override {
        element->prepareToBeDeleted();
        dispatch::drainMainQueue();
    }
    // A receiver of the element's field, enabled, on a path of its own below the prefix (a
    // node that held a value already would hand it to the receiver as it binds); the path.
    std::string listen(const std::string& prefix) {
        const std::string path = testenv::uniquePath(prefix);
        Ref<KXNodeReceiver> r = element->textField()->createNewReceiver();
        r->setSrcString(path);
        r->setEnabled(true);
        return path;
    }
    Ref<StringElement> element;
    Ref<Owner> owner;
};
}  // namespace

TEST_F(StringElementTest, AReceivedStringReachesTheHostOnTheMainThread) {
    const std::string path = listen("/OSC/strings/a");
    std::thread([&] { sendString(path, "hello"); }).join();
    EXPECT_FALSE(element->currentString()) << "applied on the main thread";
    dispatch::drainMainQueue();
    EXPECT_EQ(element->currentString(), "hello");
    EXPECT_EQ(element->textField()->stringValue(), "hello");
    EXPECT_EQ(owner->used, 1);
    EXPECT_EQ(owner->last, "hello");
    // The same string again still fires the action.
    std::thread([&] { sendString(path, "hello"); }).join();
    dispatch::drainMainQueue();
    EXPECT_EQ(owner->used, 2);
}

// With "ignore receivers if not visible" on, strings received while the view is hidden are
// dropped; the view, which the main thread owns, is asked there only.
TEST_F(StringElementTest, AHiddenViewDropsReceivedStringsAndIsAskedOnTheMainThreadOnly) {
    const std::string path = listen("/OSC/strings/v");
    Ref<StringElementTextField> field = element->textField();
    Ref<FakeFieldView> view = FakeFieldView::make();
    field->setView(view);
    field->setIgnoreReceiversIfNotVisible(true);
    view->visible = false;
    std::thread([&] { sendString(path, "hidden"); }).join();
    dispatch::drainMainQueue();
    EXPECT_EQ(field->stringValue(), "") << "dropped while hidden";
    EXPECT_EQ(owner->used, 0);
    view->visible = true;
    std::thread([&] { sendString(path, "shown"); }).join();
    dispatch::drainMainQueue();
    EXPECT_EQ(field->stringValue(), "shown");
    EXPECT_EQ(owner->used, 1);
    EXPECT_EQ(view->askedOffMain.load(), 0);
}

TEST_F(StringElementTest, AFieldDeletedBeforeItsQueuedStringRunsIgnoresIt) {
    const std::string path = listen("/OSC/strings/b");
    std::thread([&] { sendString(path, "late"); }).join();
    element->prepareToBeDeleted();
    dispatch::drainMainQueue();
    EXPECT_EQ(owner->used, 0);
    EXPECT_EQ(element->textField()->stringValue(), "") << "no text set after deletion";
    // And when the field itself is gone by then.
    Ref<StringElementTextField> field = StringElementTextField::make();
    int fired = 0;
    field->setTarget(field);
    field->setAction([&](const Ref<Object>&, const Ref<Object>&) { ++fired; });
    Ref<KXNodeReceiver> r = field->createNewReceiver();
    const std::string gone = testenv::uniquePath("/OSC/strings/c");
    r->setSrcString(gone);
    r->setEnabled(true);
    std::thread([&] { sendString(gone, "gone"); }).join();
    field->prepareToBeDeleted();
    field.reset();
    r.reset();
    dispatch::drainMainQueue();
    EXPECT_EQ(fired, 0);
}

TEST_F(StringElementTest, HostsSetStringsAndOversizedOnesAreRefused) {
    element->setCurrentString("quiet", false);
    EXPECT_EQ(element->currentString(), "quiet");
    EXPECT_EQ(owner->used, 0);
    element->setCurrentString("loud");
    EXPECT_EQ(owner->used, 1);
    const std::string path = listen("/OSC/strings/big");
    const std::string big(1 << 20, 'x');
    sendString(path, big);
    element->setCurrentString(big);
    dispatch::drainMainQueue();
    EXPECT_EQ(element->currentString(), "loud");
    EXPECT_EQ(element->textField()->stringValue(), "loud");
    EXPECT_EQ(owner->used, 1);
}

TEST_F(StringElementTest, SnapshotsOfEveryFormGiveTheHostItsText) {
    struct Case {
        const char* what;
        Value snap;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"current", Value::dictionary({{"txtField", Value::dictionary({{"txt", "abc"}})}}), "abc"},
        {"older top-level txt", Value::dictionary({{"txt", "def"}}), "def"},
        {"converted older", StringElement::_convertB7SnapDict(Value::dictionary({{"stringValue", "ghi"}})), "ghi"},
        {"no text", Value::dictionary({{"txtField", Value::dictionary()}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = owner->used;
        element->loadSnapshot(c.snap);
        dispatch::drainMainQueue();
        EXPECT_EQ(element->currentString(), c.want);
        EXPECT_EQ(element->textField()->stringValue(), c.want.value_or(""));
        EXPECT_EQ(owner->used, before + 1);
    }
    // Wrong types are refused with a log line and keep the text.
    element->setCurrentString("kept", false);
    for (const Value& bad : {Value::dictionary({{"txtField", 5}}), Value("x")}) element->loadSnapshot(bad);
    EXPECT_EQ(element->currentString(), "kept");
    EXPECT_TRUE(StringElement::_convertB7SnapDict(Value::dictionary({{"txt", "x"}})).isNull());

    // Receivers, senders and text round trip.
    const std::string snap = listen("/OSC/strings/snap");
    element->textField()->createNewSender();
    element->setCurrentString("round");
    Ref<StringElement> other = StringElement::make();
    other->loadSnapshot(element->createSnapshot());
    dispatch::drainMainQueue();
    EXPECT_EQ(other->currentString(), "round");
    EXPECT_EQ(other->textField()->receiverArray()->lockObjectAtIndex(0)->srcString(), snap);
    EXPECT_EQ(other->textField()->senderArray()->lockCount(), 1);
    other->prepareToBeDeleted();
}

TEST_F(StringElementTest, DescriptionsNameTheKey) {
    element->setKey("caption");
    element->setUIItemDescription("Layer 'A', FX");
    EXPECT_EQ(element->uiItemDescription(), "Layer 'A', FX -> String UI 'caption'");
    EXPECT_EQ(element->textField()->uiItemDescription(), "Layer 'A', FX -> String UI 'caption'");
}
