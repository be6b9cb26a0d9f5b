// The browser against our own OSCQuery server on 127.0.0.1, with a namespace of every kind
// of row: rows and their heights, editors and their controls, drags, the filter and the
// expansion record, edits reaching the remote, path changes (also while values stream) and
// servers coming and going.

#include <gtest/gtest.h>

#include <unistd.h>

#include <mutex>
#include <thread>
#include <utility>

#include "app/control/mirror/OSCSendDrag.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/oscquery/KXOSCQueryServer.h"
#include "app/oscquery/OSCQueryBrowserController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/net/NetAddress.h"
#include "platform/ui/Event.h"
#include "platform/ui/ThreadCheck.h"
#include "tests/app/oscquery/OSCQueryHostileServer.h"
#include "tests/app/oscquery/OSCQueryTestRemote.h"

namespace {
bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    return dispatch::runMainQueueUntil(done, seconds);
}

// Our own OSCQuery server on 127.0.0.1, with the browser's namespace.
struct Remote : oscqtest::Remote {
    Remote(const std::string& name, uint16_t salt) : oscqtest::Remote(name, salt, false) {
        auto range = [](Value min, Value max) {
            return Value::array({Value::dictionary({{"MIN", std::move(min)}, {"MAX", std::move(max)}})});
        };
        add("/synth/freq", "f", range(20.0, 20000.0))->setOSCDescription("Frequency");
        add("/synth/gate", "i", range(0, 1));
        add("/synth/fire", "i", range(5, 5));
        add("/synth/level", "i", range(0, 100));
        add("/synth/wave", "s", Value::array({Value::dictionary({{"VALS", Value::array({"sine", "saw"})}})}));
        add("/pad", "ff", Value());
        add("/lights/dimmer", "f", Value());
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
};

class OSCQueryBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        J5OSCManager::Options mo;
        mo.bindAddress = net::kLoopback;
        mo.oscQueryInPortBase = uint16_t(30000 + (getpid() * 11) % 20000);
        client = J5OSCManager::make(OSCAddressSpace::make(), mo);
        KXOSCQueryRemoteServer::Options o;
        o.timeoutMs = 1000;
        remotes = KXOSCQueryRemoteServers::make(o);
        list = J5OSCQueryManager::make(client, [] { return std::vector<std::string>(); });
        browser = OSCQueryBrowserController::make(list, remotes);
    }
    void TearDown() override {
        browser->endDisplaying();
        browser->prepareToBeDeleted();
        remotes->prepareToBeDeleted();
        list->prepareToBeDeleted();
        client->prepareToBeDeleted();
    }
    // Types the remote's address into the browser's field and waits until the browser shows it.
    void add(const Remote& remote) {
        browser->addServerField->setStringValue(remote.address());
        ASSERT_TRUE(browser->addServerFieldUsed(browser->addServerButton.get()));
        remotes->waitUntilPrepared();
        list->waitUntilSettled();
        ASSERT_TRUE(waitFor([&] { return browser->server() && browser->data(); }));
    }
    long rowOf(const std::string& address, int64_t type = OSCQueryOVObject::kNodeItem, int32_t index = 0) {
        auto& outline = *browser->outlineView;
        for (long row = 0; row < outline.numberOfRows(); ++row) {
            auto item = std::dynamic_pointer_cast<OSCQueryOVObject>(outline.itemAtRow(row));
            if (item && item->address() == address && item->type() == type &&
                (type == OSCQueryOVObject::kNodeItem || item->valRef()->index() == index))
                return row;
        }
        return -1;
    }
    Ref<OSCQueryOVObject> itemAt(long row) {
        return std::dynamic_pointer_cast<OSCQueryOVObject>(browser->outlineView->itemAtRow(row));
    }
    std::optional<Value> dragOf(long row, const std::string& type) {
        auto pb = ui::Pasteboard::pasteboardWithUniqueName();
        if (!browser->writeItemsToPasteboard({itemAt(row)}, *pb)) return std::nullopt;
        auto data = pb->dataForType(type);
        return data ? oscsenddrag::dragDictFromData(*data) : std::nullopt;
    }
    Ref<J5OSCManager> client;
    Ref<KXOSCQueryRemoteServers> remotes;
    Ref<J5OSCQueryManager> list;
    Ref<OSCQueryBrowserController> browser;
};
}  // namespace

