// The update check against a local server: each kind of answer gives the user the right
// outcome, the fetch never holds up the main thread, and the ping answers once.

#include "app/shell/reporting/HostPinger.h"
#include "app/shell/reporting/ReportingStartUp.h"
#include "app/shell/reporting/UpdateCheck.h"
#include "platform/foundation/DesktopOpener.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/shell/reporting/ReportingTestSupport.h"

namespace {

// Drives the update check, the host pinger and the reporting start-up through their public calls,
// with real requests going to a server on the loopback. The tests share UserDefaults, which pick
// the endpoint and mode, so a test sets or removes its keys before it makes the call under test.
// Completions arrive while waitOnMain runs the main queue, and the assertions on results come
// after that wait. A table row pairs a canned HTTP answer with the outcome expected and whether a
// panel appears.
struct ServerAnswer {
    const char* what;
    LocalHTTPServer::Answer answer;
    UpdateCheck::Outcome outcome;
    bool panel;
};

TEST(UpdateCheckTest, EachAnswerGivesItsOutcome) {
    const ServerAnswer answers[] = {
        {"new version", LocalHTTPServer::text(200, "old"), UpdateCheck::Outcome::NewVersion, true},
        {"none", LocalHTTPServer::text(200, "latest"), UpdateCheck::Outcome::Current, false},
        {"server error", LocalHTTPServer::text(500, "old"), UpdateCheck::Outcome::NoAnswer, false},
        {"garbage", LocalHTTPServer::text(200, std::string("\x00\xff<html>old", 10)), UpdateCheck::Outcome::Current,
         false},
        {"slow past the time-out", {200, "old", {}, true}, UpdateCheck::Outcome::NoAnswer, false},
        {"redirect to a file",
         {302, "", {{"Location", "file:///etc/passwd"}}, false},
         UpdateCheck::Outcome::NoAnswer,
         false},
        {"redirect to ftp",
         {301, "", {{"Location", "ftp://127.0.0.1/old"}}, false},
         UpdateCheck::Outcome::NoAnswer,
         false},
    };
    for (const ServerAnswer& a : answers) {
        // A fresh server per row keeps requests()[0] the first request of this row, even when the
        // answer is a redirect.
        LocalHTTPServer server([&](const LocalHTTPServer::Request&) { return a.answer; });
        UserDefaults::standard().setObject("updateBaseURL", Value(server.url()));
        AlertRecorder alerts;
        alerts.answer = kAlertAlternateReturn;
        bool done = false;
        UpdateCheck::Result result;
        // The version passed in carries a suffix, yet the query expected below has only "5.3.1".
        // The limit of 1.0 is what ends the row whose answer the server holds back.
        ASSERT_TRUE(UpdateCheck::checkForNewVersion(
            "5.3.1alt2",
            [&](const UpdateCheck::Result& r) {
                result = r;
                done = true;
            },
            1.0));
        ASSERT_TRUE(waitOnMain([&] { return done; })) << a.what;
        EXPECT_EQ(result.outcome, a.outcome) << a.what;
        EXPECT_EQ(alerts.shown().size(), a.panel ? 1u : 0u) << a.what;
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests()[0].head.target,
                  "/version/jexo/m1BranchVersionInfo.php?action=versionCheck&version=5.3.1")
            << a.what;
        // Lets go of an answer still held back, as in the time-out row, before the server is
        // destroyed.
        server.release();
    }
}

TEST(UpdateCheckTest, AServerThatNeverRepliesLeavesTheMainThreadFree) {
    LocalHTTPServer server([](const LocalHTTPServer::Request&) { return LocalHTTPServer::Answer{200, "", {}, true}; });
    UserDefaults::standard().setObject("updateBaseURL", Value(server.url()));
    bool checked = false;
    // The limit of 30 is far above the 5 allowed for the main-queue block below, so a time-out
    // can't be what sets checked in between.
    ASSERT_TRUE(UpdateCheck::checkForNewVersion(
        "5.0", [&](const UpdateCheck::Result&) { checked = true; }, 30));
    // Waits for the request to reach the server, so the block queued next is tried while the fetch
    // is really pending.
    ASSERT_TRUE(waitOnMain([&] { return !server.requests().empty(); }));
    bool ran = false;
    dispatch::async(dispatch::main(), [&] { ran = true; });
    EXPECT_TRUE(waitOnMain([&] { return ran; }, 5));
    EXPECT_FALSE(checked);
    server.release();
    EXPECT_TRUE(waitOnMain([&] { return checked; }));
}

