// Zero-conf from the menus on a real X server, through the in-process stand-in the test suite
// always gets: the launched application announces its OSC input and its OSCQuery server, an OSC
// service found on the network shows up in Preferences > OSC as an output port, and the pane's
// OSCQuery switch ends and restarts the server's announcement.

#include <gtest/gtest.h>

#include "app/devices/J5OSCManager.h"
#include "app/oscquery/KXOSCQueryServer.h"
#include "app/shell/preferences/J5OSCPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/zeroconf/ZeroConf.h"

namespace {
bool announced(const zeroconf::InProcessBackend& b, const std::string& type, uint16_t port) {
    for (const auto& s : b.published())
        if (s.type == type && s.port == port) return true;
    return false;
}

std::vector<std::string> outputRows(J5OSCPrefsController& pane) {
    std::vector<std::string> out;
    ui::TableView* table = pane.outPortTableView.get();
    auto label = table->tableColumnWithIdentifier("label");
    auto address = table->tableColumnWithIdentifier("address");
    auto port = table->tableColumnWithIdentifier("port");
    for (long row = 0; row < table->numberOfRows(); ++row)
        out.push_back(pane.objectValueForTableColumn(table, label.get(), row).toString() + " " +
                      pane.objectValueForTableColumn(table, address.get(), row).toString() + ":" +
                      pane.objectValueForTableColumn(table, port.get(), row).toString());
    return out;
}
}  // namespace

TEST(ZeroConfXvfbTest, FoundOSCServicesAppearAsOutputsInTheOSCPreferences) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto zeroConf = zeroconf::sharedInProcessBackend();
    ASSERT_TRUE(zeroConf) << "the test suite never gets the network's zero-conf";
    Ref<J5OSCManager> osc = J5OSCManager::mainManager();
    ASSERT_TRUE(osc && !osc->inputs().empty());
    // The default input's port may be held by a test running beside this one: then an input on
    // a free port stands in (an input that is not open is not announced).
    Ref<J5OSCInPort> input;
    for (const auto& p : osc->inputs())
        if (!input && p->isOpen()) input = p;
    for (uint16_t port = 47000; !input && port < 47100; ++port) input = osc->createNewInputForPort(port, "Spare");
    ASSERT_TRUE(input);
    EXPECT_TRUE(announced(*zeroConf, "_osc._udp", input->port()));
    Ref<KXOSCQueryServer> server = KXOSCQueryServer::mainServer();
    ASSERT_TRUE(server && server->isRunning());
    EXPECT_TRUE(announced(*zeroConf, "_oscjson._tcp", server->webServerPort()));
    EXPECT_TRUE(announced(*zeroConf, "_osc._udp", osc->oscQueryInPort()->port()));

    Ref<ui::MenuItem> top = c->menu()->itemWithTitle("JEXO5");
    ASSERT_TRUE(top && top->submenu() && top->submenu()->itemWithTitle("Preferences..."));
    top->submenu()->itemWithTitle("Preferences...")->performAction();
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    ASSERT_TRUE(prefs && prefs->window());
    ASSERT_TRUE(app->runUntil([&] { return prefs->window()->isVisible(); }, 10));
    constexpr long kOSC = 7;
    prefs->displayPrefsForIndex(kOSC);
    auto pane = std::dynamic_pointer_cast<J5OSCPrefsController>(prefs->paneForIndex(kOSC));
    ASSERT_TRUE(pane && pane->outPortTableView);
    const std::vector<std::string> before = outputRows(*pane);

    // A service of another program appears on the network (played in on this thread).
    zeroConf->serviceFound({"_osc._udp", "Lighting Desk", "127.0.0.1", 9123, {}});
    std::vector<std::string> expected = before;
    expected.push_back("Lighting Desk 127.0.0.1:9123");
    ASSERT_TRUE(app->runUntil([&] { return outputRows(*pane) == expected; }, 10)) << outputRows(*pane).size();
    // This program's own input, seen on the network, adds nothing (found services are handled on
    // the thread that plays them in).
    const size_t outputs = osc->outputs().size();
    zeroConf->serviceFound({"_osc._udp", input->portLabel(), "127.0.0.1", input->port(), {}});
    EXPECT_EQ(osc->outputs().size(), outputs);

    // The OSCQuery switch of the pane ends the server's announcement and brings it back.
    ASSERT_TRUE(pane->oscqEnabledButton);
    ASSERT_TRUE(app->runUntil([&] { return pane->oscqEnabledButton->window() != nullptr; }, 10));
    EXPECT_EQ(pane->oscqEnabledButton->state(), ui::ControlState::On);
    pane->oscqEnabledButton->performClick();
    EXPECT_FALSE(server->isRunning());
    for (const auto& s : zeroConf->published()) EXPECT_NE(s.type, "_oscjson._tcp");
    pane->oscqEnabledButton->performClick();
    ASSERT_TRUE(server->isRunning());
    EXPECT_TRUE(announced(*zeroConf, "_oscjson._tcp", server->webServerPort()));

    prefs->window()->orderOut();
    c->tearDown();
}
