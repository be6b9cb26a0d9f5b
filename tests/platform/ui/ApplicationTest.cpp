// The application's event loop: main-queue blocks queued from other threads run from it (in
// order, without anyone draining by hand), and alerts and file panels answer through their
// test hooks, also when asked through the basics layer's alert panels.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <locale.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/OpenPanel.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/SpawnSelf.h"

using namespace ui;

TEST(ApplicationTest, MainQueueBlocksRunFromTheEventLoop) {
    Ref<Application> app = Application::sharedApplication();
    std::vector<int> order;
    std::atomic<bool> ranOnMain{true};
    std::thread producer([&] {
        for (int i = 0; i < 50; ++i)
            dispatch::async(dispatch::main(), [&, i] {
                if (!dispatch::isMainThread()) ranOnMain = false;
                order.push_back(i);
            });
    });
    producer.join();
    // A plain Qt event loop, no dispatch call: the waker's event drains the queue.
    QEventLoop loop;
    QTimer poll, limit;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (order.size() == 50) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    limit.start(5000);
    loop.exec();
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(ranOnMain);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[size_t(i)], i);

    // A worker waiting for the main thread (syncMain) is served while the loop runs.
    std::atomic<bool> served{false};
    std::thread waiter([&] { dispatch::syncMain([&] { served = true; }); });
    EXPECT_TRUE(app->runUntil([&] { return served.load(); }, 5));
    waiter.join();
}

// Numbers in files and messages are read and written with the C library: a user whose locale
// writes a decimal comma still gets "0.5" read as a half and written with a point, while the
// rest of the user's locale (here its character type) stays in force.
TEST(ApplicationTest, NumbersKeepTheirPointInACommaLocale) {
    if (std::getenv("JEXO_COMMA_LOCALE_CHILD")) {
        const char* ctype = setlocale(LC_CTYPE, nullptr);
        ASSERT_TRUE(ctype && std::strstr(ctype, "de_DE")) << "the user's locale did not take: " << ctype;
        EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 0.5);
        EXPECT_STREQ(text, "0.50");
        return;
    }
    testenv::CommaLocale comma;
    if (!comma.get()) GTEST_SKIP() << "no comma locale here";
    std::vector<std::string> env{std::string("LC_ALL=") + testenv::CommaLocale::kName, "JEXO_COMMA_LOCALE_CHILD=1"};
    if (const char* path = std::getenv("LOCPATH")) env.push_back(std::string("LOCPATH=") + path);
    const int status = testenv::spawnSelf(env, {"--gtest_filter=ApplicationTest.NumbersKeepTheirPointInACommaLocale"});
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ApplicationTest, TerminateEndsRunAfterAskingTheDelegate) {
    struct Delegate : ApplicationDelegate {
        bool allow = false;
        int asked = 0, willTerminate = 0;
        bool applicationShouldTerminate() override {
            ++asked;
            return allow;
        }
        void applicationWillTerminate() override { ++willTerminate; }
    };
    Ref<Application> app = Application::sharedApplication();
    auto delegate = std::make_shared<Delegate>();
    app->setDelegate(delegate);
    dispatch::async(dispatch::main(), [&] {
        app->terminate();  // refused
        delegate->allow = true;
        app->terminate();
    });
    // Bounds the wait; tied to this scope so that it cannot end a later test's event loops.
    QObject scope;
    QTimer::singleShot(5000, &scope, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_EQ(delegate->willTerminate, 1);
    app->setDelegate({});
}

// A quit outside run() (a test, a tear-down) ends no loop, and later nested loops still wait.
TEST(ApplicationTest, TerminateOutsideRunLeavesLaterLoopsWorking) {
    struct Delegate : ApplicationDelegate {
        int willTerminate = 0;
        bool applicationShouldTerminate() override { return true; }
        void applicationWillTerminate() override { ++willTerminate; }
    };
    Ref<Application> app = Application::sharedApplication();
    auto delegate = std::make_shared<Delegate>();
    app->setDelegate(delegate);
    app->terminate();
    EXPECT_EQ(delegate->willTerminate, 1);
    app->setDelegate({});
    bool fired = false;
    QObject scope;
    QTimer::singleShot(20, &scope, [&] { fired = true; });
    EXPECT_TRUE(app->runUntil([&] { return fired; }, 30)) << "the loop returned before its condition";
}

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override { Application::sharedApplication(); }
    void TearDown() override {
        Alert::setTestHandler({});
        SavePanel::setTestHandler({});
    }
};