TEST_F(OSCQueryBrowserTest, RowsEditorsAndDragsFollowTheRemoteTree) {
    Remote remote("synth", 1);
    EXPECT_EQ(browser->serverPickerPUB->itemTitles(),
              std::vector<std::string>{OSCQueryBrowserController::kNoServersTitle});
    browser->beginDisplaying();
    add(remote);
    const std::string fullName = remote.address() + "-synth";
    EXPECT_EQ(browser->serverPickerPUB->titleOfSelectedItem(), fullName);
    EXPECT_EQ(browser->browserWindow->title(), "OSCQuery Browser");

    // A node with one value is one tall row; a node with two values a short row and two value rows.
    const long dimmer = rowOf("/lights/dimmer");
    ASSERT_GE(dimmer, 0);
    EXPECT_EQ(browser->heightOfRow(browser->outlineView.get(), dimmer), 43);
    EXPECT_EQ(browser->heightOfRow(browser->outlineView.get(), rowOf("/lights")), 17);
    const long pad = rowOf("/pad");
    ASSERT_GE(pad, 0);
    EXPECT_EQ(browser->heightOfRow(browser->outlineView.get(), pad), 17);
    EXPECT_EQ(rowOf("/pad", OSCQueryOVObject::kValueItem, 0), pad + 1);
    EXPECT_EQ(rowOf("/pad", OSCQueryOVObject::kValueItem, 1), pad + 2);
    EXPECT_EQ(browser->heightOfRow(browser->outlineView.get(), pad + 1), 25);
    auto freqNode = browser->server()->addressSpace()->findNodeForAddress("/synth/freq");
    const auto text = OSCQueryBrowserController::textForValueRef(
        itemAt(rowOf("/synth/freq"))->valRefs()[0]->valRef(),
        std::dynamic_pointer_cast<J5OSCNode>(freqNode)->nodeValue(), freqNode);
    EXPECT_EQ(text.name, "/freq");
    EXPECT_EQ(text.oscDesc, "\"Frequency\"");
    EXPECT_EQ(text.typeTagString, "f");

    // Each value row in view has its editor, of the kind its range asks for.
    struct Kind {
        const char* address;
        ui::View* (*control)(OSCValueView&);
        bool limits;
    } kinds[] = {
        {"/synth/gate", [](OSCValueView& v) -> ui::View* { return v.toggle.get(); }, true},
        {"/synth/fire", [](OSCValueView& v) -> ui::View* { return v.button.get(); }, true},
        {"/synth/level", [](OSCValueView& v) -> ui::View* { return v.slider.get(); }, true},
        {"/synth/freq", [](OSCValueView& v) -> ui::View* { return v.slider.get(); }, true},
        {"/synth/wave", [](OSCValueView& v) -> ui::View* { return v.popUpButton.get(); }, false},
    };
    for (const auto& k : kinds) {
        auto editor = browser->editorForAddress(k.address, 0);
        ASSERT_TRUE(editor) << k.address;
        EXPECT_EQ(editor->valueView->visibleControl(), k.control(*editor->valueView)) << k.address;
        EXPECT_EQ(!editor->minView->isHidden(), k.limits) << k.address;
        EXPECT_EQ(!editor->maxView->isHidden(), k.limits) << k.address;
    }
    auto level = browser->editorForAddress("/synth/level", 0);
    EXPECT_EQ(level->valueView->slider->maxValue(), 100);
    EXPECT_FALSE(level->minView->textField->isEnabled());

    // A value moved in the browser is in the mirror at once and reaches the remote's node.
    ASSERT_TRUE(waitFor([&] { return bool(browser->server()->outPort()); }));
    level->valueView->slider->setValue(60);
    level->valueView->sliderUsed(level->valueView->slider.get());
    auto levelMirror =
        std::dynamic_pointer_cast<J5OSCNode>(browser->server()->addressSpace()->findNodeForAddress("/synth/level"));
    EXPECT_EQ(*levelMirror->nodeValue()->currentValForIndex(0), OSCValue::createWithInt(60));
    EXPECT_TRUE(waitFor([&] { return remote.manager->oscQueryInPort()->receivedMessages() > 0; }));

    // A one-value node drags as its value, any other node as the node.
    auto valueDrag = dragOf(dimmer, kOSCSendDragValueType);
    ASSERT_TRUE(valueDrag);
    auto v = oscsenddrag::readValueDrag(*valueDrag);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->serverName, fullName);
    EXPECT_EQ(J5OSCNodeValueRef::createWithSnapshot(v->snap)->address(), "/lights/dimmer");
    EXPECT_FALSE(dragOf(dimmer, kOSCSendDragNodeType));
    auto nodeDrag = dragOf(pad, kOSCSendDragNodeType);
    ASSERT_TRUE(nodeDrag);
    EXPECT_EQ(oscsenddrag::readNodeDrag(*nodeDrag)->address, "/pad");
    EXPECT_TRUE(oscsenddrag::readValueDrag(*dragOf(pad + 2, kOSCSendDragValueType)));

    // The same, by the pointer: a press on the row and a move of a few points.
    Ref<ui::Pasteboard> dragged;
    KXNSTableView::rowDragStarting.install([&](KXNSTableView&, const Ref<ui::Pasteboard>& pb) {
        dragged = pb;
        return true;
    });
    auto& outline = *browser->outlineView;
    const gfx::Rect r = outline.rectOfRow(pad);
    const gfx::Point at = outline.convertPointToView({r.x() + 120, r.midY()}, nullptr);
    outline.mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, 1));
    outline.mouseDragged(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {at.x + 12, at.y - 12}, 0, 1));
    KXNSTableView::rowDragStarting.reset();
    ASSERT_TRUE(dragged);
    EXPECT_TRUE(dragged->dataForType(kOSCSendDragNodeType));

    // PATH_ADDED reaches the tree.
    remote.add("/synth/cutoff", "f", Value());
    remote.server->sendPathAddedToClients("/synth/cutoff");
    EXPECT_TRUE(waitFor([&] { return rowOf("/synth/cutoff") >= 0; }));
    remote.add("/synthesis/mix", "f", Value());
    remote.server->sendPathAddedToClients("/synthesis/mix");
    ASSERT_TRUE(waitFor([&] { return rowOf("/synthesis/mix") >= 0; }));

    // PATH_RENAMED moves the renamed node and everything below it, rows and mirror, and leaves a
    // sibling whose name only begins the same way.
    remote.manager->oscQueryAddressSpace()->renameAddress("/synth", "/lead");
    remote.server->sendPathRenamedToClients("/synth", "/lead");
    ASSERT_TRUE(waitFor([&] { return rowOf("/lead/cutoff") >= 0; }));
    for (const char* gone : {"/synth", "/synth/freq", "/synth/cutoff"}) EXPECT_LT(rowOf(gone), 0) << gone;
    for (const char* moved : {"/lead", "/lead/freq", "/lead/level", "/lead/wave"}) EXPECT_GE(rowOf(moved), 0) << moved;
    EXPECT_GE(rowOf("/synthesis/mix"), 0);
    EXPECT_LT(rowOf("/leadesis/mix"), 0);
    auto space = browser->server()->addressSpace();
    EXPECT_TRUE(space->findNodeForAddress("/lead/level"));
    EXPECT_FALSE(space->findNodeForAddress("/synth/level"));
    auto freqRow = itemAt(rowOf("/lead/freq"));
    ASSERT_TRUE(freqRow);
    EXPECT_EQ(freqRow->valRefs()[0]->valRef()->address(), "/lead/freq");
}

