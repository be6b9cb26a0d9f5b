/*
 * Checks where an alert's answer comes from: a preset test answer comes first, then the installed
 * presenter, and with neither the alert is logged and the default button is returned. The
 * presenter and the test answer are shared by the whole process, so the fixture clears both after
 * each test. The last test also covers the hand-over from a worker thread to the main thread,
 * which must be running its queue for the call to return.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {
class KXAlertPanelTest : public ::testing::Test {
protected:
    // Without this, a presenter whose lambda refers to a finished test's locals would stay
    // installed for the next test.
    void TearDown() override {
        alertpanel::presenter.reset();
        clearAlertTestAnswer();
    }
};
}  // namespace

TEST_F(KXAlertPanelTest, WithoutPresenterLogsAndAnswersDefault) {
    logging::Capture capture;
    EXPECT_EQ(KXRunAlertPanel("Hang on a second....", "Are you sure you want to quit?", "Nope", "Yep"),
              kAlertDefaultReturn);
    // Starts as true so that the check below proves the call wrote false.
    bool suppressed = true;
    EXPECT_EQ(
        KXRunAlertPanelSuppressString("Warning!", "Delete?", "Yes", "Cancel", {}, "Don't show again?", &suppressed),
        kAlertDefaultReturn);
    EXPECT_FALSE(suppressed);
    EXPECT_TRUE(capture.contains("Hang on a second...."));
    EXPECT_TRUE(capture.contains("Are you sure you want to quit?"));
}

TEST_F(KXAlertPanelTest, TestAnswerWinsOverPresenter) {
    std::atomic<int> presented{0};
    alertpanel::presenter.install([&](const KXAlertRequest&) {
        presented++;
        return KXAlertAnswer{};
    });
    // The preset answer is not used up by a call: it serves all three below until it is cleared.
    // The last of them also shows that a null suppression pointer is accepted.
    setAlertTestAnswer(kAlertAlternateReturn, true);
    bool suppressed = false;
    EXPECT_EQ(KXRunAlertPanelSuppressString("T", "M", "A", "B", "C", "S", &suppressed), kAlertAlternateReturn);
    EXPECT_TRUE(suppressed);
    EXPECT_EQ(KXRunAlertPanel("T", "M", "A", "B", "C"), kAlertAlternateReturn);
    EXPECT_EQ(KXRunAlertPanelSuppressString("T", "M", "A", "B", "C", "S", nullptr), kAlertAlternateReturn);
    EXPECT_EQ(presented.load(), 0);
    clearAlertTestAnswer();
    // With the preset gone the presenter is asked, and its default-constructed answer means the
    // default button.
    EXPECT_EQ(KXRunAlertPanel("T", "M", "A"), kAlertDefaultReturn);
    EXPECT_EQ(presented.load(), 1);
}

// The presenter always runs on the main thread, also for a call from a worker thread,
// and gets the request as given (a missing default button reads "OK").
TEST_F(KXAlertPanelTest, PresenterRunsOnTheMainThread) {
    KXAlertRequest seen;
    std::atomic<bool> onMain{false};
    alertpanel::presenter.install([&](const KXAlertRequest& request) {
        seen = request;
        onMain = dispatch::isMainThread();
        return KXAlertAnswer{kAlertOtherReturn, true};
    });
    for (bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "worker" : "main");
        // Reset so that the worker pass cannot succeed on the value left by the main thread pass.
        onMain = false;
        int answer = 0;
        bool suppressed = false;
        std::atomic<bool> done{false};
        auto call = [&] {
            answer = KXRunAlertPanelSuppressString("Title", "Message", "", "Alt", "Other", "Never again", &suppressed);
            done = true;
        };
        if (fromWorker) {
            std::thread worker(call);
            // The worker's call waits for an answer produced on this thread, so the main queue has
            // to run here; joining straight away would block both threads.
            bool finished = dispatch::runMainQueueUntil([&] { return done.load(); }, 10.0);
            // Joined before the assertion, which returns from the test on failure: destroying a
            // joinable std::thread ends the program. The join also makes answer and suppressed
            // readable here without a race.
            worker.join();
            ASSERT_TRUE(finished);
        } else {
            // Already on the main thread, so the call must present directly; nothing else would
            // run the queue.
            call();
        }
        EXPECT_TRUE(onMain.load());
        EXPECT_EQ(answer, kAlertOtherReturn);
        EXPECT_TRUE(suppressed);
        EXPECT_EQ(seen.title, "Title");
        EXPECT_EQ(seen.message, "Message");
        EXPECT_EQ(seen.defaultButton, "OK");
        EXPECT_EQ(seen.alternateButton, "Alt");
        EXPECT_EQ(seen.otherButton, "Other");
        EXPECT_TRUE(seen.showsSuppressionButton);
        EXPECT_EQ(seen.suppressionText, "Never again");
    }
}
