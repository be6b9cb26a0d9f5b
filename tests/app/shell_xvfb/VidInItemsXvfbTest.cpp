// The workspace inspector's Vid In tab: its input-type pop-up, and a camera's tab shown there,
// are item controls that a right press inspects or gives its item menu, oscsend moves through
// the receiver set there, and whose choice, receiver, sender and preset come back when another
// process reopens the saved project.

#include <filesystem>

#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/video_io/CaptureInput.h"
#include "app/video_io/CaptureInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/VidInputsListCtrlr.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CaptureDevices.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"

namespace {
using pluginitems::Row;

constexpr const char* kProject = "VidInItems";

// Both processes build their expected item here, so the test that saves and the one that reopens
// cannot disagree on it. The title is picked by the enum's number, which relies on
// inputTypeTitles() keeping the order of LiveInputKind. The model is left null because it does not
// exist until the tab does; callers get it from inputTypeModel().
Row typeRow() { return {"vidinType", nullptr, ProjVideoInputs::inputTypeTitles()[size_t(LiveInputKind::Window)]}; }
}  // namespace

TEST(VidInItemsXvfbTest, TheInputTypePopUpIsAnItemControlKeptThroughAReopen) {
    pluginitems::Session s;
    ASSERT_TRUE(s.ready());
    Ref<ui::View> tab = shellxvfb::openWorkspaceTab(*s.c, "Vid In");
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    ASSERT_TRUE(tab && inputs);
    const Ref<KXUIObject> model = inputs->inputTypeModel();
    const Row row = typeRow();
    pluginitems::driveRow(*s.app, s.osc, tab, row, model);
    // The pop-up's value and the list shown are separate things, so the list is polled for as
    // well.
    EXPECT_TRUE(s.app->runUntil([&] { return inputs->currentCtrlr()->kind() == LiveInputKind::Window; }, 10))
        << "OSC chose the item but the tab shows another kind's list";

    const std::string folder = testenv::makeTempFolder("vidinitems");
    shellxvfb::fileMenuThroughPanel(*s.c, "Save As...", folder + "/" + kProject);
    // Stops here if nothing was saved; otherwise the second process would fail later with a less
    // telling message.
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + kProject + ".jexo5"));
    // This shell ends before the second one starts, so the two do not run on the same home at
    // once.
    s.c->tearDown();
    // The home travels in an environment variable, and the DISABLED_ test needs the extra flag to
    // run at all. The filter is a plain string, so renaming that test means changing it here too.
    const int status =
        testenv::spawnSelf({std::string(pluginitems::kHomeVariable) + "=" + testenv::homeFolder()},
                           {"--gtest_filter=VidInItemsXvfbTest.DISABLED_Reopened", "--gtest_also_run_disabled_tests"});
    // The exit code means something only after a normal exit, so WIFEXITED is tested first; a
    // child killed by a signal fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reopening process failed: " << status;
}

// Disabled so that an ordinary run skips it: without the home handed over by the test above it has
// no project to open.
TEST(VidInItemsXvfbTest, DISABLED_Reopened) {
    const char* home = std::getenv(pluginitems::kHomeVariable);
    ASSERT_TRUE(home);
    // Set before the launch, so that the shell starts on the first process's home, with its recent
    // projects.
    setenv("JEXO_HOME", home, 1);
    shell::installProjectProviders();
    // Alerts get the default answer, as nobody is there to press a button.
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    ASSERT_TRUE(shellxvfb::openTheFirstRecentProject(*c, kProject));
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    ASSERT_TRUE(inputs);
    const Ref<KXUIObject> model = inputs->inputTypeModel();
    const Row row = typeRow();
    // Polled, since the project's values may arrive after the open call has returned. The list's
    // kind is then checked separately, as a restored title alone would not prove that the list
    // followed.
    EXPECT_TRUE(app->runUntil([&] { return pluginitems::valueOf(*model) == row.popUpItem; }, 30))
        << "value " << pluginitems::valueOf(*model);
    EXPECT_TRUE(app->runUntil([&] { return inputs->currentCtrlr()->kind() == LiveInputKind::Window; }, 10))
        << "the tab shows another kind's list";
    const auto sources = pluginitems::receiverSources(*model);
    EXPECT_NE(std::find(sources.begin(), sources.end(), pluginitems::source(row)), sources.end()) << "receiver lost";
    const auto senders = pluginitems::senderAddresses(*model);
    EXPECT_NE(std::find(senders.begin(), senders.end(), pluginitems::senderAddress(row)), senders.end())
        << "sender lost";
    EXPECT_EQ(model->presetArrayCount(), 1) << "preset lost";
    c->tearDown();
}

