// A run of the shell that crashes on a thread of its own leaves a crash record; the next launch,
// with the default settings, tells the user of it in the "JEXO5 quit unexpectedly" window, which
// shows the record and saves it, and nothing reaches the crash-report endpoint until Send (or
// the user chose sending in the preferences).

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/shell/preferences/MiscPrefsController.h"
#include "app/shell/reporting/KXCrashReportController.h"
#include "app/shell/reporting/KXCrashReportWinController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/ShellStartup.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/crash/CrashHandler.h"
#include "platform/crash/CrashRecord.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/app/shell/reporting/LocalHTTPServer.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

extern "C" __attribute__((noinline)) void jexoCrashOfferTestCrash() {
    // A page that may not be touched: a real fault.
    auto* page = static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    *page = 1;
}

namespace {
namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ui::Window* windowTitled(const std::string& title) {
    for (ui::Window* w : ui::Application::sharedApplication()->windows())
        if (w->title() == title && w->isVisible()) return w;
    return nullptr;
}

Ref<ui::Button> button(ui::Window& window, const std::string& title) {
    Ref<ui::Button> b =
        shellxvfb::findSubview<ui::Button>(window.contentView(), [&](ui::Button& v) { return v.title() == title; });
    if (!b) ADD_FAILURE() << "no button " << title;
    return b;
}

// The window's own push buttons are the window system's: a click on one is its performClick.
void press(const Ref<ui::Button>& b) {
    if (b) b->performClick();
}
}  // namespace

TEST(CrashOfferXvfbTest, TheNextLaunchOffersTheCrashAndSendsNothingUntilSend) {
    const std::string folder = crash::defaultRecordsFolder();
    for (const std::string& old : crash::pendingRecords(folder)) fs::remove(old);

    // A run of the shell: its start records crashes, then a thread of its own faults.
    const pid_t pid = fork();
    if (pid == 0) {
        KXCrashReportController::recordCrashes();
        std::thread([] {
            pthread_setname_np(pthread_self(), "DisplayLink");
            jexoCrashOfferTestCrash();
        }).join();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const std::vector<std::string> records = crash::pendingRecords(folder);
    ASSERT_EQ(records.size(), 1u);
    const std::string record = readAll(records[0]);
    ASSERT_NE(record.find("SIGSEGV"), std::string::npos) << record;

    // The next launch with the default settings, an endpoint set: the window offers the record.
    LocalHTTPServer server([](const LocalHTTPServer::Request&) { return LocalHTTPServer::text(200, "{}"); });
    const std::string key = "0123456789abcdef0123456789abcdef";
    setenv("JEXO_CRASH_DSN", ("http://" + key + "@" + server.url().substr(7) + "/17").c_str(), 1);
    UserDefaults::standard().removeObjectForKey(KXCrashReportController::kSendWithoutAskingKey);
    shell::installProjectProviders();
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ui::Window* offer = nullptr;
    ASSERT_TRUE(app->runUntil([&] { return (offer = windowTitled("JEXO5 quit unexpectedly")) != nullptr; }, 20))
        << "the launch said nothing of the crash";
    ASSERT_TRUE(app->runUntil([&] { return offer->isExposed(); }, 10));

    // The e-mail field has its label.
    Ref<ui::TextField> label = shellxvfb::findSubview<ui::TextField>(
        offer->contentView(), [](ui::TextField& f) { return f.stringValue().rfind("E-mail", 0) == 0; });
    ASSERT_TRUE(label) << "the e-mail field has no label";

    // Show Report: the record, read-only, in a window of its own.
    press(button(*offer, "Show Report"));
    ui::Window* report = nullptr;
    ASSERT_TRUE(app->runUntil([&] { return (report = windowTitled("Crash Report")) != nullptr; }, 10));
    Ref<ui::TextView> text = shellxvfb::findSubview<ui::TextView>(report->contentView());
    if (!text) text = std::dynamic_pointer_cast<ui::TextView>(report->contentView());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), record);
    EXPECT_NE(text->string().find("jexoCrashOfferTestCrash"), std::string::npos);
    // With no window manager to draw a close control, Escape closes it, and the offer stays.
    report->makeKeyAndOrderFront();
    report->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Escape, "\x1b"));
    EXPECT_TRUE(app->runUntil([&] { return !report->isVisible(); }, 10)) << "Escape left the Crash Report open";
    EXPECT_TRUE(offer->isVisible());

    // Save Report...: the record where the save panel says.
    const std::string saved = ::testing::TempDir() + "/crash-offer-" + std::to_string(getpid()) + ".txt";
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{saved}; });
    press(button(*offer, "Save Report..."));
    ui::SavePanel::setTestHandler({});
    EXPECT_TRUE(app->runUntil([&] { return fs::exists(saved) && readAll(saved) == record; }, 10));

    // Nothing went out, and the record waits.
    app->processEvents(0.2);
    EXPECT_EQ(server.requests().size(), 0u) << "sent before Send";
    EXPECT_EQ(crash::pendingRecords(folder).size(), 1u);

    // Send: the one report goes, and its record with it.
    press(button(*offer, "Send"));
    EXPECT_TRUE(
        app->runUntil([&] { return server.requests().size() == 1 && crash::pendingRecords(folder).empty(); }, 30));
    app->processEvents(0.2);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].head.target, "/api/17/report");
    EXPECT_FALSE(offer->isVisible());

    // Sending without asking is the user's choice in Preferences > Misc., off until chosen.
    constexpr long kMiscPane = 5;
    Ref<MiscPrefsController> misc = shellxvfb::openPreferencesPane<MiscPrefsController>(*c, kMiscPane);
    ASSERT_TRUE(misc && misc->sendCrashReports);
    EXPECT_EQ(misc->sendCrashReports->state(), ui::ControlState::Off);
    misc->sendCrashReports->performClick();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(KXCrashReportController::kSendWithoutAskingKey));
    UserDefaults::standard().removeObjectForKey(KXCrashReportController::kSendWithoutAskingKey);

    unsetenv("JEXO_CRASH_DSN");
    fs::remove(saved);
    c->tearDown();
}

