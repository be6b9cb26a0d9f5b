// A text field item over real OSC on 127.0.0.1: liblo's oscsend sets its text through a string
// receiver, and its OSC string sender carries what was received and what was typed to
// oscdump; a typed edit sends the committed text, not the one before it.

#include <gtest/gtest.h>

#include "app/elements/text/StringElementTextField.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/devices/OscDumpRig.h"
#include "tests/support/UniquePath.h"

TEST(TextFieldOscsendTest, ReceivedAndTypedTextsReachOscdump) {
    devtest::OscDumpRig rig("text");
    ASSERT_TRUE(rig.ready()) << rig.dump.contents();
    devtest::OscDump& dump = rig.dump;

    // An address of its own: run again, the node would hand the first run's text to the receiver
    // as it binds (one action too many).
    const std::string in = testenv::uniquePath("/text/in");
    Ref<StringElementTextField> field = StringElementTextField::make();
    int fired = 0;
    field->setTarget(field);
    field->setAction([&](const Ref<Object>&, const Ref<Object>&) { ++fired; });
    Ref<KXNodeReceiver> receiver = field->createNewReceiver();
    receiver->setSrcString("/OSC" + in);
    receiver->setEnabled(true);
    Ref<DataSender> sender = field->createNewSender();
    ASSERT_EQ(sender->dataSenderType(), kDataSenderTypeOSC);
    sender->switchToOutPortAtIndex(0);
    sender->oscSender()->setMsgAddress("/text/out");
    EXPECT_EQ(sender->oscSender()->oscType(), OSCSenderType::String);

    // A string from oscsend: the field takes it on the main thread and sends it on.
    ASSERT_EQ(devtest::oscsend(rig.input->port(), in, "s", "hello"), 0);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return field->stringValue() == "hello"; }, 20));
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(
        devtest::waitFor([&] { return dump.contents().find("/text/out s \"hello\"") != std::string::npos; }, 20000))
        << dump.contents();

    // Typed "abc" and committed: "abc" goes out.
    field->textCommitted("abc");
    EXPECT_EQ(fired, 2);
    EXPECT_TRUE(
        devtest::waitFor([&] { return dump.contents().find("/text/out s \"abc\"") != std::string::npos; }, 20000))
        << dump.contents();

    field->prepareToBeDeleted();
}
