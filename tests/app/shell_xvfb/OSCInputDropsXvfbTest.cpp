// The kernel's drops of an OSC input on a real X server: an input whose thread stops reading
// overruns its queue, and Preferences > OSC, opened from the menu, shows the count beside the
// input's port and keeps it current.

#include <gtest/gtest.h>

#include "app/devices/J5OSCManager.h"
#include "app/shell/preferences/J5OSCPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "platform/net/OSCPacket.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
std::vector<uint8_t> message(const std::string& address) {
    auto m = OSCMessage::createWithAddress(address);
    m->addFloat(1);
    return oscpacket::encodeMessage(*m);
}

// Stalls the input's thread, sends more than its queue holds, and lets it go on; done once a
// later message has arrived (the kernel tells its count with it).
void overrun(const Ref<J5OSCInPort>& input, const std::string& name) {
    auto space = OSCAddressSpace::mainAddressSpace();
    auto stall = std::make_shared<devtest::Stall>();
    const devtest::StallRelease released{stall};
    space->findNodeForAddress("/OSC/" + name + "/stall", true)->addDelegate(stall);
    auto tail = std::make_shared<devtest::Recorder>();
    space->findNodeForAddress("/OSC/" + name + "/tail", true)->addDelegate(tail);
    ASSERT_TRUE(devtest::sendUDP(input->port(), message("/" + name + "/stall")));
    ASSERT_TRUE(stall->waitEntered());
    const auto flood = message("/" + name + "/x");
    for (int i = 0; i < 3 * net::UDPSocket::kInputQueueDatagrams; ++i)
        ASSERT_TRUE(devtest::sendUDP(input->port(), flood));
    stall->release();
    ASSERT_GT(devtest::sendUntil(input->port(), message("/" + name + "/tail"), [&] { return tail->count() > 0; }), 0);
}
}  // namespace

TEST(OSCInputDropsXvfbTest, ThePreferencesShowEachInputsKernelDropsBesideItsPort) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<J5OSCManager> osc = J5OSCManager::mainManager();
    ASSERT_TRUE(osc);
    Ref<J5OSCInPort> input;
    for (uint16_t port = 47200; !input && port < 47300; ++port) input = osc->createNewInputForPort(port, "Drops");
    ASSERT_TRUE(input);
    overrun(input, "first");
    const uint64_t first = input->kernelDrops();
    ASSERT_GT(first, 0u);

    constexpr long kOSC = 7;
    auto pane = shellxvfb::openPreferencesPane<J5OSCPrefsController>(*c, kOSC);
    ASSERT_TRUE(pane && pane->inPortTableView);
    ui::TableView* table = pane->inPortTableView.get();
    ASSERT_TRUE(app->runUntil([&] { return table->window() != nullptr; }, 10));
    ASSERT_EQ(table->columnWithIdentifier("dropped"), table->columnWithIdentifier("port") + 1) << "beside the port";
    auto dropped = table->tableColumnWithIdentifier("dropped");
    EXPECT_FALSE(dropped->isEditable());
    const auto inputs = osc->inputs();
    const long row = long(std::find(inputs.begin(), inputs.end(), input) - inputs.begin());
    ASSERT_LT(row, table->numberOfRows());
    const auto shown = [&] { return pane->objectValueForTableColumn(table, dropped.get(), row).toInt(); };
    EXPECT_EQ(shown(), int64_t(first));
    // The table's count follows new drops while the pane is open.
    overrun(input, "second");
    ASSERT_GT(input->kernelDrops(), first);
    EXPECT_EQ(shown(), int64_t(input->kernelDrops()));

    J5PrefsController::sharedController()->window()->orderOut();
    osc->deleteInput(input);
    c->tearDown();
}
