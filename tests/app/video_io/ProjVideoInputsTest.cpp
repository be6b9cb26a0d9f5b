/*
 * Drives the project's list of live video inputs with synthetic capture devices, fake inputs of
 * other kinds and a replaceable screen source, and checks names, taps, snapshots, the list view
 * and the display tabs. The list, the devices, the taps and the notification centre are shared by
 * the whole process, so the fixture clears the devices and makes a new list around each test. A
 * device becomes an input when the list reloads, which plug() does after registering; tests then
 * look the input up by device ID. Frames arrive from another thread and are awaited by polling,
 * while work posted to the main queue runs only when the test drains or pumps that queue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/ScreenSource.h"
#include "app/video_io/CaptureInput.h"
#include "app/video_io/DisplayInput.h"
#include "app/video_io/DisplayInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/VidInputsListCtrlr.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "tests/app/video_io/VideoIOTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace {
using videoiotest::waitUntil;

// An input of another kind, for names and snapshots across kinds.
class FakeInput : public LiveInput {
    // The constructor is protected, so the factory behind makeObject needs this access.
    friend struct ::ObjectFactory;

public:
    // The name is made unique before the input joins its list, so it is checked against the inputs
    // already there and not against itself. The list keeps its own reference, so a caller may drop
    // the result and the input stays registered.
    static Ref<FakeInput> make(LiveInputKind kind, const std::string& id, const std::string& name) {
        Ref<FakeInput> input = makeObject<FakeInput>(kind, id);
        input->setInitialName(ProjVideoInputs::createUniqueNameForDeviceName(name));
        ProjVideoInputs::listOfKind(kind)->lockAddObject(input);
        return input;
    }
    LiveInputKind kind() const override { return kind_; }
    std::string uniqueID() const override { return id_; }
    // Null until loadSnapshot() is called, which lets a test tell an entry that was held back from
    // one that was delivered.
    Value lastLoaded;

    void loadSnapshot(const Value& snapshot) override { lastLoaded = snapshot; }

protected:
    // The base is initialised before the members, so id is still intact when LiveInput reads it;
    // the move comes in the last initialiser.
    FakeInput(LiveInputKind kind, std::string id) : LiveInput(id), kind_(kind), id_(std::move(id)) {}
    const char* runningChangedNotification() const override { return "FakeInputRunningChanged"; }
    // Succeeds without any source behind it, so a started fake counts as started but produces no
    // frames.
    bool startSource(const Ref<KXTapSend>&) override { return true; }
    void stopSource() override {}
    Ref<KXTapSend> makeTap(const std::string& name) override {
        return KXTapSend::initWithNameDisplayVidInPtr(name, selfRef<Object>());
    }

private:
    const LiveInputKind kind_;
    const std::string id_;
};

capturedevices::Device device(const std::string& id, const std::string& name, bool busy = false) {
    capturedevices::Device d;
    d.uniqueID = id;
    d.name = name;
    d.busy = busy;
    return d;
}

class ProjVideoInputsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    // Devices are cleared before the list is made, so a new list cannot pick up one left by an
    // earlier test.
    void SetUp() override {
        capturedevices::removeAllSyntheticDevices();
        list = ProjVideoInputs::make();
        ASSERT_TRUE(list);
    }
    // GoogleTest calls this even after a fatal assertion has ended the test body, so inputs left
    // running do not reach the next test.
    void TearDown() override {
        ProjVideoInputs::tearDown();
        capturedevices::removeAllSyntheticDevices();
    }
    // The capture inputs of the synthetic devices given, after a reload.
    void plug(std::initializer_list<capturedevices::Device> devices) {
        // Devices add to those already registered. After z, a and m are plugged and m is removed,
        // plugging m alone gives all three again. The single reload comes last, so it sees the
        // whole batch at once.
        for (const auto& d : devices) capturedevices::addSyntheticDevice(d);
        list->reloadCaptureDevices();
    }
    // Null when no capture input has this ID. The lookup is made anew on each call, so after a
    // reload it can return another object for the same ID.
    Ref<CaptureInput> capture(const std::string& id) {
        return std::dynamic_pointer_cast<CaptureInput>(list->captureInputWithUniqueID(id));
    }
    // Keeps the list's own order, so comparing the result checks the sorting as well as the names.
    static std::vector<std::string> captureNames() {
        std::vector<std::string> names;
        for (const auto& i : ProjVideoInputs::captureInputs()) names.push_back(i->JEXOName());
        return names;
    }
    Ref<ProjVideoInputs> list;
};

}  // namespace

// The screen inputs an X display gives take screen names of their own: the fake one's is another.
TEST_F(ProjVideoInputsTest, NamesAreCleanAndUniqueAcrossAllKinds) {
    FakeInput::make(LiveInputKind::Display, "Display 9", "Wall Screen");
    FakeInput::make(LiveInputKind::NDI, "Cam", "Cam");
    // The explicit length 10 keeps the NUL inside the name; without it the string would end at
    // "My/Cam".
    plug({device("a", "Camera"), device("b", "Camera"), device("c", "Camera"), device("d", "Wall Screen"),
          device("e", std::string("My/Cam\0era", 10)), device("f", ""), device("g", "Cam")});
    // Three equal names become "Camera", "Camera 2" and "Camera 3". "Cam" and "Wall Screen" are
    // held by inputs of other kinds, so the capture inputs get a 2. The slash and the NUL each
    // turn into a dash, and an empty name falls back to "Video Input".
    EXPECT_EQ(captureNames(), (std::vector<std::string>{"Cam 2", "Camera", "Camera 2", "Camera 3", "My-Cam-era",
                                                        "Video Input", "Wall Screen 2"}));
    EXPECT_FALSE(ProjVideoInputs::isThisDeviceNameUnique("Wall Screen"));
    // An empty name counts as taken. The comparison is case-sensitive, so "camera" is free
    // although "Camera" is in use.
    EXPECT_FALSE(ProjVideoInputs::isThisDeviceNameUnique(""));
    EXPECT_TRUE(ProjVideoInputs::isThisDeviceNameUnique("camera"));
}

TEST_F(ProjVideoInputsTest, ReloadFollowsDevicesComingAndGoingAndKeepsTheListSorted) {
    plug({device("z", "zeta"), device("a", "Alpha"), device("m", "mid")});
    EXPECT_EQ(captureNames(), (std::vector<std::string>{"Alpha", "mid", "zeta"}));
    Ref<CaptureInput> mid = capture("m");
    ASSERT_TRUE(mid);
    mid->start();
    ASSERT_TRUE(mid->isRunning());
    int reloaded = 0;
    // Registered after the first plug() and removed before the second, so the count covers just
    // the reload between them. The lambda refers to a local counter, so it must not outlive this
    // test.
    NotificationToken t = NotificationCenter::defaultCenter().addObserver(
        kVideoInputDevicesReloadedNotification, nullptr, [&](const Notification&) { ++reloaded; });
    capturedevices::removeSyntheticDevice("m");
    list->reloadCaptureDevices();
    NotificationCenter::defaultCenter().removeObserver(t);
    EXPECT_EQ(reloaded, 1);
    // The test still holds the input, so these checks show that the reload itself stops it and
    // drops its tap, not its destructor.
    EXPECT_FALSE(mid->isRunning());
    EXPECT_EQ(mid->sTap(), nullptr);
    EXPECT_EQ(captureNames(), (std::vector<std::string>{"Alpha", "zeta"}));
    // The same device again: a new input, as unique as any.
    plug({device("m", "mid")});
    // The old input is still alive here, so its address cannot be reused and different pointers do
    // mean different objects. Its name is free again, hence "mid" and not "mid 2".
    EXPECT_NE(capture("m"), mid);
    EXPECT_EQ(captureNames(), (std::vector<std::string>{"Alpha", "mid", "zeta"}));
}

// A "video" node made in or removed from the device directory (as the system's device manager
// does when a camera is plugged in or out) makes the list follow the devices by itself; the
// synthetic device stands for the node's camera.
TEST_F(ProjVideoInputsTest, DeviceNodesComingAndGoingReloadTheListByThemselves) {
    // The fixture's list was made before the directory was set, so it is replaced by one made
    // afterwards.
    ProjVideoInputs::tearDown();
    const std::string dir = testenv::makeTempFolder("vidin-devnodes");
    capturedevices::setDeviceDirectory(dir);
    // ASSERT macros return from the test body; a destructor puts the directory back on every such
    // exit, before the fixture's TearDown.
    struct Restore {
        ~Restore() { capturedevices::setDeviceDirectory(""); }
    } restore;
    list = ProjVideoInputs::make();
    capturedevices::addSyntheticDevice(device("late", "Late Camera"));
    // Registering a device does not reload the list, so its later appearance is owed to the node
    // created next.
    EXPECT_FALSE(capture("late"));
    std::ofstream(dir + "/video7").put('\n');
    // The reload comes through the main queue, so the wait has to run that queue; waitUntil only
    // sleeps between polls.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return capture("late") != nullptr; }, 20));
    // The device goes before its node, so that the reload set off by the node's removal no longer
    // finds it.
    capturedevices::removeSyntheticDevice("late");
    std::filesystem::remove(dir + "/video7");
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return capture("late") == nullptr; }, 20));
}

TEST_F(ProjVideoInputsTest, ARunningInputPublishesOnItsTapAndARenameMovesTheTap) {
    plug({device("cam", "Camera")});
    Ref<CaptureInput> cam = capture("cam");
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->status(), LiveInputStatus::Ready);
    cam->start();
    ASSERT_TRUE(cam->isRunning());
    EXPECT_EQ(cam->status(), LiveInputStatus::Running);
    Ref<KXTapSend> tap = KXTapSend::findTapNamed("Camera");
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap, cam->sTap());
    EXPECT_EQ(tap->type(), KXTapTypeVideoInput);
    ASSERT_TRUE(waitUntil([&] { return tap->allocAndSafelyGetBuffer() != nullptr; }));
    EXPECT_EQ(tap->safelyGetSize(), gfx::Size(640, 480));

    cam->setJEXOName("Camera");  // the same name: the tap survives
    EXPECT_EQ(cam->sTap(), tap);
    // Taps are found by name, so renaming a running input replaces its tap: the old one is marked
    // deleted and a new one is registered under the new name. The reference held in tap keeps the
    // old object readable for the check below.
    cam->setJEXOName("Front");
    EXPECT_TRUE(cam->isRunning());
    EXPECT_EQ(KXTapSend::findTapNamed("Camera"), nullptr);
    ASSERT_TRUE(KXTapSend::findTapNamed("Front"));
    EXPECT_TRUE(tap->deleted());

    // A format change while running gives frames of the new size.
    const auto formats = cam->formats();
    ASSERT_GE(formats.size(), 2u);
    ASSERT_TRUE(cam->setVideoDeviceFormat(formats[1]));
    // The tap is fetched again at each poll and checked for null, so the wait does not depend on
    // the format change keeping the same tap.
    ASSERT_TRUE(waitUntil([&] {
        Ref<KXTapSend> t = cam->sTap();
        return t && t->safelyGetSize() == gfx::Size(formats[1].width, formats[1].height);
    }));
    // A format the device does not offer is refused with false.
    EXPECT_FALSE(cam->setVideoDeviceFormat(capture::Format{3, 3, 3, 0}));

    cam->stop();
    EXPECT_EQ(cam->sTap(), nullptr);
    EXPECT_EQ(KXTapSend::findTapNamed("Front"), nullptr);
    cam->setJEXOName("Back");  // stopped: only the name
    EXPECT_EQ(KXTapSend::findTapNamed("Back"), nullptr);
    // The tap takes the name the input has at the time of starting, so the rename made while it
    // was stopped shows up now.
    cam->start();
    EXPECT_TRUE(KXTapSend::findTapNamed("Back"));
}

TEST_F(ProjVideoInputsTest, ABusyDeviceStaysStoppedAndSaysSo) {
    plug({device("busy", "Busy Cam", true), device("ok", "Other Cam")});
    Ref<CaptureInput> busy = capture("busy");
    ASSERT_TRUE(busy);
    // A failed start is reported through the status: the input stays stopped with UsedByOtherApp.
    busy->start();
    EXPECT_FALSE(busy->isRunning());
    EXPECT_EQ(busy->status(), LiveInputStatus::UsedByOtherApp);
    EXPECT_STREQ(LiveInput::statusText(busy->status()), "Used by other app");
    // The other input is not held up.
    capture("ok")->start();
    EXPECT_TRUE(capture("ok")->isRunning());
    // Stopping an input that did not start is allowed and leaves no tap behind.
    busy->stop();
    EXPECT_EQ(busy->sTap(), nullptr);
}

TEST_F(ProjVideoInputsTest, WithSmoothingFramesReachTheTapOnlyThroughTheRenderPass) {
    plug({device("cam", "Camera")});
    Ref<CaptureInput> cam = capture("cam");
    cam->setSmoothFPS(true);
    cam->start();
    Ref<KXTapSend> tap = cam->sTap();
    ASSERT_TRUE(tap);
    // Frames arrive and are queued; none is published until the render pass asks.
    ASSERT_TRUE(waitUntil([&] {
        // Each poll plays the part of one render pass. Without this call the queued frames would
        // stay queued and the wait would run out.
        ProjVideoInputs::pushCaptureBuffersToTaps();
        return tap->allocAndSafelyGetBuffer() != nullptr;
    }));
    // Read before smoothing is switched off. No render pass is pushed after this point, so a
    // growing count means that frames reach the tap directly again.
    const uint64_t published = cam->publishedFrames();
    cam->setSmoothFPS(false);
    ASSERT_TRUE(waitUntil([&] { return cam->publishedFrames() > published; }));
}

TEST_F(ProjVideoInputsTest, ASnapshotRestoresRunningInputsTheirSettingsAndKeepsMissingDevices) {
    plug({device("a", "Camera"), device("b", "Camera")});
    capture("a")->setSmoothFPS(true);
    capture("a")->start();
    capture("b")->setJEXOName("Side");
    const auto formats = capture("b")->formats();
    ASSERT_TRUE(capture("b")->setVideoDeviceFormat(formats[2]));
    list->setWindowInputsRunning(true);
    Value snap = list->createSnapshot();
    EXPECT_EQ(snap["RestVidIn"].toInt(0), 1);
    EXPECT_TRUE(snap["winsRunning"].toBool(false));
    // Input entries are keyed by device ID; this one belongs to no device that is plugged in.
    snap.set("gone-device", Value::dictionary({{"JEXOName", "Old Cam"}, {"running", true}}));

    // Stops the inputs but keeps the devices. The settings are then changed by hand, so each value
    // found after loading must come from the snapshot.
    list->newProject();
    EXPECT_FALSE(capture("a")->isRunning());
    capture("a")->setSmoothFPS(false);
    capture("b")->setJEXOName("Camera 2");
    capture("a")->setJEXOName("Side");  // the saved name of b is held by a now
    list->setWindowInputsRunning(false);

    list->loadSnapshot(snap);
    EXPECT_TRUE(capture("a")->isRunning());
    EXPECT_TRUE(capture("a")->smoothFPS());
    // The saved names are "Camera" for a and "Side" for b, but a holds "Side" when loading begins.
    // Both must come back exactly, so a clash during the restore may not leave a numbered name
    // such as "Side 2".
    EXPECT_EQ(capture("a")->JEXOName(), "Camera");
    EXPECT_EQ(capture("b")->JEXOName(), "Side");
    EXPECT_EQ(capture("b")->activeFormat(), formats[2]);
    EXPECT_FALSE(capture("b")->isRunning());
    EXPECT_TRUE(list->windowInputsRunning());
    // The entry of a device that is not here is written back.
    EXPECT_EQ(list->createSnapshot()["gone-device"]["JEXOName"].toString(), "Old Cam");
    // Starting a new project also forgets the entries kept for absent devices; otherwise they
    // would be written into the next project's snapshot.
    list->newProject();
    EXPECT_FALSE(list->createSnapshot().has("gone-device"));
}

TEST_F(ProjVideoInputsTest, ARestoreWithoutTheFlagChangesNothing) {
    plug({device("a", "Camera")});
    list->setWindowInputsRunning(true);
    Value snap = list->createSnapshot();
    // The entry asks for a to run, so only the flag can hold the restore back.
    snap.set("a", Value::dictionary({{"running", true}}));
    struct Case {
        const char* what;
        Value flag;
    };
    ProjVideoInputs& inputs = *list;
    Ref<CaptureInput> a = capture("a");
    ASSERT_TRUE(a);
    // Only the integer 1 turns the restore on. A missing flag, 0, 2 and the text "1" all leave the
    // inputs as they are.
    const Case cases[] = {
        {"missing", Value()}, {"zero", Value(int64_t(0))}, {"two", Value(int64_t(2))}, {"text", Value("1")}};
    for (const Case& c : cases) {
        Value s = snap;
        if (c.flag.isNull())
            s.remove("RestVidIn");
        else
            s.set("RestVidIn", c.flag);
        inputs.loadSnapshot(s);
        EXPECT_FALSE(a->isRunning()) << c.what;
        EXPECT_TRUE(inputs.windowInputsRunning()) << c.what;
    }
    // With restoring off the key is left out altogether, not written as 0.
    list->setRestoreVidIn(false);
    EXPECT_FALSE(list->createSnapshot().has("RestVidIn"));
}

TEST_F(ProjVideoInputsTest, InputsKeyedLikeFlagsNeverReplaceThemAndBadEntriesAreSkipped) {
    // Flags and input entries share the top level of the snapshot, and two of these inputs have
    // IDs equal to flag keys. The flag must win in both directions: it is what gets saved, and it
    // is not handed to the input on loading.
    auto rest = FakeInput::make(LiveInputKind::NDI, "RestVidIn", "RestVidIn");
    auto wins = FakeInput::make(LiveInputKind::Display, "winsRunning", "winsRunning");
    auto ok = FakeInput::make(LiveInputKind::Display, "Display 1", "Screen 2");
    list->setWindowInputsRunning(true);
    Value snap = list->createSnapshot();
    EXPECT_EQ(snap["RestVidIn"].toInt(0), 1);
    EXPECT_TRUE(snap["winsRunning"].isBool());
    EXPECT_TRUE(snap["Display 1"].isDictionary());

    // Reopened: the flags stay flags, and an entry that is no dictionary reaches no input.
    snap.set("Display 1", Value(int64_t(7)));
    // Set to the opposite of the saved value, so that true afterwards can only come from the
    // snapshot.
    list->setWindowInputsRunning(false);
    list->loadSnapshot(snap);
    EXPECT_TRUE(list->windowInputsRunning());
    EXPECT_TRUE(rest->lastLoaded.isNull());
    EXPECT_TRUE(wins->lastLoaded.isNull());
    EXPECT_TRUE(ok->lastLoaded.isNull());
    // Now the entry is a dictionary and just its fields have the wrong types, so it is still
    // passed on to the input.
    for (const Value& bad : {Value(int64_t(1)), Value("x"), Value::array({})}) {
        Value s = snap;
        s.set("Display 1", Value::dictionary({{"running", bad}, {"JEXOName", bad}, {"smooth", bad}}));
        list->loadSnapshot(s);
        EXPECT_TRUE(ok->lastLoaded.isDictionary());
    }
}

// The input-type pop-up is an item control: its choice and its index receiver come back from the
// project snapshot, and a save from before it existed keeps the shown kind.
TEST_F(ProjVideoInputsTest, TheInputTypePopUpIsAnItemControlSavedWithTheProject) {
    const Ref<PopUpButtonUIObject>& model = list->inputTypeModel();
    ASSERT_TRUE(model);
    ASSERT_EQ(list->inputTypeButton()->popUp(), model);
    // rfind with position 0 can match only at the start, so this is a prefix test; the description
    // may go on after it.
    EXPECT_EQ(model->uiItemDescription().rfind("Workspace Inspector -> Video Input type", 0), 0u)
        << model->uiItemDescription();
    model->indexReceiver()->setSrcString("/OSC/vidin/type");
    model->indexReceiver()->setEnabled(true);
    // The items stand in the order of LiveInputKind, so a kind converts directly to its item
    // index. The choice switches the list through the main queue, which must be drained before the
    // current controller is read.
    model->selectItemAtIndex(int32_t(LiveInputKind::Window));
    dispatch::drainMainQueue();
    ASSERT_EQ(list->currentCtrlr()->kind(), LiveInputKind::Window);
    const Value snap = list->createSnapshot();
    ASSERT_TRUE(snap[ProjVideoInputs::kInputTypeKey].isDictionary());

    model->indexReceiver()->setSrcString("");
    model->selectItemAtIndex(0);
    dispatch::drainMainQueue();
    list->loadSnapshot(snap);
    dispatch::drainMainQueue();
    EXPECT_EQ(model->indexOfSelectedItem(), int32_t(LiveInputKind::Window));
    EXPECT_EQ(list->currentCtrlr()->kind(), LiveInputKind::Window);
    EXPECT_EQ(model->indexReceiver()->srcString(), "/OSC/vidin/type");

    Value older = snap;
    older.remove(ProjVideoInputs::kInputTypeKey);
    // Differs from the Window kind the snapshot was taken with, so staying on NDI shows that a
    // missing key leaves the pop-up alone.
    model->selectItemAtIndex(int32_t(LiveInputKind::NDI));
    dispatch::drainMainQueue();
    list->loadSnapshot(older);
    dispatch::drainMainQueue();
    EXPECT_EQ(model->indexOfSelectedItem(), int32_t(LiveInputKind::NDI));
    EXPECT_EQ(list->currentCtrlr()->kind(), LiveInputKind::NDI);
}

TEST_F(ProjVideoInputsTest, TheListShowsEachKindAndSwitchesInputsFromItsRunningColumn) {
    plug({device("b", "Beta"), device("a", "Alpha")});
    ASSERT_TRUE(list->view());
    EXPECT_EQ(list->inputTypeButton()->allItemNames(), ProjVideoInputs::inputTypeTitles());
    Ref<VidInputsListCtrlr> current = list->currentCtrlr();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->kind(), LiveInputKind::Capture);
    ui::TableView* table = current->tableView().get();
    ASSERT_EQ(current->numberOfRowsInTableView(table), 2);
    // Reads a cell as the table does, through the controller's data source method.
    auto cell = [&](const char* column, long row) {
        return current->objectValueForTableColumn(table, table->tableColumnWithIdentifier(column).get(), row);
    };
    EXPECT_EQ(cell(VidInputsListCtrlr::kNameColumn, 0).toString(), "Alpha");
    EXPECT_EQ(cell(VidInputsListCtrlr::kEnableColumn, 0).toInt(-1), 0);
    EXPECT_EQ(cell(VidInputsListCtrlr::kStatusColumn, 0).toString(), "Ready...");
    // Writing 1 into the enable column starts the input of that row. Rows follow the sorted names,
    // so row 0 is Alpha, device "a", although "b" was plugged first.
    current->setObjectValue(table, table->tableColumnWithIdentifier(VidInputsListCtrlr::kEnableColumn).get(), 0,
                            Value(int64_t(1)));
    EXPECT_TRUE(capture("a")->isRunning());
    EXPECT_EQ(cell(VidInputsListCtrlr::kStatusColumn, 0).toString(), "Running!");
    // A row past the end, here 5 of 2, gives a null value instead of reading outside the list.
    EXPECT_TRUE(cell(VidInputsListCtrlr::kNameColumn, 5).isNull());

    list->showAndInspectInputNamed(LiveInputKind::Capture, "Beta");
    EXPECT_EQ(current->selectedInput(), capture("b"));
    // A name of no input of the kind only logs, in that kind's words.
    const std::pair<LiveInputKind, const char*> missing[] = {
        {LiveInputKind::Capture, "-[ProjVideoInputs showAndInspectCaptureInputNamed:], can't find capture input"},
        {LiveInputKind::Window, "-[ProjVideoInputs showAndInspectWindowInputNamed:], can't find window input"},
        {LiveInputKind::Blackmagic, "-[ProjVideoInputs showAndInspectBMInputNamed:], can't find bm input"},
        {LiveInputKind::Display, "-[ProjVideoInputs showAndInspectDisplayInputNamed:], can't find the display input"},
        {LiveInputKind::NDI, "-[ProjVideoInputs showAndInspectNDIInputNamed:], can't find the NDI input"}};
    for (const auto& [kind, words] : missing) {
        // A new log capture in each round, so a message from an earlier kind cannot satisfy the
        // check.
        logging::Capture log;
        list->showAndInspectInputNamed(kind, "Nowhere");
        EXPECT_TRUE(log.contains(std::string("\t\terr: ") + words + " for name Nowhere")) << words;
    }
    // A failed lookup switches neither the shown kind nor the selection, even when the name was
    // asked for in another kind.
    EXPECT_EQ(list->currentCtrlr(), current);
    EXPECT_EQ(current->selectedInput(), capture("b"));
    // The selected input feeds the shared preview; its frames once it runs, none before.
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    EXPECT_EQ(preview->inspectedItemCount(), 1);
    EXPECT_EQ(current->previewBuffer(), nullptr);
    capture("b")->start();
    ASSERT_TRUE(waitUntil([&] { return current->previewBuffer() != nullptr; }));
    // The preview follows the selection, not the running state: it empties although "b" is still
    // running.
    table->deselectAll();
    EXPECT_EQ(preview->inspectedItemCount(), 0);
    EXPECT_EQ(current->previewBuffer(), nullptr);
    // Each kind shows its own list, placed in the container.
    for (int k = 0; k < kLiveInputKindCount; ++k) {
        list->inputTypeButton()->selectItemAtIndex(k, false);
        // Called directly, so the controller is switched at once and no main queue has to be
        // drained before the checks.
        list->inputTypeChanged();
        ASSERT_TRUE(list->currentCtrlr());
        EXPECT_EQ(int(list->currentCtrlr()->kind()), k);
        EXPECT_EQ(list->currentCtrlr()->view()->frame().x(), 2);
    }
}

TEST_F(ProjVideoInputsTest, TearingDownWithRunningInputsStopsThemAll) {
    plug({device("a", "A"), device("b", "B")});
    capture("a")->start();
    capture("b")->setSmoothFPS(true);
    capture("b")->start();
    // Only a weak reference is kept, so its expiry after the teardown shows that nothing, the
    // running source included, still holds the input.
    WeakRef<CaptureInput> a = capture("a");
    ProjVideoInputs::tearDown();
    EXPECT_TRUE(ProjVideoInputs::captureInputs().empty());
    EXPECT_EQ(KXTapSend::findTapNamed("A"), nullptr);
    EXPECT_TRUE(a.expired());
    // Gives the fixture a live list again, as SetUp does, for TearDown to take down.
    list = ProjVideoInputs::make();
}

TEST_F(ProjVideoInputsTest, DisplayRatesAreClampedAndAScreenThatCannotBeGrabbedStaysStopped) {
    Ref<DisplayInput> display = DisplayInput::initWithDisplayID(7);  // no such screen (nor, here, an X server)
    ASSERT_TRUE(display);
    EXPECT_EQ(display->uniqueID(), "");
    EXPECT_EQ(display->JEXOName(), "Screen");
    // Rates are held between 1 and 240: 100000 becomes 240, 0 and -5 become 1. NaN compares false
    // with both bounds, so it needs a case of its own and gives 30. The last row leaves 60 set,
    // which the snapshot checks below rely on.
    const struct { double asked, kept; } rates[] = {{0, 1}, {100000, 240}, {std::nan(""), 30}, {-5, 1}, {60, 60}};
    for (const auto& r : rates) {
        display->setFPS(r.asked);
        EXPECT_EQ(display->fps(), r.kept) << r.asked;
    }
    display->start();
    // Unlike a busy camera, a screen that cannot be grabbed goes back to Ready.
    EXPECT_FALSE(display->isRunning());
    EXPECT_EQ(display->status(), LiveInputStatus::Ready);
    display->stop();
    EXPECT_EQ(display->sTap(), nullptr);
    Value snap = display->createSnapshot();
    EXPECT_EQ(snap["fps"].toDouble(0), 60);
    Ref<DisplayInput> other = DisplayInput::initWithDisplayID(8);
    other->loadSnapshot(snap);
    EXPECT_EQ(other->fps(), 60);
    EXPECT_EQ(other->JEXOName(), "Screen");
}

// Screens plugged in and out (the shell posts the screen-parameters notification on XRandR
// events): each input follows its own screen by display ID, so unplugging the second of three
// drops that screen's input, and the third's keeps its name, settings and tab while its unique ID
// becomes "Display 1"; a screen plugged in gets a new input that does not run and grabs its whole
// screen at half the screen's rate. The list and the tabs read the screens once for each change.
TEST_F(ProjVideoInputsTest, DisplayInputsFollowTheirScreensAsScreensComeAndGo) {
    // The IDs differ from the positions in the list, so following a screen by ID can be told from
    // following it by index.
    const auto screen = [](int32_t id, double x, double rate = 60) {
        return gl::ScreenInfo{id, x, 0, 1280, 720, rate, "", x == 0};
    };
    std::vector<gl::ScreenInfo> screens = {screen(11, 0), screen(12, 1280), screen(13, 2560)};
    int asked = 0;
    // Every read of the screens through this source is counted. The capture is by reference, so
    // assigning to screens changes what the next read returns.
    renderservices::setScreenSource([&] {
        ++asked;
        return screens;
    });
    // The lists are checked straight after this call with no queue drained, so the observers must
    // have done their work by the time post() returns.
    const auto changed = [] {
        NotificationCenter::defaultCenter().post(kApplicationDidChangeScreenParametersNotification);
    };
    const auto byName = [](const std::string& name) {
        for (const Ref<LiveInput>& input : ProjVideoInputs::displayInputs())
            if (input->JEXOName() == name) return std::dynamic_pointer_cast<DisplayInput>(input);
        // Spelled out as a null Ref so that both returns have the same type, which the lambda's
        // deduced return type requires.
        return Ref<DisplayInput>();
    };
    changed();
    ASSERT_EQ(ProjVideoInputs::displayInputs().size(), 3u);
    Ref<DisplayInput> second = byName("Screen 2"), third = byName("Screen 3");
    ASSERT_TRUE(second && third);
    // Unique IDs count the screens from 0, so "Screen 2" is "Display 1".
    EXPECT_EQ(second->uniqueID(), "Display 1");
    // The third screen's tab: its format list is of its screen; the half rate is chosen.
    auto thirdTab = std::dynamic_pointer_cast<DisplayInputController>(third->controller());
    ASSERT_TRUE(thirdTab);
    ASSERT_EQ(thirdTab->items().size(), 2u);
    thirdTab->formatPUB->selectItemWithTitle(thirdTab->items()[1].title);
    ASSERT_EQ(third->fps(), 30);

    // Screen 13 moves from index 2 to 1 and from x 2560 to 1280; only its ID stays the same.
    screens = {screen(11, 0), screen(13, 1280)};
    // Reset so that the count covers this one change, with the third screen's tab open.
    asked = 0;
    changed();
    EXPECT_EQ(asked, 1) << "the screens were read again for the tab";
    EXPECT_EQ(ProjVideoInputs::displayInputs().size(), 2u);
    EXPECT_EQ(byName("Screen 2"), nullptr) << "the unplugged screen's input stays";
    // The test still holds this input, but with its screen gone it has no index to build an ID
    // from.
    EXPECT_EQ(second->uniqueID(), "");
    ASSERT_EQ(byName("Screen 3"), third);
    EXPECT_EQ(third->uniqueID(), "Display 1");
    EXPECT_EQ(third->fps(), 30) << "the screen change did not keep the chosen format";
    EXPECT_EQ(third->controller(), thirdTab);
    EXPECT_TRUE(list->createSnapshot()["Display 1"].isDictionary());

    // The rate of 50 differs from the other screens' 60, so the 25 expected below can come only
    // from the new screen itself.
    screens.push_back(screen(14, 2560, 50));
    changed();
    const auto inputs = ProjVideoInputs::displayInputs();
    ASSERT_EQ(inputs.size(), 3u);
    Ref<LiveInput> added = list->inputWithUniqueID(LiveInputKind::Display, "Display 2");
    ASSERT_TRUE(added);
    EXPECT_NE(added, third);
    EXPECT_FALSE(added->isRunning());
    // The remaining input is still called "Screen 3" though its screen is now the second, so a
    // name taken from the new screen's position would clash with it.
    EXPECT_NE(added->JEXOName(), third->JEXOName());
    auto addedDisplay = std::dynamic_pointer_cast<DisplayInput>(added);
    ASSERT_TRUE(addedDisplay);
    EXPECT_EQ(addedDisplay->fps(), 25);
    EXPECT_EQ(addedDisplay->scale(), 1);
    auto addedTab = std::dynamic_pointer_cast<DisplayInputController>(added->controller());
    ASSERT_TRUE(addedTab);
    // Half of 50 at scale 1 gives the full 1280 x 720 at 25.00 fps, so the tab shows the format
    // the new input already has.
    EXPECT_EQ(addedTab->formatPUB->titleOfSelectedItem(), "1280 x 720 (25.00 fps)");
    renderservices::setScreenSource(nullptr);
}