TEST_F(OSCQueryBrowserTest, TheUsersCollapsedNodesStayClosedUntilTheWindowShowsAgain) {
    Remote remote("synth", 2);
    browser->beginDisplaying();
    add(remote);
    auto synth = itemAt(rowOf("/synth"));
    ASSERT_TRUE(synth);
    ASSERT_GE(rowOf("/synth/freq"), 0) << "every node starts open";
    browser->outlineView->collapseItem(synth);
    EXPECT_EQ(browser->expandStateForAddress("/synth"), false);
    EXPECT_LT(rowOf("/synth/freq"), 0);

    const size_t reloads = browser->reloadCount();
    browser->setFilterString("freq");
    browser->setFilterString("freq");
    EXPECT_EQ(browser->reloadCount(), reloads + 1) << "the same filter again does not reload";
    EXPECT_LT(rowOf("/pad"), 0);
    ASSERT_GE(rowOf("/synth"), 0) << "an ancestor of a match stays";
    EXPECT_LT(rowOf("/synth/freq"), 0) << "and stays closed";
    browser->setFilterString(std::nullopt);
    EXPECT_GE(rowOf("/pad"), 0);
    EXPECT_LT(rowOf("/synth/freq"), 0);

    browser->endDisplaying();
    browser->beginDisplaying();
    EXPECT_GE(rowOf("/synth/freq"), 0);
}

