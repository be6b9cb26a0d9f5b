// The help-desk client and the bug reporter against a local server: the request chain, the
// replies that must fail it, the project's temporary file, the size limit, and that the token
// reaches the server's header and nothing else.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/shell/reporting/KXBugReporter.h"
#include "platform/basics/KXLogger.h"
#include "platform/foundation/DesktopOpener.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/shell/reporting/ReportingTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
// The last test searches the home folder's files for this text byte by byte, so it has to be long
// and unusual enough that nothing else writes it by chance.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A help desk: a ticket, its messages and the uploads, with the replies the test chose.
struct HelpDesk {
    // The handler reads the replies and the status at each request, so a test can change them
    // after the server has started, as long as it does so before submitting.
    std::string ticketReply = R"({"ticket":{"id":42}})";
    // There are two messages, so the upload's path shows which identifier was taken: the tests
    // expect m7, the first.
    std::string messagesReply = R"({"messages":[{"id":"m7"},{"id":"m8"}]})";
    int ticketStatus = 201;
    // The handler holds `this`, so a desk must stay where it was built. The server is declared
    // after the fields it reads and is therefore destroyed before them, once its threads have been
    // joined. Any path that is not one of the two named ones, such as an upload, gets 201 with an
    // empty object.
    LocalHTTPServer server{[this](const LocalHTTPServer::Request& r) {
        if (r.head.path == "/v1/tickets") return LocalHTTPServer::text(ticketStatus, ticketReply);
        if (r.head.path == "/v1/tickets/42/messages") return LocalHTTPServer::text(200, messagesReply);
        return LocalHTTPServer::text(201, "{}");
    }};
    // The members are ready before this body runs, so the server already has its port when url()
    // is read. A reporter has to be made after the desk to find these addresses. The settings
    // outlive the desk, and the next desk overwrites them.
    HelpDesk() {
        setenv("JEXO_HELPDESK_API", server.url().c_str(), 1);
        setenv("JEXO_HELPDESK_UPLOAD", server.url().c_str(), 1);
        setenv("JEXO_HELPDESK_TOKEN", kToken.c_str(), 1);
        // The failure test expects this address in the mailto link that is opened when sending
        // fails.
        UserDefaults::standard().setObject("supportEmailAddress", Value("help@example.org"));
    }
};

// The stream is a temporary that is flushed and closed at the end of its statement, so the file is
// complete when the path is returned. A size of 0 creates an empty file.
std::string writeFile(const std::string& path, size_t size, char fill = 'p') {
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path;
}

// False means that the submission was refused at once or did not finish within the wait. True says
// only that it finished, not that it succeeded: a failed upload also returns true, so the tests
// read the alerts and the status for the outcome.
bool runReport(const Ref<KXBugReporter>& reporter) {
    if (!reporter->submitBugReport()) return false;
    return waitOnMain([&] { return reporter->finished(); });
}

TEST(BugReportTest, AReportBecomesATicketWithItsFilesAndProfile) {
    HelpDesk desk;
    AlertRecorder alerts;
    // The callable supplies the bytes of the current project, which go out when no other file has
    // been chosen.
    auto reporter = KXBugReporter::make([] { return Value::Data(1000, 'x'); });
    reporter->beginBugReport();
    reporter->bugEmailField->setStringValue("user@example.org");
    reporter->bugDescriptionField->setString("It froze.");
    ASSERT_TRUE(runReport(reporter));
    EXPECT_EQ(alerts.shown(), std::vector<std::string>{"Thank you for your report!"});
    EXPECT_EQ(reporter->status(), "Report submitted, thank you!");

    const auto requests = desk.server.requests();
    // The four are the new ticket, the query for its messages, the project and the system profile.
    // The check must stop the test here, because the lines below index up to 3.
    ASSERT_EQ(requests.size(), 4u);
    const auto ticket = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(ticket["subject"], "Manual Bug Report");
    EXPECT_EQ(ticket["to"], "user@example.org");
    EXPECT_EQ(ticket["body"], "It froze.");
    EXPECT_EQ(requests[0].head.header("content-type"), "application/json");
    EXPECT_EQ(requests[1].head.method, "GET");
    EXPECT_EQ(requests[2].head.path, "/messages/m7/attachments");
    // The bytes 1f 8b open every gzip stream. Finding them right after the blank line that ends
    // the part's header shows that the content is compressed and starts where it should.
    EXPECT_NE(requests[2].body.find(".jexo5.zip\r\n\r\n\x1f\x8b"), std::string::npos) << "the gzipped project";
    // The target is compared here, not the path, because it still carries the query with the file
    // name.
    EXPECT_EQ(requests[3].head.target, "/messages/m7/attachments?filename=system_profile.txt");
    EXPECT_NE(requests[3].body.find("Kernel: "), std::string::npos);
    for (const auto& r : requests) EXPECT_EQ(r.head.header("authorization"), "Bearer " + kToken);
    // The address is read through a second object opened on the same path, so the check does not
    // rest on the shared object's own values.
    EXPECT_EQ(UserDefaults::openAt(UserDefaults::standard().path())->objectForKey("bugReportEmail"),
              Value("user@example.org"));
    EXPECT_EQ(reporter->temporaryFolder(), "") << "the project's folder is gone after the upload";
}

