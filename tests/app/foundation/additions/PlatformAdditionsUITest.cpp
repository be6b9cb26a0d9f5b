/*
 * Runs a save sheet with a scripted answer in place of a user and checks that the completion
 * handler gets the matching result code.
 */
#include <gtest/gtest.h>

#include "app/foundation/additions/PlatformAdditions.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/SavePanel.h"

TEST(PlatformAdditions, SaveSheetHandsItsResultToTheHandler) {
    struct Case {
        std::vector<std::string> answer;
        int result;
    };
    const Case cases[] = {{{"/tmp/chosen.mov"}, ui::kModalResponseOK}, {{}, ui::kModalResponseCancel}};
    for (const Case& c : cases) {
        ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return c.answer; });
        auto panel = ui::SavePanel::savePanel();
        int result = -1;
        bool done = false;
        savepanels::beginModalSheetWithCompletionHandler(panel, [&](int r) {
            result = r;
            done = true;
        });
        // The handlers hold references to c, result and done, so the loop body must wait here
        // until the sheet has ended.
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return done; }, 5.0));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(panel->paths(), c.answer);
    }
    // The handler refers to a loop variable that is gone.
    ui::SavePanel::setTestHandler(nullptr);
    savepanels::beginModalSheetWithCompletionHandler(nullptr, [](int) { FAIL(); });  // nothing is queued
}
