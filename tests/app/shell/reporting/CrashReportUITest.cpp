// Crash records of earlier runs sent to the crash-report endpoint: a record goes only once the
// endpoint accepted it, with its stack, the console log and the record as attachments, and
// the feedback window's answer goes out as feedback on that event.

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "app/shell/reporting/KXCrashReportController.h"
#include "app/shell/reporting/KXCrashReportWinController.h"
#include "platform/crash/CrashHandler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/app/shell/reporting/ReportingTestSupport.h"
#include "tests/support/Afresh.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
// The same 32 hexadecimal digits serve in the endpoint's address and in the expected key header.
// The table of addresses below spoils them by length and by one character.
const std::string kKey = "0123456789abcdef0123456789abcdef";

// A frame line has seven fields separated by tabs: the second frame knows only its number and
// address but keeps all six tabs, so that the fields stay in place.
std::string record(int signal, const char* name) {
    return std::string(crash::kRecordHeader) + "\nsignal: " + std::to_string(signal) + " " + name +
           "\ntime: 1700000000\npid: 4242\nrelease: 5.0.0\nreason: uncaught exception: boom\n"
           "frame: 0\t0x401000\tcrashHere()\t0x10\tJEXO5\tmain.cpp\t12\nframe: 1\t0x401100\t\t\t\t\t\nend\n";
}