TEST(BugReportTest, BadRepliesFailToTheMailFallback) {
    // The first, second and last rows spoil the ticket reply: no ticket, no identifier, no JSON.
    // The third and fourth keep ticket 42 valid and spoil the messages reply instead, with an
    // empty list and with a message that has no identifier.
    const std::pair<std::string, std::string> replies[] = {
        {R"({"nothing":1})", R"({"messages":[{"id":1}]})"},
        {R"({"ticket":{}})", R"({"messages":[{"id":1}]})"},
        {R"({"ticket":{"id":42}})", R"({"messages":[]})"},
        {R"({"ticket":{"id":42}})", R"({"messages":[{"name":"x"}]})"},
        {"<html>garbage", ""},
    };
    for (const auto& [ticket, messages] : replies) {
        // Each row gets its own desk, recorder and reporter, so the alert list must hold exactly
        // one title and nothing left from the row before.
        HelpDesk desk;
        desk.ticketReply = ticket;
        desk.messagesReply = messages;
        AlertRecorder alerts;
        auto reporter = KXBugReporter::make();
        reporter->beginBugReport();
        ASSERT_TRUE(runReport(reporter)) << ticket;
        EXPECT_EQ(alerts.shown(), std::vector<std::string>{"Problem sending bug report!"}) << ticket << messages;
        EXPECT_EQ(reporter->status(), "Upload failed.");
        // The list of opened addresses is not cleared between rows, so only its last entry belongs
        // to this one.
        EXPECT_EQ(desktop::openedUnderTest().back(), "mailto:help@example.org?subject=JEXO%20Bug%20Report");
    }
    HelpDesk down;
    // The body is still a valid ticket with identifier 42, so the status alone has to make the
    // submission fail.
    down.ticketStatus = 500;
    AlertRecorder alerts;
    auto reporter = KXBugReporter::make();
    ASSERT_TRUE(runReport(reporter));
    EXPECT_EQ(alerts.shown(), std::vector<std::string>{"Problem sending bug report!"});
}

TEST(BugReportTest, OneProjectLimitInTheChooserAndAtSubmission) {
    HelpDesk desk;
    AlertRecorder alerts;
    const std::string folder = testenv::makeTempFolder("projects");
    auto reporter = KXBugReporter::make();
    reporter->beginBugReport();
    // One byte over the limit is refused when the file is chosen, with an alert and before
    // anything is submitted.
    EXPECT_FALSE(reporter->chooseProjectFile(writeFile(folder + "/big.jexo5", KXBugReporter::kMaxProjectBytes + 1)));
    EXPECT_EQ(alerts.shown(), std::vector<std::string>{"The project you selected was too large to upload."});
    // A file of exactly the limit is accepted, so the bound is inclusive. The submission below
    // must apply the same bound, or a file the chooser took would be dropped later.
    ASSERT_TRUE(reporter->chooseProjectFile(writeFile(folder + "/edge.jexo5", KXBugReporter::kMaxProjectBytes, 'a')));
    ASSERT_TRUE(runReport(reporter));
    const auto requests = desk.server.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_NE(requests[2].body.find("filename=edge.jexo5.zip"), std::string::npos) << "accepted, then sent";
    // The recorder still holds the refusal of the first file, so only the last title tells how the
    // submission ended.
    EXPECT_EQ(alerts.shown().back(), "Thank you for your report!");
}

