// The demo project shipped in share/jexo5: File > Open Demo opens it untitled with its media bin
// holding the movies and still made at build time, its layers playing them with no click and
// its LFO moving the top layer's opacity slider. The shipped file is never written.
//
// DISABLED_WriteTheDemoProject makes resources/shell/Demo.jexo5 anew from the build's media: run
// build/tests-bin/shell_demo_xvfb_test under xvfb-run -a with --gtest_also_run_disabled_tests
// and --gtest_filter='*WriteTheDemoProject', JEXO_DEMO_OUT naming the file to write.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../render/RenderTestSupport.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/lfo/LFOPlugin.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/project/ProjPresets.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/shell/startup/DemoProject.h"
#include "app/shell/startup/ShellStartup.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/SavePanel.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {

const std::vector<std::string> kMedia{"Test Card.mp4", "Mandelbrot.mp4", "Life.mp4", "Colour Bars.png"};

std::string mediaFolder() { return paths::resourcesFolder() + "/Demo Media"; }

Ref<ui::MenuItem> menuItem(AppController& c, const std::string& menu, const std::string& title) {
    Ref<ui::MenuItem> top = c.menu()->itemWithTitle(menu);
    Ref<ui::MenuItem> item = top && top->submenu() ? top->submenu()->itemWithTitle(title) : nullptr;
    if (!item) ADD_FAILURE() << "no " << menu << " > " << title;
    return item;
}

Ref<MediaBrowser> projectBin() {
    for (const Ref<KXPlugin>& p : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
        if (auto bin = std::dynamic_pointer_cast<MediaBrowser>(p)) return bin;
    return nullptr;
}

Ref<LFOPlugin> projectLFO() {
    for (const Ref<KXPlugin>& p : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
        if (auto lfo = std::dynamic_pointer_cast<LFOPlugin>(p)) return lfo;
    return nullptr;
}

std::vector<Ref<Layer>> layers() { return Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy(); }

Ref<KXFile> playing(const Ref<Layer>& layer) {
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    return player ? player->currentFile() : nullptr;
}

// How many of "Main Output"'s pixels on a coarse grid are not black.
int litPoints() {
    const rendertest::Picture p = rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
    if (p.width < 16 || p.height < 16) return 0;
    int lit = 0;
    for (int y = 1; y < 8; ++y)
        for (int x = 1; x < 8; ++x) {
            const rendertest::RGBA c = p.at(p.width * x / 8, p.height * y / 8);
            lit += c.r + c.g + c.b > 24;
        }
    return lit;
}

}  // namespace

TEST(DemoXvfbTest, DISABLED_WriteTheDemoProject) {
    const char* out = std::getenv("JEXO_DEMO_OUT");
    ASSERT_TRUE(out) << "JEXO_DEMO_OUT names the file to write";
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    menuItem(*c, "File", "New")->performAction();
    ASSERT_TRUE(app->runUntil([] { return layers().size() == 1 && projectBin(); }, 10));
    Ref<ProjLayers> list = WorkspaceInspector::mainInstance()->projLayers();
    while (layers().size() < 3) list->createLayer(nullptr);

    Ref<MediaBrowser> bin = projectBin();
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(grid);
    std::vector<std::string> paths;
    for (const std::string& name : kMedia) paths.push_back(mediaFolder() + "/" + name);
    ASSERT_TRUE(shellxvfb::dropOnGrid(*grid, paths));
    ASSERT_TRUE(app->runUntil([&] { return grid->nonEmptyClips().size() == kMedia.size(); }, 20));
    // Layer 1 plays the test card over Layer 2's cells, which glow on Layer 3's Mandelbrot.
    const std::vector<Ref<KXFile>> clips = grid->nonEmptyClips();
    const std::vector<Ref<Layer>> all = layers();
    const std::vector<size_t> order{0, 2, 1};
    for (size_t i = 0; i < all.size(); ++i) {
        auto player = std::dynamic_pointer_cast<FilePlayer>(all[i]->srcController()->filePlayer());
        ASSERT_TRUE(player);
        player->loadFile(clips[order[i]]);
    }
    ASSERT_TRUE(all.front()->compController()->selectGLBlendModeNamed("OpenGL- Over"));
    all[1]->compController()->setOpacity(0.6);
    ASSERT_TRUE(app->runUntil([&] { return std::all_of(all.begin(), all.end(), playing); }, 20));

    // An LFO whose sine moves the top layer's opacity.
    Ref<KXPlugin> lfo = ProjPlugins::singleton()->createPluginWithName("LFO");
    ASSERT_TRUE(lfo);
    Ref<SliderUIObject> opacity = all.front()->compController()->alphaSlider();
    Ref<KXNodeReceiver> receiver = opacity->createNewReceiver();
    ASSERT_TRUE(receiver);
    receiver->setSrcString("/" + lfo->pluginName() + "/Sine");
    receiver->setEnabled(true);

    // A preset of the whole show, which opening recalls.
    WorkspaceInspector::mainInstance()->projPresets()->createNewPreset(nullptr);

    const std::string saved = std::string(out) + ".saved.jexo5";
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{saved}; });
    menuItem(*c, "File", "Save As...")->performAction();
    ui::SavePanel::setTestHandler({});
    // The shipped file names the installed layout's folder rather than this build's.
    std::string error;
    EXPECT_TRUE(demoproject::writeResolvedCopy(saved, std::string("/usr/share/jexo5/") + demoproject::kMediaFolderName,
                                               out, &error))
        << error;
    clearAlertTestAnswer();
    c->tearDown();
}

