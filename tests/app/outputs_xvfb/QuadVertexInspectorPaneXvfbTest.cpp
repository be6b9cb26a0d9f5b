// The vertex inspector's window on an X server: typed coordinates move the vertex, an OSC value
// reaching the vertex shows in its field, the path cell's source menu binds and clears a row's
// receivers, and the widgets go with the window, with the application-will-terminate notice,
// and (for the pane left open) with the application at exit.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/devices/J5OSCManager.h"
#include "app/foundation/controls/KXTextImageCell.h"
#include "app/outputs/editors/QuadVertexInspectorPane.h"
#include "app/render/quads/CompositeeQuad.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/app/devices/DevicesTestSupport.h"

namespace {
// Runs the application's event loop until the condition holds, and returns false if the limit
// passes first. Field refreshes and incoming OSC values need the loop to run, so a plain check
// right after the cause could come too early.
bool waitOnMain(const std::function<bool()>& done) { return ui::Application::sharedApplication()->runUntil(done, 20); }

// An OSC manager on loopback with one input named `name`, whose messages reach "/OSC/...".
Ref<J5OSCManager> oscInput(const char* name, Ref<J5OSCInPort>* input) {
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    auto manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    // A port found free can be taken before the input binds it, so each of up to 20 tries asks for
    // a new one. The input must be empty on entry or nothing is created, and it can still be empty
    // afterwards, which is why callers assert it.
    for (int i = 0; i < 20 && !*input; ++i) *input = manager->createNewInputForPort(devtest::freeUDPPort(), name);
    return manager;
}
}  // namespace

TEST(QuadVertexInspectorPaneXvfb, ThePaneEditsAndFollowsTheVertexAndItsWidgetsGoBeforeTheApplication) {
    ASSERT_EQ(ui::Application::sharedApplication()->platformName(), "xcb");
    EXPECT_FALSE(QuadVertexInspectorPane::current()) << "no widgets before the pane is shown";
    Ref<CompositeeQuad> quad = CompositeeQuad::create();
    // Origin (10, 20) is the bottom left corner, hence the 10.0 and 20.0 expected in the fields.
    quad->setRect(gfx::Rect(10, 20, 100, 50));
    CompositeeQuadVertex::inspectThisObject(quad->botLeft());

    Ref<QuadVertexInspectorPane> pane = QuadVertexInspectorPane::show();
    ASSERT_TRUE(pane && pane->window() && pane->window()->isVisible());
    ASSERT_TRUE(waitOnMain([&] { return pane->xField()->stringValue() == "10.0"; })) << pane->xField()->stringValue();
    EXPECT_EQ(pane->yField()->stringValue(), "20.0");
    EXPECT_EQ(pane->titleField()->stringValue(), "(Bottom Left)");

    // Setting the text and sending the action stands in for typing a value and committing it.
    pane->xField()->setStringValue("42.5");
    pane->xField()->sendAction();
    EXPECT_DOUBLE_EQ(quad->botLeft()->point().x, 42.5);
    pane->xField()->setStringValue("nan");
    pane->xField()->sendAction();
    EXPECT_DOUBLE_EQ(quad->botLeft()->point().x, 42.5) << "text that is not a finite number changes nothing";
    // The refused text does not stay in the field either: a refresh writes the vertex's value
    // back.
    EXPECT_TRUE(waitOnMain([&] { return pane->xField()->stringValue() == "42.5"; }));

    // A path typed into the table's X row binds the receiver; oscsend then drives the vertex.
    Ref<J5OSCInPort> input;
    auto manager = oscInput("pins", &input);
    ASSERT_TRUE(input);
    const Ref<ui::TableView>& table = pane->table();
    ASSERT_TRUE(table && table->dataSource());
    // Row 0 is the X row. The value goes in through the data source, as a committed cell edit
    // would, and the receiver is enabled before any message has arrived.
    table->dataSource()->setObjectValue(table.get(), table->tableColumnWithIdentifier("path").get(), 0,
                                        Value("/OSC/pane/pin/x"));
    EXPECT_TRUE(quad->botLeft()->xRcvr()->enabled());
    // The input puts "/OSC" in front of incoming addresses, so "/pane/pin/x" on the wire matches
    // the bound "/OSC/pane/pin/x". The oscsend tool must be installed, or the command returns
    // non-zero and the assertion stops the test. 77.25 is exact as a 32-bit float, so it can be
    // compared exactly as a double.
    const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " /pane/pin/x f 77.25";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(waitOnMain([&] { return pane->xField()->stringValue() == "77.25"; })) << pane->xField()->stringValue();
    EXPECT_DOUBLE_EQ(quad->botLeft()->point().x, 77.25);

    pane->window()->close();
    ASSERT_TRUE(waitOnMain([] { return !QuadVertexInspectorPane::current(); }));
    EXPECT_FALSE(pane->window() || pane->xField() || pane->table()) << "a closed pane keeps no widgets";

    Ref<QuadVertexInspectorPane> second = QuadVertexInspectorPane::show();
    // The first pane is still referenced here, so its address cannot be reused and the inequality
    // proves that a new object was made.
    ASSERT_TRUE(second && second != pane && second->xField());
    // Posting runs the observers before it returns, so the results are checked at once without
    // running the event loop.
    NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
    EXPECT_FALSE(QuadVertexInspectorPane::current());
    EXPECT_FALSE(second->window() || second->xField());

    // Left open: the application's teardown at the end of main takes it down.
    ASSERT_TRUE(QuadVertexInspectorPane::show());
    // The corner is uninspected before its quad is torn down, so the inspector does not keep
    // pointing into a quad that is going away.
    CompositeeQuadVertex::uninspectAll();
    manager->prepareToBeDeleted();
    quad->prepareToBeDeleted();
}