TEST(BugReportTest, WithIncludeOffNoProjectIsSentEvenWhenOneWasChosen) {
    HelpDesk desk;
    AlertRecorder alerts;
    const std::string folder = testenv::makeTempFolder("projects");
    // Both sources of a project are present, the current one from the callable and the chosen
    // file, so switching the option off has to suppress both.
    auto reporter = KXBugReporter::make([] { return Value::Data(10, 'x'); });
    reporter->beginBugReport();
    ASSERT_TRUE(reporter->chooseProjectFile(writeFile(folder + "/show.jexo5", 10)));
    reporter->includeProjectFileButton->performClick();
    EXPECT_FALSE(reporter->projectFileBrowseButton->isEnabled());
    ASSERT_TRUE(runReport(reporter));
    const auto requests = desk.server.requests();
    ASSERT_GE(requests.size(), 3u);
    // Index 2 is the first upload after the ticket and the messages, the place the project takes
    // in the full report above.
    EXPECT_EQ(requests[2].body.find(".jexo5.zip"), std::string::npos);
}

TEST(BugReportTest, AnOversizedCurrentProjectCanBeLeftOutOrCancelled) {
    HelpDesk desk;
    AlertRecorder alerts;
    // One byte over the limit again, but this time in the open project, which did not pass through
    // the chooser and is first measured at submission.
    auto reporter = KXBugReporter::make([] { return Value::Data(KXBugReporter::kMaxProjectBytes + 1, 'x'); });
    reporter->beginBugReport();
    // The recorder reads this field at each alert, so the same recorder can cancel the first
    // attempt and confirm the second.
    alerts.answer = kAlertAlternateReturn;  // Cancel
    EXPECT_FALSE(reporter->submitBugReport());
    // Cancelling must take effect before the first request, or a ticket would exist for a report
    // that was called off.
    EXPECT_TRUE(desk.server.requests().empty());
    alerts.answer = kAlertDefaultReturn;  // Send Bug Report Anyway
    // The same reporter is submitted again: a cancelled attempt must leave it usable.
    ASSERT_TRUE(runReport(reporter));
    const auto requests = desk.server.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[2].body.find(".jexo5.zip"), std::string::npos);
}

TEST(BugReportTest, TheProjectWaitsInAPrivateFolderUntilTheUploadEnds) {
    std::string seenFolder;
    mode_t seenMode = 0;
    // Declared before the server, whose handler refers to it, and filled in further down, before
    // the first request can arrive.
    Ref<KXBugReporter> reporter;
    // The handler runs on a connection's thread while the main thread waits in runReport. The
    // values it stores are read only after that wait has ended.
    LocalHTTPServer server([&](const LocalHTTPServer::Request& r) {
        if (r.head.path == "/v1/tickets") {
            seenFolder = reporter->temporaryFolder();
            // The folder has to be examined during the request, because it is gone once the upload
            // ends. The mask keeps the permission bits and drops the file type from the mode.
            struct stat st {};
            if (::stat(seenFolder.c_str(), &st) == 0) seenMode = st.st_mode & 0777;
            // The ticket's identifier is a string here and the message's a number, the reverse of
            // HelpDesk's replies, so both forms have to be understood.
            return LocalHTTPServer::text(201, R"({"ticket":{"id":"42"}})");
        }
        if (r.head.path == "/v1/tickets/42/messages") return LocalHTTPServer::text(200, R"({"messages":[{"id":5}]})");
        return LocalHTTPServer::text(201, "");
    });
    setenv("JEXO_HELPDESK_API", server.url().c_str(), 1);
    setenv("JEXO_HELPDESK_UPLOAD", server.url().c_str(), 1);
    AlertRecorder alerts;
    reporter = KXBugReporter::make([] { return Value::Data(10, 'x'); });
    reporter->beginBugReport();
    ASSERT_TRUE(runReport(reporter));
    ASSERT_FALSE(seenFolder.empty());
    // 0700 gives the owner full access and nobody else any.
    EXPECT_EQ(seenMode, 0700u);
    // With a start position of 0, rfind can match only at the very beginning, so this tests for a
    // prefix.
    EXPECT_NE(seenFolder.rfind(paths::temporaryFolder(), 0), std::string::npos);
    EXPECT_FALSE(fs::exists(seenFolder));
}