TEST_F(OSCQueryBrowserTest, ServerListNoticesFromOtherThreadsQueueOneRebuildOnMain) {
    Remote remote("synth", 3);
    browser->beginDisplaying();
    add(remote);
    const size_t before = browser->rebuildCount();
    std::thread poster([] {
        for (int i = 0; i < 50; ++i) NotificationCenter::defaultCenter().post(kJ5OSCQueryServersUpdatedNotification);
    });
    poster.join();
    EXPECT_EQ(browser->rebuildCount(), before) << "nothing is rebuilt on the posting thread";
    ASSERT_TRUE(waitFor([&] { return browser->rebuildCount() > before; }));
    waitFor([] { return false; }, 0.2);  // anything else queued has run
    EXPECT_EQ(browser->rebuildCount(), before + 1);
    EXPECT_TRUE(browser->rebuildsStayedOnMain());
    EXPECT_TRUE(browser->server());
}

// PATH_ADDED arrives while the remote streams a listened value from another thread: the tree is
// rebuilt on main only, every new path gets its row and the mirror ends on the last value.
TEST_F(OSCQueryBrowserTest, PathsAddedWhileValuesStreamRebuildOnMainAndLoseNothing) {
    Remote remote("synth", 6);
    browser->beginDisplaying();
    add(remote);
    auto proxy = browser->server();
    auto listener = KXSafeString::createWithString("streaming");
    proxy->addListener(listener, "/lights/dimmer");
    ASSERT_TRUE(waitFor([&] { return remote.server->wasAskedToListenToAddress("/lights/dimmer"); }));
    const size_t before = browser->rebuildCount();
    constexpr int kPaths = 20;
    std::atomic<bool> announced{false}, streamed{false};
    std::atomic<int> last{0};
    // Streams from before the first announcement until after the last, at a pace a client can
    // take: a loop without one outruns any reader while a loaded machine holds up the
    // announcements, and the server rightly drops a client that falls that far behind.
    std::thread streamer([&] {
        for (int i = 1; !announced || i <= 1000; ++i) {
            auto m = OSCMessage::createWithAddress("/lights/dimmer");
            m->addFloat(float(i));
            remote.server->publishValue(m);
            last = i;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        streamed = true;
    });
    while (last == 0) std::this_thread::yield();
    for (int i = 0; i < kPaths; ++i) {
        const std::string path = "/added/p" + std::to_string(i);
        remote.add(path, "f", Value());
        remote.server->sendPathAddedToClients(path);
    }
    announced = true;
    auto dimmer = std::dynamic_pointer_cast<J5OSCNode>(proxy->addressSpace()->findNodeForAddress("/lights/dimmer"));
    ASSERT_TRUE(dimmer && dimmer->nodeValue());
    const bool done = waitFor(
        [&] {
            auto v = dimmer->nodeValue()->currentValForIndex(0);
            return streamed && v && v->floatValue() == float(last);
        },
        30);
    streamer.join();
    ASSERT_TRUE(done) << "the last streamed value";
    for (int i = 0; i < kPaths; ++i) {
        const std::string path = "/added/p" + std::to_string(i);
        EXPECT_TRUE(waitFor([&] { return rowOf(path) >= 0; }, 30)) << path;
        EXPECT_TRUE(proxy->addressSpace()->findNodeForAddress(path)) << path;
    }
    EXPECT_GT(browser->rebuildCount(), before);
    EXPECT_TRUE(browser->rebuildsStayedOnMain());
    proxy->removeListener(listener.get(), "/lights/dimmer");
}

// A hostile server's tree has a type string of 1 MB, and it says PATH_CHANGED "/" every
// millisecond: the browser shows the node, its row's text cut short, and is rebuilt a few times
// a second while the window is drawn.
TEST_F(OSCQueryBrowserTest, AFloodOfPathChangesOverAHugeTreeLeavesTheMainThreadFree) {
    oscqtest::FloodServer flood;
    ASSERT_TRUE(flood.port());
    browser->beginDisplaying();
    browser->addServerField->setStringValue(flood.address());
    ASSERT_TRUE(browser->addServerFieldUsed(browser->addServerButton.get()));
    ASSERT_TRUE(waitFor([&] { return browser->server() && rowOf("/x") >= 0 && rowOf("/y") >= 0; }, 30));
    const auto row =
        OSCQueryBrowserController::textForNode(browser->server()->addressSpace()->findNodeForAddress("/x"));
    EXPECT_EQ(row.typeTagString.rfind(std::string(16, 'f'), 0), 0u);
    EXPECT_LE(row.typeTagString.size(), OSCQueryBrowserRowText::kMaxShownBytes + 3);

    auto probe = std::make_shared<oscqtest::MainQueueProbe>();
    probe->arm();
    const long commandsBefore = flood.commands;
    const size_t reloadsBefore = browser->reloadCount();
    // The window is drawn as display passes would, while the flood goes on.
    using Clock = std::chrono::steady_clock;
    Clock::duration longestDraw{};
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(2)) {
        const auto drawn = Clock::now();
        ASSERT_TRUE(browser->outlineView->grab());
        longestDraw = std::max(longestDraw, Clock::now() - drawn);
        waitFor([] { return false; }, 0.05);
    }
    probe->on = false;
    const auto window = Clock::now() - start;
    const long commands = flood.commands - commandsBefore;
    const long reloads = long(browser->reloadCount() - reloadsBefore);
    RecordProperty("longest_main_queue_wait_ms", int(probe->longestMs));
    RecordProperty("longest_draw_ms", int(std::chrono::duration_cast<std::chrono::milliseconds>(longestDraw).count()));
    RecordProperty("path_changed", int(commands));
    RecordProperty("reloads", int(reloads));
    EXPECT_GT(commands, 100);
    EXPECT_LE(reloads, long(window / J5OSCQueryServerProxy::kRefreshInterval) + 2) << commands << " PATH_CHANGED";
    EXPECT_LT(probe->longestMs, 1000);
    flood.flooding = false;
}