TEST_F(ModalTest, AlertPanelsAreShownThroughTheAlertClass) {
    struct Case {
        const char* name;
        std::string alternate, other;
        int chosenIndex;  // what the user picks among the shown buttons
        int expected;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"default", "Cancel", "", 0, kAlertDefaultReturn, {"Save", "Cancel"}},
        {"alternate", "Cancel", "", 1, kAlertAlternateReturn, {"Save", "Cancel"}},
        {"other without alternate", "", "Later", 1, kAlertOtherReturn, {"Save", "Later"}},
        {"all three", "Cancel", "Later", 2, kAlertOtherReturn, {"Save", "Cancel", "Later"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown;
        std::string message;
        Alert::setTestHandler([&](Alert& a) {
            shown = a.buttonTitles();
            message = a.messageText() + "|" + a.informativeText();
            return kAlertFirstButtonReturn + c.chosenIndex;
        });
        EXPECT_EQ(KXRunAlertPanel("Title", "Body", "Save", c.alternate, c.other), c.expected) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(message, "Title|Body") << c.name;
    }

    Alert::setTestHandler([](Alert& a) {
        EXPECT_TRUE(a.showsSuppressionButton());
        EXPECT_EQ(a.suppressionButtonTitle(), "Don't ask again");
        a.setSuppressionButtonState(true);
        return kAlertFirstButtonReturn;
    });
    bool suppressed = false;
    EXPECT_EQ(KXRunAlertPanelSuppressString("T", "M", "OK", "", "", "Don't ask again", &suppressed),
              kAlertDefaultReturn);
    EXPECT_TRUE(suppressed);

    // From another thread the panel is carried to the main thread.
    std::atomic<bool> handledOnMain{false};
    Alert::setTestHandler([&](Alert&) {
        handledOnMain = dispatch::isMainThread();
        return kAlertSecondButtonReturn;
    });
    std::atomic<int> answer{0};
    std::thread t([&] { answer = KXRunAlertPanel("T", "M", "OK", "Cancel"); });
    EXPECT_TRUE(Application::sharedApplication()->runUntil([&] { return answer.load() != 0; }, 5));
    t.join();
    EXPECT_EQ(answer, kAlertAlternateReturn);
    EXPECT_TRUE(handledOnMain);
}

TEST_F(ModalTest, UnansweredModalsDoNotBlockUnderTest) {
    Ref<Alert> alert = Alert::make();
    alert->addButtonWithTitle("Go");
    alert->addButtonWithTitle("Stop");
    EXPECT_EQ(alert->runModal(), kAlertFirstButtonReturn);
    Ref<OpenPanel> panel = OpenPanel::openPanel();
    EXPECT_EQ(panel->runModal(), kModalResponseCancel);
    EXPECT_TRUE(panel->paths().empty());
}

TEST_F(ModalTest, FilePanelsAnswerThroughTheTestHook) {
    SavePanel::setTestHandler([](const SavePanel& p) -> std::vector<std::string> {
        if (!p.isOpenPanel()) return {p.directory() + "/" + p.nameFieldStringValue()};
        if (static_cast<const OpenPanel&>(p).allowsMultipleSelection()) return {"/a.mov", "/b.mov"};
        return {};
    });
    Ref<SavePanel> save = SavePanel::savePanel();
    save->setDirectory("/tmp");
    save->setNameFieldStringValue("set.jexo");
    EXPECT_EQ(save->runModal(), kModalResponseOK);
    EXPECT_EQ(save->path(), "/tmp/set.jexo");

    Ref<OpenPanel> open = OpenPanel::openPanel();
    open->setAllowsMultipleSelection(true);
    EXPECT_EQ(open->runModal(), kModalResponseOK);
    EXPECT_EQ(open->paths().size(), 2u);
    open->setAllowsMultipleSelection(false);
    EXPECT_EQ(open->runModal(), kModalResponseCancel);
    EXPECT_TRUE(open->paths().empty());
}
