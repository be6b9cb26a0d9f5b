// The floating panels: key presses of a tool panel reach the keyboard data source unless a
// table has the focus; the translucent panel is borderless and ignores keys.

#include <gtest/gtest.h>

#include "app/foundation/ground/AppServices.h"
#include "app/shell/panels/BlackTranslucentPanel.h"
#include "app/shell/panels/JEXOPanel.h"
#include "platform/ui/Event.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

// Sends keys to a JEXOPanel while a recording function sits in the shared appservices::keyPressed
// hook, first without and then with a table in focus, and checks the style mask of
// BlackTranslucentPanel. The function refers to a local list, so the hook has to be reset before
// the case returns.
TEST(PanelsTest, ToolPanelKeysReachTheKeySourceUnlessATableHasTheFocus) {
    std::vector<std::string> keys;
    appservices::keyPressed.install([&](const ui::Event& e) { keys.push_back(e.characters); });
    auto panel = JEXOPanel::initWithContentRect(gfx::Rect(0, 0, 200, 200), ui::kTitledWindowMask);
    panel->awakeFromNib();
    auto content = ui::View::initWithFrame(gfx::Rect(0, 0, 200, 200));
    auto table = ui::TableView::initWithFrame(gfx::Rect(0, 0, 100, 100));
    content->addSubview(table);
    panel->setContentView(content);
    panel->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, 0, "a"));
    panel->sendEvent(ui::Event::keyEvent(ui::EventType::KeyUp, 0, "a"));
    // If the table did not take the focus, "b" would be recorded too.
    ASSERT_TRUE(panel->makeFirstResponder(table.get()));
    panel->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, 0, "b"));
    appservices::keyPressed.reset();
    // The key down and the key up of "a" each arrive once.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "a"}));
    panel->prepareToBeDeleted();
    EXPECT_TRUE(panel->deleted());
}

TEST(PanelsTest, TranslucentPanelIsBorderlessWhateverTheStyle) {
    auto panel = BlackTranslucentPanel::initWithContentRect(gfx::Rect(0, 0, 100, 100), ui::kTitledWindowMask);
    // The titled style asked for above is not kept.
    EXPECT_EQ(panel->styleMask(), unsigned(ui::kBorderlessWindowMask));
}
