// A cue list over real OSC on 127.0.0.1: liblo's oscsend drives its jump receivers (by index,
// by normalised number, by name) and a cue's own jump receiver; the data source's OSC sender
// carries the value of the cue reached to oscdump. Values that are no usable number move
// nothing.

#include <gtest/gtest.h>

#include "app/control/datasources/BuiltInDS.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "tests/app/devices/OscDumpRig.h"
#include "tests/support/UniquePath.h"

namespace {
void listenOn(const Ref<KXNodeReceiver>& r, const std::string& path) {
    r->setSrcString("/OSC" + path);
    r->setEnabled(true);
}
}  // namespace

TEST(CueOscTest, OscsendJumpsAndOscdumpReadsTheValues) {
    devtest::OscDumpRig rig("cues");
    ASSERT_TRUE(rig.ready()) << rig.dump.contents();
    devtest::OscDump& dump = rig.dump;
    const Ref<J5OSCInPort>& input = rig.input;

    auto list = CuesPlugin::make();
    list->setLoopMode(1);
    list->setPaused(true);
    auto sender = list->dataSources()[0]->createDataSender();
    sender->useOSC();
    sender->switchToOutPortAtIndex(0);
    sender->oscSender()->setMsgAddress("/cues/float");
    // Addresses of their own: a node that held a value already would hand it over as a receiver
    // binds, and a jump receiver would see no change.
    const std::string cue = testenv::uniquePath("/cue");
    listenOn(list->setByIndexReceiver(), cue + "/index");
    listenOn(list->setByFloatReceiver(), cue + "/float");
    listenOn(list->setByNameReceiver(), cue + "/name");
    auto first = list->cues()[0]->jumpRxr();
    first->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
    listenOn(first, cue + "/first");

    struct Case {
        const char* path;
        const char* type;
        const char* value;
        double time;
        const char* printed;
    } cases[] = {
        {"/index", "i", "3", 45, "/cues/float f 0.75"}, {"/name", "s", "Cue 2", 15, "/cues/float f 0.25"},
        {"/float", "f", "1.0", 60, "/cues/float f 1"},  {"/float", "f", "nan", 60, nullptr},
        {"/first", "f", "1", 0, "/cues/float f 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.value);
        const auto before = input->receivedMessages();
        ASSERT_EQ(devtest::oscsend(input->port(), cue + c.path, c.type, c.value), 0);
        ASSERT_TRUE(devtest::waitFor([&] { return input->receivedMessages() > before; }, 10000));
        if (auto queue = BuiltInDS::dsProcQueue()) queue->sync([] {});
        EXPECT_TRUE(devtest::waitFor([&] { return list->currentTime() == c.time; }, 10000)) << list->currentTime();
        if (!c.printed) continue;
        // UDP on the loopback may still drop one under load: publish again until printed.
        const bool seen = dump.sendUntilPrinted(
            [&] {
                list->resetCueValueDataSourceTimes();
                list->publishCuesForTime(c.time);
            },
            c.printed);
        EXPECT_TRUE(seen) << dump.contents();
    }
    list->prepareToBeDeleted();
}