TEST(HelpDeskClientTest, MissingArgumentsAnswerAtOnceAndBodiesAreExact) {
    auto client = GrooveHQReporter::make("http://127.0.0.1:1", "http://127.0.0.1:1", kToken);
    int nils = 0;
    // Counts the callbacks that receive no response at all, as opposed to a response that carries
    // an error.
    auto count = [&](const httpclient::Response* r) { nils += r == nullptr; };
    client->createNewTicketWithJSONData(nullptr, count);
    client->getMsgIDForTicketID("", count);
    client->attachString(nullptr, "m", "f", count);
    client->attachFiles({}, "m", count);
    client->attachFiles({"/nonexistent"}, "", count);
    // There is no wait before this line, so all five callbacks must have run inside their calls:
    // no ticket data, no ticket identifier, no text, no files and no message identifier.
    EXPECT_EQ(nils, 5);
    const std::string folder = testenv::makeTempFolder("parts");
    const auto empty = writeFile(folder + "/empty.txt", 0);
    const auto full = writeFile(folder + "/a.txt", 3, 'z');
    // An empty file and a missing one add no part, which leaves only the closing boundary.
    const Value::Data closing = GrooveHQReporter::multipartBody({empty, "/nonexistent"}, "B");
    EXPECT_EQ(std::string(closing.begin(), closing.end()), "--B--\r\n");
    const Value::Data body = GrooveHQReporter::multipartBody({full, empty}, "B");
    EXPECT_EQ(std::string(body.begin(), body.end()),
              "--B\r\nContent-Disposition: form-data; filename=a.txt\r\n\r\nzzz\r\n--B--\r\n");
}

// A file's name cannot add a header or a part of its own, and the files of one upload are read to
// one bound together: one that no longer fits is left out whole, the rest still go.
TEST(HelpDeskClientTest, UploadsAreBoundedAndNamesCannotBreakTheirHeader) {
    const std::string folder = testenv::makeTempFolder("hostile");
    // The line breaks are dropped from the name and the other characters stay, so "a",
    // "X-Injected: 1" and "b.txt" run together in one header line.
    const auto crafted = writeFile(folder + "/a\r\nX-Injected: 1\r\n\r\nb.txt", 2, 'q');
    Value::Data body = GrooveHQReporter::multipartBody({crafted}, "B");
    EXPECT_EQ(std::string(body.begin(), body.end()),
              "--B\r\nContent-Disposition: form-data; filename=aX-Injected: 1b.txt\r\n\r\nqq\r\n--B--\r\n");
    const size_t most = GrooveHQReporter::kMaxUploadBytes;
    // The first file leaves one byte of the bound. The second needs two and is skipped, the third
    // needs one and fits exactly, so a file that is too large must not end the loop.
    const auto big = writeFile(folder + "/big.log", most - 1, 'b');
    const auto over = writeFile(folder + "/over.log", 2, 'o');
    const auto last = writeFile(folder + "/last.log", 1, 'l');
    body = GrooveHQReporter::multipartBody({big, over, last}, "B");
    const std::string text(body.begin(), body.end());
    EXPECT_NE(text.find("filename=big.log"), std::string::npos);
    EXPECT_EQ(text.find("filename=over.log"), std::string::npos);
    EXPECT_NE(text.find("filename=last.log\r\n\r\nl\r\n"), std::string::npos);
    // The two accepted files add up to exactly the bound, so 256 bytes are the room allowed for
    // their boundaries and headers.
    EXPECT_LT(text.size(), most + 256);
}

TEST(HelpDeskClientTest, ATextWithoutANameIsUploadedUnderAFreshOne) {
    LocalHTTPServer server([](const LocalHTTPServer::Request&) { return LocalHTTPServer::text(201, ""); });
    auto client = GrooveHQReporter::make(server.url(), server.url(), kToken);
    const std::string text = "profile";
    bool done = false;
    client->attachString(&text, "9", "", [&](const httpclient::Response* r) { done = r && r->ok(); });
    // The response arrives through the callback, so `done` may be read only after this wait.
    client->waitForRequests();
    ASSERT_TRUE(done);
    const std::string target = server.requests().at(0).head.target;
    EXPECT_EQ(target.rfind("/messages/9/attachments?filename=", 0), 0u);
    // The generated name cannot be known beforehand, so its length is checked: 36 characters plus
    // the 4 of ".txt", which the client appends, as the escaping test below shows.
    EXPECT_EQ(target.size(), std::string("/messages/9/attachments?filename=").size() + 36 + 4);
    EXPECT_EQ(server.requests()[0].head.header("content-type"), "text/plain");
    EXPECT_EQ(server.requests()[0].body, "profile");
}