// Calling this again for the same folder is fine, since create_directories accepts one that
// exists. The record is fully written when the path is returned.
std::string writeRecord(const std::string& folder, const std::string& name, const std::string& text) {
    fs::create_directories(folder);
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

struct Endpoint {
    int status = 200;
    // The status is read at each request, so one endpoint can refuse a record first and accept it
    // later.
    LocalHTTPServer server{[this](const LocalHTTPServer::Request&) { return LocalHTTPServer::text(status, "{}"); }};
    reporting::DSN dsn() const { return *reporting::parseDSN("http://" + kKey + "@" + server.url().substr(7) + "/17"); }
};

TEST(CrashReportTest, ARecordIsRemovedOnlyOnceTheEndpointAcceptedIt) {
    const std::string folder = testenv::makeTempFolder("crashes");
    const std::string path = writeRecord(folder, "1700000000-4242.crash", record(11, "SIGSEGV"));
    Endpoint endpoint;
    // A server error and a client error are treated alike: the record stays and is not listed as
    // sent.
    for (int refused : {500, 404}) {
        endpoint.status = refused;
        EXPECT_TRUE(KXCrashReportController::sendPendingReports(folder, endpoint.dsn(), std::nullopt).empty());
        EXPECT_TRUE(fs::exists(path)) << refused;
    }
    endpoint.status = 200;
    const auto sent =
        KXCrashReportController::sendPendingReports(folder, endpoint.dsn(), std::string("me@example.org"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(fs::exists(path));

    // The refused attempts are in the list too, so the accepted request is the last one.
    const auto r = endpoint.server.requests().back();
    EXPECT_EQ(r.head.path, "/api/17/report");
    EXPECT_EQ(r.head.header("x-jexo-report-key"), kKey);
    const auto event = nlohmann::json::parse(r.body);
    // The returned identifier has to match the one in the event, because feedback later refers to
    // the event by it.
    EXPECT_EQ(event["event_id"], sent[0].eventID);
    EXPECT_EQ(event["signal_name"], "SIGSEGV");
    EXPECT_EQ(event["reason"], "uncaught exception: boom");
    EXPECT_EQ(event["user"]["email"], "me@example.org");
    // The frame without a symbol must be sent too, or the stack would have a gap.
    ASSERT_EQ(event["frames"].size(), 2u);
    EXPECT_EQ(event["frames"][0]["symbol"], "crashHere()");
    // The record holds the line as text, and the event must carry it as a number.
    EXPECT_EQ(event["frames"][0]["line"], 12);
    EXPECT_EQ(event["attachments"].back()["filename"], "crash_log.txt");
}

TEST(CrashReportTest, AServerThatCannotBeReachedKeepsEveryRecord) {
    const std::string folder = testenv::makeTempFolder("crashes");
    writeRecord(folder, "1-1.crash", record(6, "SIGABRT"));
    writeRecord(folder, "2-1.crash", record(11, "SIGSEGV"));
    // Built by hand, without parseDSN, and pointed at a port where no server is expected to
    // answer.
    reporting::DSN dsn{"http://127.0.0.1:1", kKey, "1"};
    EXPECT_TRUE(KXCrashReportController::sendPendingReports(folder, dsn, std::nullopt).empty());
    EXPECT_EQ(crash::pendingRecords(folder).size(), 2u);
}

TEST(CrashReportTest, FeedbackFollowsTheWindowsAnswer) {
    struct Answer {
        const char* what;
        std::string description;
        bool reply;
        bool send;
        // No value and an empty string differ: the first means there is nothing to send, the
        // second still sends feedback without text.
        std::optional<std::string> comments;
    };
    // The marker goes before the text only when a reply is wanted and the window was sent, as in
    // the third row. The last row asks for a reply but cancels, so it gives an empty text without
    // the marker.
    const Answer answers[] = {
        {"cancel, nothing typed", "", false, false, std::nullopt},
        {"cancel with text", "it hung", false, false, std::string("it hung")},
        {"send asking for a reply", "it hung", true, true,
         std::string(KXCrashReportController::kReplyMarker) + "it hung"},
        {"cancel asking for a reply", "", true, false, std::string("")},
    };
    for (const Answer& a : answers)
        EXPECT_EQ(KXCrashReportController::feedbackComments(a.description, a.reply, a.send ? 1 : 0), a.comments)
            << a.what;

    Endpoint endpoint;
    AlertRecorder alerts;
    UserDefaults::standard().setObject("crashReporterEmail", Value("old@example.org"));
    bool done = false, ok = false;
    // `ok` is set before `done`, because the wait below ends as soon as `done` is true.
    auto window = KXCrashReportController::askForFeedback(endpoint.dsn(), "abc", [&](bool sent) {
        ok = sent;
        done = true;
    });
    // The address saved in the preferences fills the field when the window opens.
    EXPECT_EQ(window->emailFieldStringValue(), "old@example.org");
    window->setWantsReply(true);
    // A reply needs an address, so sending without one must raise the alert and leave the callback
    // uncalled.
    window->setEmailFieldStringValue("");
    window->sendClicked(nullptr);
    EXPECT_EQ(alerts.shown(), std::vector<std::string>{"Need an email address!"});
    EXPECT_FALSE(done) << "the window stays open";
    window->setEmailFieldStringValue("new@example.org");
    window->setDescriptionFieldStringValue("lost my show");
    window->sendClicked(nullptr);
    ASSERT_TRUE(waitOnMain([&] { return done; }));
    EXPECT_TRUE(ok);
    const auto feedback = nlohmann::json::parse(endpoint.server.requests().back().body);
    EXPECT_EQ(feedback["event_id"], "abc");
    EXPECT_EQ(feedback["email"], "new@example.org");
    EXPECT_EQ(feedback["comments"], std::string(KXCrashReportController::kReplyMarker) + "lost my show");
    // The address that was sent replaces the saved one and is offered the next time.
    EXPECT_EQ(UserDefaults::standard().stringForKey("crashReporterEmail"), "new@example.org");
}

TEST(CrashReportTest, TheWindowGuardsItsFields) {
    AlertRecorder alerts;
    auto window = KXCrashReportWinController::make();
    // Setting a value from code is followed by a direct call of the change handler, which stands
    // in for typing. 550 characters are the most the field keeps.
    window->emailField->setStringValue(std::string(550, 'e'));
    window->controlTextDidChange(window->emailField.get());
    EXPECT_EQ(window->emailFieldStringValue().size(), 550u);
    window->emailField->setStringValue(std::string(551, 'e'));
    window->controlTextDidChange(window->emailField.get());
    // One character too many empties the whole field; the text is not cut to 550.
    EXPECT_EQ(window->emailFieldStringValue(), "");
    EXPECT_TRUE(window->pasteIntoDescription(std::string(550, 'd')));
    EXPECT_FALSE(window->pasteIntoDescription(std::string(551, 'd')));
    // The refused paste must leave the 550 characters already there untouched.
    EXPECT_EQ(window->descriptionFieldStringValue().size(), 550u);
    // The two refusals raise one alert each, and the accepted texts raise none.
    EXPECT_EQ(alerts.shown().size(), 2u);
}

TEST(CrashReportTest, EndpointsMustBeWellFormed) {
    // The two good rows are https to a named host and plain http to this machine. The others each
    // break one rule: http to another host, a foreign scheme, a short key, a missing or
    // non-numeric project, a space in the host, a "g" among the hexadecimal digits, and an empty
    // text.
    const std::pair<std::string, bool> dsns[] = {
        {"https://" + kKey + "@reports.example.org/42", true},
        {"http://" + kKey + "@127.0.0.1:8080/7", true},
        {"http://" + kKey + "@reports.example.org/42", false},
        {"ftp://" + kKey + "@host/1", false},
        {"https://short@host/1", false},
        {"https://" + kKey + "@host/", false},
        {"https://" + kKey + "@host/12a", false},
        {"https://" + kKey + "@ho st/1", false},
        {"https://" + kKey.substr(0, 31) + "g@host/1", false},
        {"", false},
    };
    for (const auto& [text, ok] : dsns) EXPECT_EQ(reporting::parseDSN(text).has_value(), ok) << text;
    auto dsn = reporting::parseDSN("https://" + kKey + "@reports.example.org:444/42");
    ASSERT_TRUE(dsn);
    // The base keeps the scheme, host and port but not the key, which is sent in a header of its
    // own.
    EXPECT_EQ(dsn->base, "https://reports.example.org:444");
    EXPECT_EQ(dsn->project, "42");
}

}  // namespace

namespace {
// Without noinline the function could merge into its caller and lose its frame, and the last check
// looks for its name in the stack. The volatile pointer keeps the write from being optimised away.
[[gnu::noinline]] void jexoReportTestCrash() {
    // A page that may not be touched: a real fault, and not undefined behaviour a sanitizer
    // would stop at first.
    auto* page = static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    *page = 1;
}

// A crash on a thread of its own, as the render threads have, in a run whose launch recorded
// crashes: it leaves its record and a last log line naming the thread, and the next launch,
// with sending chosen in the preferences, sends the record and opens the feedback window.
TEST(CrashReportTest, ACrashedRunIsReportedByTheNextLaunch) {
    static bool ranHere = false;  // the handler installs once a process
    // exchange returns the old value: false on the first run, which goes on, and true on a repeat
    // in the same process, which is handed to expectPassesAfresh instead.
    if (std::exchange(ranHere, true)) return testenv::expectPassesAfresh();
    const std::string folder = crash::defaultRecordsFolder();
    const std::string log = testenv::makeTempFolder("log") + "/console.log";
    // The child crashes and the parent stays alive to examine what it left behind.
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's standard error goes to a file, so the parent can read the last log line
        // after the child has died.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        // The handler has to be in place before the thread starts, or the fault would leave no
        // record.
        KXCrashReportController::recordCrashes();
        std::thread([] {
            pthread_setname_np(pthread_self(), "DisplayLink");
            jexoReportTestCrash();
        }).join();
        // Reached only if the fault did not end the process. The child then exits normally and the
        // parent's WIFSIGNALED check fails. _exit also skips the exit handlers the child inherited
        // from the test program.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The process must still die from a signal after the record is written, so the handler may not
    // swallow the crash.
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto records = crash::pendingRecords(folder);
    ASSERT_EQ(records.size(), 1u);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("crashed: signal 11 SIGSEGV on thread \"DisplayLink\""), std::string::npos) << text;
    EXPECT_NE(text.find("report " + fs::path(records[0]).string()), std::string::npos) << text;

    // The next launch, sending without asking chosen in the preferences: the record goes to the
    // endpoint and the feedback window asks about it.
    Endpoint endpoint;
    // Both the endpoint and the preference have to be set before install(), which stands for the
    // start of the next run.
    setenv("JEXO_CRASH_DSN", ("http://" + kKey + "@" + endpoint.server.url().substr(7) + "/17").c_str(), 1);
    UserDefaults::standard().setObject(KXCrashReportController::kSendWithoutAskingKey, Value(true));
    ASSERT_TRUE(KXCrashReportController::install());
    // Installing alone must not send the waiting record; that starts with the call below.
    EXPECT_EQ(endpoint.server.requests().size(), 0u) << "the update check's answer sends nothing";
    EXPECT_FALSE(KXCrashReportController::offerPendingReports()) << "no offer: it is sent";
    // The test holds no pointer to the window, so it is found by title among the application's
    // windows, and it has to be visible as well.
    const auto windowShown = [] {
        for (ui::Window* w : ui::Application::sharedApplication()->windows())
            if (w->title() == "JEXO5 quit unexpectedly" && w->isVisible()) return true;
        return false;
    };
    EXPECT_TRUE(waitOnMain(windowShown)) << "no feedback window";
    // The variable and the preference belong to the whole process and are removed so that they do
    // not reach later tests.
    unsetenv("JEXO_CRASH_DSN");
    UserDefaults::standard().removeObjectForKey(KXCrashReportController::kSendWithoutAskingKey);
    // The record disappears only after the endpoint has accepted it, so waiting for the empty
    // folder also ensures that the request has arrived.
    EXPECT_TRUE(waitOnMain([&] { return crash::pendingRecords(folder).empty(); }));
    ASSERT_EQ(endpoint.server.requests().size(), 1u);
    const auto event = nlohmann::json::parse(endpoint.server.requests().at(0).body);
    EXPECT_EQ(event["signal_name"], "SIGSEGV");
    // A symbol may carry a namespace and a parameter list, so the function's name is searched for
    // within each frame's symbol, and one match is enough.
    bool named = false;
    for (const auto& f : event["frames"])
        named |= f["symbol"].get<std::string>().find("jexoReportTestCrash") != std::string::npos;
    EXPECT_TRUE(named);
}
}  // namespace
