// The workspace inspector's Vid In tab: its input-type pop-up is an item control that a right
// press inspects, oscsend moves through the receiver set there, and whose choice, receiver,
// sender and preset come back when another process reopens the saved project.

#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/VidInputsListCtrlr.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"

namespace {
using pluginitems::Row;

constexpr const char* kProject = "VidInItems";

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
    EXPECT_TRUE(s.app->runUntil([&] { return inputs->currentCtrlr()->kind() == LiveInputKind::Window; }, 10))
        << "OSC chose the item but the tab shows another kind's list";

    const std::string folder = testenv::makeTempFolder("vidinitems");
    shellxvfb::fileMenuThroughPanel(*s.c, "Save As...", folder + "/" + kProject);
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + kProject + ".jexo5"));
    s.c->tearDown();
    const int status =
        testenv::spawnSelf({std::string(pluginitems::kHomeVariable) + "=" + testenv::homeFolder()},
                           {"--gtest_filter=VidInItemsXvfbTest.DISABLED_Reopened", "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reopening process failed: " << status;
}

TEST(VidInItemsXvfbTest, DISABLED_Reopened) {
    const char* home = std::getenv(pluginitems::kHomeVariable);
    ASSERT_TRUE(home);
    setenv("JEXO_HOME", home, 1);
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    ASSERT_TRUE(shellxvfb::openTheFirstRecentProject(*c, kProject));
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    ASSERT_TRUE(inputs);
    const Ref<KXUIObject> model = inputs->inputTypeModel();
    const Row row = typeRow();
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