TEST_F(OSCQueryBrowserTest, WhenItsServerGoesTheBrowserMovesToTheFirstListedOne) {
    Remote a("a", 4), b("b", 5);
    browser->beginDisplaying();
    add(a);
    browser->addServerField->setStringValue(b.address());
    ASSERT_TRUE(browser->addServerFieldUsed(nullptr));
    remotes->waitUntilPrepared();
    list->waitUntilSettled();
    ASSERT_TRUE(waitFor([&] { return browser->serverPickerPUB->numberOfItems() == 2; }));
    // Picking the second server shows it; it stays on it while it exists.
    const std::string second = b.address() + "-b";
    browser->serverPickerPUB->selectItemWithTitle(second);
    browser->serverPickerPUBUsed(browser->serverPickerPUB.get());
    ASSERT_EQ(browser->server()->fullName(), second);

    b.server->stop();
    // The list drops a server on its own thread: take the browser's server once a turn.
    ASSERT_TRUE(waitFor([&] {
        const Ref<J5OSCQueryServerProxy> shown = browser->server();
        return shown && shown->fullName() == a.address() + "-a";
    }));
    EXPECT_EQ(browser->serverPickerPUB->titleOfSelectedItem(), a.address() + "-a");
    EXPECT_GE(rowOf("/synth"), 0);
    a.server->stop();
    ASSERT_TRUE(waitFor([&] { return !browser->server(); }));
    ASSERT_TRUE(waitFor([&] { return browser->serverPickerPUB->titleOfSelectedItem() == "No servers found!"; }));
    EXPECT_EQ(browser->outlineView->numberOfRows(), 0);

    // A malformed address adds nothing.
    browser->addServerField->setStringValue("127.0.0.1");
    EXPECT_FALSE(browser->addServerFieldUsed(nullptr));
    browser->addServerField->setStringValue("127.0.0.1:99999");
    EXPECT_FALSE(browser->addServerFieldUsed(nullptr));
}

// A server holder calls the browser on its own thread, which may let go of the last reference:
// the window, the outline and the editors are still released on the main thread, and no view is
// touched off it.
TEST_F(OSCQueryBrowserTest, ALastReferenceLetGoOnAnotherThreadLeavesTheViewsToTheMainThread) {
    Remote remote("synth", 9);
    browser->beginDisplaying();
    add(remote);
    ASSERT_TRUE(browser->editorForAddress("/synth/freq", 0));
    Ref<OSCQueryBrowserController> shown = std::exchange(browser, OSCQueryBrowserController::make(list, remotes));
    const WeakRef<ui::Window> window = shown->browserWindow;
    const WeakRef<KXNSOutlineView> outline = shown->outlineView;
    const WeakRef<OSCQueryBrowserTableValueView> editor = shown->editorForAddress("/synth/freq", 0);
    std::mutex lock;
    std::vector<std::string> touched;
    ui::threadcheck::setHandler([&](const std::string& what) {
        std::lock_guard hold(lock);
        touched.push_back(what);
    });
    logging::Capture log;
    shown->endDisplaying();
    shown->prepareToBeDeleted();
    std::thread([held = std::move(shown)]() mutable { held.reset(); }).join();
    EXPECT_TRUE(waitFor([&] { return window.expired() && outline.expired() && editor.expired(); }));
    ui::threadcheck::setHandler(nullptr);
    std::lock_guard hold(lock);
    EXPECT_TRUE(touched.empty()) << touched.front() << " touched off the main thread";
    EXPECT_FALSE(log.contains("view released off the main thread"));
}
