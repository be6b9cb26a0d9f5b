// The vertex inspector's window on an X server: typed coordinates move the vertex, an OSC value
// reaching the vertex shows in its field, and the widgets go with the window, with the
// application-will-terminate notice, and (for the pane left open) with the application at exit.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/devices/J5OSCManager.h"
#include "app/outputs/editors/QuadVertexInspectorPane.h"
#include "app/render/quads/CompositeeQuad.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/app/devices/DevicesTestSupport.h"

namespace {
bool waitOnMain(const std::function<bool()>& done) { return ui::Application::sharedApplication()->runUntil(done, 20); }
}  // namespace

TEST(QuadVertexInspectorPaneXvfb, ThePaneEditsAndFollowsTheVertexAndItsWidgetsGoBeforeTheApplication) {
    ASSERT_EQ(ui::Application::sharedApplication()->platformName(), "xcb");
    EXPECT_FALSE(QuadVertexInspectorPane::current()) << "no widgets before the pane is shown";
    Ref<CompositeeQuad> quad = CompositeeQuad::create();
    quad->setRect(gfx::Rect(10, 20, 100, 50));
    CompositeeQuadVertex::inspectThisObject(quad->botLeft());

    Ref<QuadVertexInspectorPane> pane = QuadVertexInspectorPane::show();
    ASSERT_TRUE(pane && pane->window() && pane->window()->isVisible());
    ASSERT_TRUE(waitOnMain([&] { return pane->xField()->stringValue() == "10.0"; })) << pane->xField()->stringValue();
    EXPECT_EQ(pane->yField()->stringValue(), "20.0");
    EXPECT_EQ(pane->titleField()->stringValue(), "(Bottom Left)");

    pane->xField()->setStringValue("42.5");
    pane->xField()->sendAction();
    EXPECT_DOUBLE_EQ(quad->botLeft()->point().x, 42.5);
    pane->xField()->setStringValue("nan");
    pane->xField()->sendAction();
    EXPECT_DOUBLE_EQ(quad->botLeft()->point().x, 42.5) << "text that is not a finite number changes nothing";
    EXPECT_TRUE(waitOnMain([&] { return pane->xField()->stringValue() == "42.5"; }));

    // A path typed into the table's X row binds the receiver; oscsend then drives the vertex.
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    auto manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "pins");
    ASSERT_TRUE(input);
    const Ref<ui::TableView>& table = pane->table();
    ASSERT_TRUE(table && table->dataSource());
    table->dataSource()->setObjectValue(table.get(), table->tableColumnWithIdentifier("path").get(), 0,
                                        Value("/OSC/pane/pin/x"));
    EXPECT_TRUE(quad->botLeft()->xRcvr()->enabled());
    const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " /pane/pin/x f 77.25";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(waitOnMain([&] { return pane->xField()->stringValue() == "77.25"; })) << pane->xField()->stringValue();
    EXPECT_DOUBLE_EQ(quad->botLeft()->point().x, 77.25);

    pane->window()->close();
    ASSERT_TRUE(waitOnMain([] { return !QuadVertexInspectorPane::current(); }));
    EXPECT_FALSE(pane->window() || pane->xField() || pane->table()) << "a closed pane keeps no widgets";

    Ref<QuadVertexInspectorPane> second = QuadVertexInspectorPane::show();
    ASSERT_TRUE(second && second != pane && second->xField());
    NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
    EXPECT_FALSE(QuadVertexInspectorPane::current());
    EXPECT_FALSE(second->window() || second->xField());

    // Left open: the application's teardown at the end of main takes it down.
    ASSERT_TRUE(QuadVertexInspectorPane::show());
    CompositeeQuadVertex::uninspectAll();
    manager->prepareToBeDeleted();
    quad->prepareToBeDeleted();
}