TEST(UpdateCheckTest, MoreInfoOpensTheDetailsOfThePrivateBeta) {
    // The body ends in a newline, and the check must still take it as "old" for the details page
    // to open.
    LocalHTTPServer server([](const LocalHTTPServer::Request&) { return LocalHTTPServer::text(200, "old\n"); });
    UserDefaults::standard().setObject("updateBaseURL", Value(server.url()));
    UserDefaults::standard().setObject("privateBeta", Value(true));
    AlertRecorder alerts;
    bool done = false;
    const size_t openedBefore = desktop::openedUnderTest().size();  // what tests before opened
    UpdateCheck::checkForNewVersion(
        "5.2", [&](const UpdateCheck::Result&) { done = true; }, 5);
    ASSERT_TRUE(waitOnMain([&] { return done; }));
    // Removed ahead of the ASSERT on the opened count, which would leave the test early and pass
    // the setting on to later tests.
    UserDefaults::standard().removeObjectForKey("privateBeta");
    EXPECT_EQ(server.requests().at(0).head.path, "/version/jexo/privateBetaVersionInfo.php");
    // Must be an ASSERT, since back() on an empty list is undefined.
    ASSERT_EQ(desktop::openedUnderTest().size(), openedBefore + 1);
    EXPECT_EQ(desktop::openedUnderTest().back(),
              server.url() + "/version/jexo/privateBetaVersionInfo.php?action=versionDetails&version=5.2");
}

TEST(UpdateCheckTest, InstallationModeAndAMissingEndpointStartNothing) {
    // Earlier tests leave updateBaseURL set, so both keys go to make the endpoint truly missing.
    for (const char* key : {"updateBaseURL", "updateHost"}) UserDefaults::standard().removeObjectForKey(key);
    EXPECT_FALSE(UpdateCheck::checkForNewVersion("5.0", {}));
    // With an endpoint present again, installationMode is the one thing left that can refuse the
    // check.
    UserDefaults::standard().setObject("updateBaseURL", Value("http://127.0.0.1:1"));
    UserDefaults::standard().setObject("installationMode", Value(true));
    EXPECT_FALSE(UpdateCheck::checkForNewVersion("5.0", {}));
    UserDefaults::standard().removeObjectForKey("installationMode");
    EXPECT_EQ(UpdateCheck::processedVersion("5.3.1"), "5.3.1");
    EXPECT_EQ(UpdateCheck::processedVersion("5.3.1alt2"), "5.3.1");
}

TEST(HostPingerTest, AnswersOnceAndRefusesBadArguments) {
    int calls = 0;
    // These three calls spoil one argument at a time: empty address, zero time-out, null
    // completion. The count checked at the end shows that a refused pinger never calls back.
    EXPECT_EQ(HostPinger::initWithAddressString("", 1, [&](bool) { ++calls; }), nullptr);
    EXPECT_EQ(HostPinger::initWithAddressString("127.0.0.1", 0, [&](bool) { ++calls; }), nullptr);
    EXPECT_EQ(HostPinger::initWithAddressString("127.0.0.1", 1, nullptr), nullptr);
    // The loopback answers echoes where this machine lets us send them; either way the
    // completion comes exactly once.
    std::vector<bool> answers;
    HostPinger::pingAddressString("127.0.0.1", 2, [&](bool ok) { answers.push_back(ok); });
    ASSERT_TRUE(waitOnMain([&] { return !answers.empty(); }));
    // The condition is never true, so the main queue runs for the full 0.2 and a second completion
    // would have time to show up.
    dispatch::runMainQueueUntil([] { return false; }, 0.2);
    EXPECT_EQ(answers.size(), 1u);
    std::vector<bool> unresolved;
    // This address is reserved for documentation, so no host should reply and the answer has to be
    // false.
    HostPinger::pingAddressString("192.0.2.1", 2, [&](bool ok) { unresolved.push_back(ok); });
    ASSERT_TRUE(waitOnMain([&] { return !unresolved.empty(); }));
    // Comparing with a one-element vector checks the value and the single call together.
    EXPECT_EQ(unresolved, std::vector<bool>{false});
    EXPECT_EQ(calls, 0);
}

}  // namespace

namespace {
TEST(ReportingStartUpTest, NothingStartsWithoutAHostOrInInstallationMode) {
    UserDefaults& d = UserDefaults::standard();
    for (const char* key : {"updateBaseURL", "updateHost"}) d.removeObjectForKey(key);
    EXPECT_FALSE(reporting::startAfterLaunch());
    // A host alone would now be enough to start, so the second refusal comes from
    // installationMode.
    d.setObject("updateHost", Value("127.0.0.1"));
    d.setObject("installationMode", Value(true));
    EXPECT_FALSE(reporting::startAfterLaunch());
    for (const char* key : {"updateHost", "installationMode"}) d.removeObjectForKey(key);
}
}  // namespace