namespace {
constexpr const char* kCameraID = "synthetic:items-camera";
constexpr const char* kCameraName = "Items Camera";
constexpr const char* kTabHome = "JEXO_CAPTURE_TAB_ITEMS_HOME";
constexpr const char* kTabProject = "CaptureTabItems";

// Called in both processes with the same unique ID, by which theCamera() finds the input again
// after the reopen.
void addTheCamera() {
    capturedevices::Device camera;
    camera.uniqueID = kCameraID;
    camera.name = kCameraName;
    capturedevices::addSyntheticDevice(camera);
}

Ref<CaptureInput> theCamera() {
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    return std::dynamic_pointer_cast<CaptureInput>(inputs ? inputs->captureInputWithUniqueID(kCameraID) : nullptr);
}

// Null when there are no inputs, no such camera or a controller of another type, so it can be
// polled while a project is still loading.
Ref<CaptureInputController> theTab() {
    Ref<CaptureInput> camera = theCamera();
    return camera ? std::dynamic_pointer_cast<CaptureInputController>(camera->controller()) : nullptr;
}

// The tab's item controls under their snapshot keys.
std::vector<std::pair<std::string, Ref<KXUIObjectControl>>> tabControls(const CaptureInputController& t) {
    // These keys tie the rows of the test below to the lookup in tabModel(); a key spelled
    // differently there finds no model.
    return {{"formatPUB", t.formatPUB},
            {"audioSourcesPopUpButton", t.audioSourcesPopUpButton},
            {"audioOutputsPopUpButton", t.audioOutputsPopUpButton},
            {"pagesPopUpButton", t.pagesPopUpButton},
            {"audioOutputVolumeSlider", t.audioOutputVolumeSlider},
            {"audioOutputMuteButton", t.audioOutputMuteButton},
            {"stillImageButton", t.stillImageButton},
            {"recordButton", t.recordButton}};
}

// Looks the tab up afresh at each call instead of keeping a control, so it also serves as the
// lookup after a reopen. An unknown key or a missing control gives null.
Ref<KXUIObject> tabModel(const std::string& key) {
    Ref<CaptureInputController> tab = theTab();
    if (!tab) return nullptr;
    for (const auto& [k, control] : tabControls(*tab))
        if (k == key && control) return control->myObject();
    return nullptr;
}

// Derived from the home alone, so both processes arrive at the same file: the first writes it, the
// second reads it.
std::string heldFile(const std::string& home) { return home + "/capture-tab-items.txt"; }

// Looks at the folder's own entries, not its subfolders. The extension includes its dot, as in
// ".png". A folder that cannot be opened counts as having no file, because the error code keeps
// the iterator's constructor from throwing.
bool wroteAFile(const std::string& folder, const std::string& extension) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == extension) return true;
    return false;
}
}  // namespace