// Names and identifiers are values in the address: "&", "=", "/" and "?" in them are escaped.
TEST(HelpDeskClientTest, NamesAndIdentifiersAreEscapedInTheAddress) {
    LocalHTTPServer server([](const LocalHTTPServer::Request&) { return LocalHTTPServer::text(201, ""); });
    auto client = GrooveHQReporter::make(server.url(), server.url(), kToken);
    const std::string text = "t";
    const std::string folder = testenv::makeTempFolder("escaped");
    const auto file = writeFile(folder + "/a.txt", 3);
    // No callback is given here, which the client has to accept. Waiting after each call keeps the
    // requests in a known order, since the server serves each connection on its own thread.
    client->attachString(&text, "m/7?", "a&b=c d", nullptr);
    client->waitForRequests();
    client->getMsgIDForTicketID("4&2=1", nullptr);
    client->waitForRequests();
    client->attachFiles({file}, "x#y", nullptr);
    client->waitForRequests();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // "/" becomes %2F and "?" becomes %3F in the identifier, so it stays one path segment. In the
    // name, "&", "=" and the space become %26, %3D and %20.
    EXPECT_EQ(requests[0].head.target, "/messages/m%2F7%3F/attachments?filename=a%26b%3Dc%20d.txt");
    EXPECT_EQ(requests[1].head.target, "/v1/tickets/4%262%3D1/messages");
    EXPECT_EQ(requests[2].head.target, "/messages/x%23y/attachments");
}

// The access token travels only over https or to this machine, and never along a redirect.
TEST(SecretsTest, TheTokenIsNeitherSentInTheClearNorRedirected) {
    auto remote = GrooveHQReporter::make("http://127.0.0.2:1", "http://127.0.0.2:1", kToken);
    std::string error;
    remote->getMsgIDForTicketID("1", [&](const httpclient::Response* r) { error = r ? r->error : "none"; });
    remote->waitForRequests();
    // A failed connection would give an error as well, so the wording is checked to show that the
    // client itself declined.
    EXPECT_NE(error.find("unencrypted"), std::string::npos) << error;

    LocalHTTPServer elsewhere([](const LocalHTTPServer::Request&) { return LocalHTTPServer::text(200, "{}"); });
    LocalHTTPServer moved([&](const LocalHTTPServer::Request&) {
        LocalHTTPServer::Answer a;
        a.status = 302;
        a.headers = {{"Location", elsewhere.url() + "/v1/tickets/1/messages"}};
        return a;
    });
    auto client = GrooveHQReporter::make(moved.url(), moved.url(), kToken);
    // It starts as true, so a callback that never ran would fail the check below.
    bool ok = true;
    client->getMsgIDForTicketID("1", [&](const httpclient::Response* r) { ok = r && r->ok(); });
    client->waitForRequests();
    EXPECT_FALSE(ok);
    EXPECT_EQ(moved.requests().size(), 1u);
    EXPECT_TRUE(elsewhere.requests().empty()) << "the redirect was followed with the token";
}

TEST(SecretsTest, TheTokenReachesTheHeaderAndNoFile) {
    // Logging is set up before the runs, so that what they log is part of the search below.
    KXLogger::initWithFolderName("JEXO5", 20);
    KXLogger::globalLogger()->redirectLogs();
    {
        HelpDesk desk;
        AlertRecorder alerts;
        auto reporter = KXBugReporter::make([] { return Value::Data(100, 'x'); });
        reporter->beginBugReport();
        ASSERT_TRUE(runReport(reporter));
        // The second run fails at its ticket, so the messages of the failure path are searched as
        // well as those of a successful report.
        desk.ticketStatus = 500;
        auto failing = KXBugReporter::make();
        ASSERT_TRUE(runReport(failing));
    }
    // Defaults and log output may still be held in memory. Both are written out first, or the
    // search could miss the last entries.
    UserDefaults::standard().synchronize();
    fflush(stderr);
    size_t scanned = 0;
    for (const auto& e : fs::recursive_directory_iterator(testenv::homeFolder())) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find(kToken), std::string::npos) << e.path();
        ++scanned;
    }
    // A search that found no files would pass without testing anything, so at least two must have
    // been read.
    EXPECT_GT(scanned, 1u);
}

}  // namespace