// An endpoint that refuses the report: the user is told, and the record waits for the next launch.
TEST(CrashOfferXvfbTest, AReportTheEndpointRefusesIsKeptAndTheUserTold) {
    const std::string folder = crash::defaultRecordsFolder();
    for (const std::string& old : crash::pendingRecords(folder)) fs::remove(old);
    fs::create_directories(folder);
    std::ofstream(folder + "/1700000000-4242.crash")
        << crash::kRecordHeader << "\nsignal: 11 SIGSEGV\ntime: 1700000000\npid: 4242\nrelease: 5.0.0\n"
        << "frame: 0\t0x401000\tcrashHere()\t0x10\tJEXO5\tmain.cpp\t12\nend\n";
    LocalHTTPServer server([](const LocalHTTPServer::Request&) { return LocalHTTPServer::text(500, "{}"); });
    setenv("JEXO_CRASH_DSN", ("http://0123456789abcdef0123456789abcdef@" + server.url().substr(7) + "/17").c_str(), 1);
    Ref<ui::Application> app = ui::Application::sharedApplication();
    setAlertTestAnswer(kAlertDefaultReturn);
    logging::Capture log;
    size_t sent = 99;
    Ref<KXCrashReportWinController> offer = KXCrashReportController::offerPendingReports([&](size_t n) { sent = n; });
    ASSERT_TRUE(offer && offer->window()->isVisible());
    press(button(*offer->window(), "Send"));
    EXPECT_TRUE(app->runUntil([&] { return sent != 99; }, 30));
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(log.contains("Crash Report Not Sent"));
    EXPECT_EQ(crash::pendingRecords(folder).size(), 1u);
    clearAlertTestAnswer();
    unsetenv("JEXO_CRASH_DSN");
    for (const std::string& left : crash::pendingRecords(folder)) fs::remove(left);
}