// File > Open Demo: the bin holds the shipped media, every layer plays one of them with no
// click, "Main Output" shows them and the LFO moves the top layer's opacity slider.
TEST(DemoXvfbTest, OpenDemoPlaysItsMediaWithNoClickAndItsLFOMovesASlider) {
    const std::string shipped = AppController::demoProjectPath();
    const Value shippedBefore = plist::readFile(shipped).value_or(Value());
    ASSERT_TRUE(shippedBefore.isDictionary()) << shipped;
    for (const std::string& name : kMedia)
        ASSERT_TRUE(std::filesystem::is_regular_file(mediaFolder() + "/" + name)) << name << " was not built";
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    UserDefaults::standard().removeObjectForKey(ProjectFileManager::kTriggerPresetOnOpenKey);  // on, as at first
    Ref<ui::MenuItem> demo = menuItem(*c, "File", "Open Demo");
    ASSERT_TRUE(demo && demo->isEnabled());
    demo->performAction();

    // The bin's clips are the shipped media, found where this build put them.
    Ref<MediaBrowser> bin;
    Ref<MediaBrowserTriggerView> grid;
    auto clipNames = [&] {
        std::set<std::string> names;
        if (grid)
            for (const Ref<KXFile>& clip : grid->nonEmptyClips()) names.insert(clip->fileName());
        return names;
    };
    const std::set<std::string> media(kMedia.begin(), kMedia.end());
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (!grid && (bin = projectBin())) grid = bin->triggerView();
            return clipNames() == media;
        },
        20))
        << clipNames().size() << " clips";

    // Opening recalls the demo's preset, which plays the same clips.
    Ref<ProjPresets> presets = WorkspaceInspector::mainInstance()->projPresets();
    ASSERT_TRUE(app->runUntil([&] { return presets->lastPresetName() == "Preset 1"; }, 10));

    // Each layer plays a clip of the bin from its own file, and "Main Output" shows them.
    const std::vector<Ref<Layer>> all = layers();
    ASSERT_EQ(all.size(), 3u);
    ASSERT_TRUE(app->runUntil([&] { return std::all_of(all.begin(), all.end(), playing); }, 20));
    for (const Ref<Layer>& l : all) {
        const Ref<KXFile> clip = playing(l);
        const std::string path = clip->mediaFilePath();
        EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(mediaFolder()))
            << l->layerNameString() << " plays " << path;
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    }
    int lit = 0;
    EXPECT_TRUE(app->runUntil([&] { return (lit = litPoints()) >= 24; }, 30)) << lit << " of 49 points lit";

    // What the loaded media gives (a movie's own rate) is no change of the user's: the project
    // stays unchanged while it plays, and a layer's opacity set by hand changes it.
    Ref<ProjectFileManager> project = ProjectFileManager::mainInstance();
    EXPECT_FALSE(app->runUntil([&] { return project->hasUnsavedChanges(); }, 4))
        << "the demo has changes with nothing touched";
    Ref<SliderUIObject> bottomOpacity = all.back()->compController()->alphaSlider();
    bottomOpacity->setDoubleValue(bottomOpacity->value() > 0.5 ? 0.25 : 0.75, true);
    EXPECT_TRUE(app->runUntil([&] { return project->hasUnsavedChanges(); }, 10)) << "an opacity change went unseen";

    // The LFO's sine drives the top layer's opacity slider: its value keeps changing.
    Ref<LFOPlugin> lfo = projectLFO();
    ASSERT_TRUE(lfo);
    Ref<SliderUIObject> opacity = all.front()->compController()->alphaSlider();
    ASSERT_EQ(opacity->receiverArray()->lockCount(), 1u);
    EXPECT_EQ(opacity->receiverArray()->lockFirstObject()->srcString(), "/" + lfo->pluginName() + "/Sine");
    std::set<double> seen;
    EXPECT_TRUE(app->runUntil(
        [&] {
            seen.insert(opacity->value());
            return seen.size() >= 4;
        },
        30))
        << seen.size() << " opacity values seen";

    // Opened from a copy that is gone again; the shipped file is as it was.
    EXPECT_EQ(plist::readFile(shipped).value_or(Value()), shippedBefore);
    for (const auto& entry : std::filesystem::directory_iterator(paths::temporaryFolder()))
        EXPECT_EQ(entry.path().filename().string().rfind("Demo-", 0), std::string::npos) << entry.path();
    clearAlertTestAnswer();
    c->tearDown();
}