// A camera's tab in the workspace inspector: each control takes a receiver from a right press,
// oscsend reaches the camera through it, and a reopen keeps it. Before, OSC to Record touched the
// tab's views off the main thread, the format pop-up's receiver was lost (the tab did not save
// it), and a page made after the tab was never listed nor chosen again on reopening.
TEST(VidInItemsXvfbTest, TheCaptureTabsControlsAreItemControlsKeptThroughAReopen) {
    addTheCamera();
    const std::string folder = testenv::makeTempFolder("capturetabitems");
    // Sends stills and movies to a fresh folder, so a .png found there comes from this test. The
    // default is removed again at the end.
    UserDefaults::standard().setObject("FileOutputDestinationDefault", Value(folder));
    Ref<AppController> c = itemtable::launch();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    shellxvfb::OSCFeed osc;
    ASSERT_TRUE(osc.open());
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    Ref<CaptureInput> camera = theCamera();
    ASSERT_TRUE(inputs && camera);
    camera->start();
    ASSERT_TRUE(camera->isRunning());
    inputs->showAndInspectInputNamed(LiveInputKind::Capture, kCameraName);
    Ref<CaptureInputController> tab = theTab();
    ASSERT_TRUE(tab && tab->contentView());
    ASSERT_TRUE(shellxvfb::shownIn(*app, *CaptureInputInspector::sharedInspector(), c->workspaceWindow()));

    // A second page, listed in the tab as it comes, is where stills and movies go.
    Ref<KXMediaPage> second = KXPageController::defaultController()->addNewEmptyPage();
    ASSERT_TRUE(second);
    const std::string secondPage = second->fileName();
    ASSERT_TRUE(app->runUntil([&] { return tab->pagesPopUpButton->indexOfItemWithTitle(secondPage) >= 0; }, 10))
        << "the pages menu did not list the new page";

    auto model = [&](const char* key) { return tabModel(key); };
    // Builds an oscsend string argument from the item already chosen, for example s 'Name'. The
    // audio menus depend on the machine, so those rows send back their current title and use a
    // check that always passes.
    auto title = [](const Ref<KXUIObject>& m) { return "s '" + itemtable::valueOf(*m) + "'"; };
    auto always = [] { return true; };
    const Ref<KXUIObject> source = model("audioSourcesPopUpButton"), output = model("audioOutputsPopUpButton"),
                          page = model("pagesPopUpButton"), volume = model("audioOutputVolumeSlider"),
                          mute = model("audioOutputMuteButton");
    ASSERT_TRUE(source && output && page && volume && mute);
    using itemtable::Row;
    // Each row gives the key, the model, the OSC type and value to send, and a check of the
    // effect. The order matters: volume goes to 0.25 before mute is switched on. The trailing
    // false marks a value that is not expected back after the reopen. The checks capture locals by
    // reference, so the rows must not outlive this test's scope.
    const std::vector<Row> rows = {
        {"formatPUB", model("formatPUB"), "s '320 x 240'", [&] { return camera->activeFormat().width == 320; }},
        {"audioSourcesPopUpButton", source, title(source), always},
        {"audioOutputsPopUpButton", output, title(output), always},
        {"pagesPopUpButton", page, "s '" + secondPage + "'", [&] { return tab->chosenPage() == secondPage; }},
        {"audioOutputVolumeSlider", volume, "f 0.25", [&] { return itemtable::valueOf(*volume) == "0.250"; }},
        {"audioOutputMuteButton", mute, "f 1", [&] { return itemtable::valueOf(*mute) == "on"; }},
        {"stillImageButton", model("stillImageButton"), "f 1", [&] { return wroteAFile(folder, ".png"); }, false},
        // A project never records: its value does not come back.
        {"recordButton", model("recordButton"), "f 1", [&] { return camera->isRecording(); }, false}};
    itemtable::driveTable(*app, tab->contentView(), rows, osc);
    // A fatal assertion inside a helper returns from that helper alone, so the test has to stop
    // itself here.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The slider still holds 0.25 from its row, yet the camera reports 0 because the mute row came
    // later.
    EXPECT_EQ(camera->volume(), 0) << "muted";
    // The record row left the camera recording; it is stopped, and the stop waited for, before the
    // project is saved.
    tab->recordButton->setBoolValueAndOutput(false, true);
    ASSERT_TRUE(app->runUntil([&] { return !camera->isRecording(); }, 20));
    // Written before the second process starts, since that process compares its controls with this
    // file.
    itemtable::writeHeld(rows, heldFile(testenv::homeFolder()));
    itemtable::saveAndReopenElsewhere(*c, kTabProject, kTabHome, "VidInItemsXvfbTest.DISABLED_CaptureTabReopened");
    UserDefaults::standard().removeObjectForKey("FileOutputDestinationDefault");
    capturedevices::removeAllSyntheticDevices();
}

// The second process, started by the test above on its home.
TEST(VidInItemsXvfbTest, DISABLED_CaptureTabReopened) {
    // Synthetic devices live in one process, so the camera is added again, before the project that
    // refers to it opens.
    addTheCamera();
    // Mute reading "on" is taken as the sign that the tab's saved values have arrived; the model
    // may still be null on early polls.
    Ref<AppController> c = itemtable::reopen(kTabHome, kTabProject, [] {
        Ref<KXUIObject> mute = tabModel("audioOutputMuteButton");
        return mute && itemtable::valueOf(*mute) == "on";
    });
    ASSERT_TRUE(c && theTab());
    itemtable::expectHeld(heldFile(std::getenv(kTabHome)), tabModel);
    // Asks the camera itself, since the pop-up could show the right title while the device ran in
    // another format.
    EXPECT_EQ(theCamera()->activeFormat().width, 320) << "the device format did not come back";
    c->tearDown();
    capturedevices::removeAllSyntheticDevices();
}