TEST(QuadVertexInspectorPaneXvfb, ThePathCellsImageOpensTheSourceMenuThatBindsAndClearsTheRowsReceivers) {
    ASSERT_EQ(ui::Application::sharedApplication()->platformName(), "xcb");
    Ref<CompositeeQuad> quad = CompositeeQuad::create();
    quad->setRect(gfx::Rect(10, 20, 100, 50));
    const Ref<CompositeeQuadVertex> vertex = quad->botLeft();
    CompositeeQuadVertex::inspectThisObject(vertex);
    Ref<QuadVertexInspectorPane> pane = QuadVertexInspectorPane::show();
    ASSERT_TRUE(pane && pane->pathCell());

    Ref<J5OSCInPort> input;
    auto manager = oscInput("menu", &input);
    ASSERT_TRUE(input);
    // The menu offers nodes of the address space, and no message has arrived to create this one,
    // so it is put there before the first click.
    ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/menu/pin/x", true));

    // The menu as shown: its top items' titles, and the item the "user" picks by its path.
    std::vector<std::string> pick, shown;
    // Takes the place of the popup and the user. The handler receives the finished menu and
    // returns the chosen item, or null for a cancelled menu. It captures this test's locals by
    // reference, so it has to be removed before they go out of scope.
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        shown.clear();
        for (const auto& item : menu.items()) shown.push_back(item->isSeparatorItem() ? "-" : item->title());
        Ref<ui::MenuItem> item;
        ui::Menu* level = &menu;
        // Goes down one submenu per title: "OSC", "menu" and "pin" each open a level and "x" is
        // the item returned. A title that is not found makes the level null, so the result is null
        // as well.
        for (const std::string& title : pick) {
            item = level ? level->itemWithTitle(title) : nullptr;
            level = item ? item->submenu().get() : nullptr;
        }
        return item;
    });
    const Ref<ui::TableView>& table = pane->table();
    // Clicks the centre of the image inside the path cell, since it is the image that opens the
    // menu. The steps are cell frame, image rectangle within it, then window coordinates. An
    // ASSERT in here leaves only the lambda, not the test.
    auto clickPathImage = [&](long row) {
        const gfx::Rect cell = table->frameOfCellAtColumn(table->columnWithIdentifier("path"), row);
        const gfx::Rect image = pane->pathCell()->imageDstRectForCellFrame(cell);
        ASSERT_FALSE(image.isEmpty());
        const gfx::Point at = table->convertPointToView({image.midX(), image.midY()}, nullptr);
        shown.clear();
        pane->window()->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
        pane->window()->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
    };

    pick = {"OSC", "menu", "pin", "x"};
    clickPathImage(0);
    ASSERT_TRUE(waitOnMain([&] { return vertex->xRcvr()->enabled(); })) << "the chosen node binds row 0";
    // Guards the indexing below: the clear item, a separator and at least one source must be
    // present.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Clear Receiver");
    EXPECT_EQ(shown[1], "-");
    EXPECT_EQ(vertex->xRcvr()->srcString(), "/OSC/menu/pin/x");
    EXPECT_FALSE(vertex->yRcvr()->enabled()) << "only the clicked row's receiver";
    EXPECT_EQ(table->numberOfSelectedRows(), 0) << "no row stays selected";
    EXPECT_EQ(CompositeeQuadVertex::sharedInspector()->navController()->selectedRow(), -1);
    EXPECT_TRUE(waitOnMain([&] {
        return table->dataSourceValueForColumnRow(table->tableColumnWithIdentifier("path").get(), 0) ==
               Value("/OSC/menu/pin/x");
    }));

    const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " /menu/pin/x f 61.5";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(waitOnMain([&] { return vertex->point().x == 61.5; })) << vertex->point().x;
    EXPECT_TRUE(waitOnMain([&] { return pane->xField()->stringValue() == "61.5"; }));

    // Cancelled: nothing changes, the selection still goes.
    pick = {"no such item"};
    clickPathImage(0);
    // No row was selected before the click, so the row count alone could pass before anything
    // happened. The shown list was emptied by the click helper, and its being filled again proves
    // the menu did open.
    EXPECT_TRUE(waitOnMain([&] { return table->numberOfSelectedRows() == 0 && !shown.empty(); }));
    EXPECT_TRUE(vertex->xRcvr()->enabled());

    pick = {"Clear Receiver"};
    clickPathImage(0);
    ASSERT_TRUE(waitOnMain([&] { return !vertex->xRcvr()->enabled(); }));
    EXPECT_EQ(vertex->xRcvr()->srcString(), kNoSrcChosen);
    EXPECT_EQ(table->numberOfSelectedRows(), 0);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_DOUBLE_EQ(vertex->point().x, 61.5);

    ui::Menu::setTestHandler(nullptr);
    // Unlike the test above, this one takes the pane down itself, before the corner is uninspected
    // and the quad goes.
    QuadVertexInspectorPane::tearDown();
    CompositeeQuadVertex::uninspectAll();
    manager->prepareToBeDeleted();
    quad->prepareToBeDeleted();
}
