// Each section's controls, used as a user does: the setting lands under its key, reaches the
// running value where one exists and is there after a restart; bad values are refused with
// the old one kept.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/control/ground/SliderModelProtocol.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/vuo/VuoCompHolder.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/services/RenderContext.h"
#include "app/render/services/RenderSettings.h"
#include "app/shell/application/ShellProviders.h"
#include "app/shell/checks/KXStatChecker.h"
#include "app/shell/preferences/J5ButtonPrefsController.h"
#include "app/shell/preferences/J5FilePrefsController.h"
#include "app/shell/preferences/J5PrefsListController.h"
#include "app/shell/preferences/J5SliderPrefsController.h"
#include "app/shell/preferences/J5UserPathPrefsController.h"
#include "app/shell/preferences/MiscPrefsController.h"
#include "app/shell/preferences/NDIPrefsController.h"
#include "app/shell/preferences/RecordingPrefsController.h"
#include "app/shell/preferences/RenderingPrefsController.h"
#include "app/shell/preferences/TogglePrefsController.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileViewer.h"
#include "platform/foundation/Paths.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/shell/preferences/PrefsTestSupport.h"

namespace {

using SectionsTest = PrefsFixture;

TEST_F(SectionsTest, ClearRecentPlacesEmptiesBothListsOnDisk) {
    const std::string folder = paths::temporaryFolder() + "/recent-clear";
    std::filesystem::create_directories(folder);
    std::vector<Ref<KXFileCollection>> lists;
    for (const char* path : {"jexo:/Recent Places", "jexo:/Recent Files"}) {
        auto list = std::dynamic_pointer_cast<KXFileCollection>(KXFileManager::fileAtPath(path));
        ASSERT_TRUE(list) << path;
        // The read-only flag is lifted just for the addition and then put back as it was, so the
        // button meets the lists in their usual state.
        const bool readOnly = list->isReadOnly();
        list->setIsReadOnly(false);
        list->addRecentPaths({folder});
        list->setIsReadOnly(readOnly);
        // The folder must be on disk before the button is pressed. Otherwise its absence from the
        // file afterwards would prove nothing.
        ASSERT_TRUE(list->writeToDisk());
        ASSERT_GT(list->contentsCount(), 0u) << path;
        lists.push_back(list);
    }
    auto files = pane<J5FilePrefsController>(kFiles);
    ASSERT_TRUE(files && files->clearRecentPlacesButton);
    files->clearRecentPlacesButton->performClick();
    for (const Ref<KXFileCollection>& list : lists) {
        EXPECT_EQ(list->contentsCount(), 0u) << list->filePath();
        // The stored file is read directly, because a list emptied in memory says nothing about
        // what the next launch would load.
        std::ifstream stored(KXFileCollection::storagePathForName(list->fileName()), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
        // A file that is missing or cannot be opened reads as an empty string, and the search
        // below would then pass without any evidence. Requiring some bytes rules that out.
        EXPECT_FALSE(bytes.empty()) << list->filePath() << " was written";
        EXPECT_EQ(bytes.find("recent-clear"), std::string::npos) << list->filePath() << " still names the folder";
    }
}

// The text and image source pop-ups list the source library's sources: the text choice is
// stored (the first source when none is, or when the stored one is gone), the image choice not.
TEST_F(SectionsTest, TheSourcePopUpsListTheLibrarysSourcesAndStoreTheTextChoice) {
    UserDefaults& d = UserDefaults::standard();
    VuoCache::configGlobalCacheWithSavePath(paths::userFolder());
    for (const char* name : {"Crawl", "Banner"})
        assettest::writeFile(paths::userFolder() + "/vuoTextSources/" + name + ".vuo", assettest::vuoComposition(true));
    // Any library left from before is dropped, so that the one made next scans the folder with the
    // two compositions just written.
    AssetMgrTXTIMG::tearDownMainInstance();
    Ref<AssetMgrTXTIMG> library = assettest::scannedTXTIMG();
    // The menus are read only after the builds have finished, so that both compositions can be in
    // the list.
    library->waitForBuilds();
    auto files = pane<J5FilePrefsController>(kFiles);
    ASSERT_TRUE(files && files->textStylePopUpButton && files->imageStylePopUpButton);
    files->updateTextStylePopUpButton();
    files->updateImageStylePopUpButton();
    const std::vector<std::string> texts = library->createMenuRepForTXTAssets()->allItemNames();
    const std::vector<std::string> images = library->createMenuRepForIMGAssets()->allItemNames();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(files->textStylePopUpButton->itemTitles(), texts);
    EXPECT_EQ(files->imageStylePopUpButton->itemTitles(), images);
    EXPECT_EQ(images.front(), AssetMgrTXTIMG::kDirectPlayback);
    // Nothing has been picked yet: filling the pop-up is what stores the first source.
    EXPECT_EQ(d.stringForKey("FileDefaultTextStyle"), texts.front());

    // The item is selected and the pane's handler then called with the pop-up as sender, which
    // stands for a user's choice. The last item is taken because the first is already stored and
    // would show no change.
    files->textStylePopUpButton->selectItemAtIndex(long(texts.size() - 1));
    files->popUpButtonUsed(files->textStylePopUpButton.get());
    EXPECT_EQ(d.stringForKey("FileDefaultTextStyle"), texts.back());
    files->imageStylePopUpButton->selectItemAtIndex(long(images.size() - 1));
    files->popUpButtonUsed(files->imageStylePopUpButton.get());
    EXPECT_TRUE(d.objectForKey("FileDefaultImageStyle").isNull());

    // This name matches no source. Once the list change has been handled, the pop-up has to fall
    // back to item 0 and the stored name has to follow it.
    d.setObject("FileDefaultTextStyle", Value("A Source Since Removed"));
    NotificationCenter::defaultCenter().post(kTXTIMGListChangedNotification);
    dispatch::drainMainQueue();
    EXPECT_EQ(files->textStylePopUpButton->indexOfSelectedItem(), 0);
    EXPECT_EQ(d.stringForKey("FileDefaultTextStyle"), texts.front());
    // The library and the cache are shared by the whole process, so both are dropped here and the
    // next test does not inherit the two compositions.
    AssetMgrTXTIMG::tearDownMainInstance();
    VuoCache::resetGlobalCacheForTesting();
}

TEST_F(SectionsTest, ListShowsFifteenSectionsAndSwitchesPanes) {
    auto& list = prefs->listController();
    // The fifteen rows are numbered 0 to 14, so 15 further down is the first index without a pane.
    ASSERT_EQ(list->numberOfRowsInTableView(list->tableView.get()), 15);
    std::vector<std::string> titles;
    for (long r = 0; r < 15; ++r) titles.push_back(list->objectValueForTableColumn(nullptr, nullptr, r).toString());
    EXPECT_EQ(titles.front(), "Buttons");
    EXPECT_EQ(titles[6], "NDI®");
    EXPECT_EQ(titles.back(), "Vuo");
    EXPECT_EQ(prefs->shownIndex(), 0);
    EXPECT_EQ(prefs->scrollView()->documentView(), prefs->viewForIndex(kButtons));

    // The row is selected and the delegate method then called by hand, so the pane switch is
    // checked without a real click on the table.
    list->tableView->selectRowIndex(kOSC);
    list->tableViewSelectionDidChange(list->tableView.get());
    EXPECT_EQ(prefs->scrollView()->documentView(), prefs->viewForIndex(kOSC));
    list->tableView->deselectAll();
    list->tableViewSelectionDidChange(list->tableView.get());
    EXPECT_EQ(prefs->shownIndex(), kOSC);  // deselecting keeps the pane
    // A pane shown from code has its row highlighted; none is when no pane shows.
    EXPECT_EQ(list->tableView->selectedRow(), kNotFound);
    prefs->displayPrefsForIndex(kRendering);
    EXPECT_EQ(list->tableView->selectedRow(), kRendering);
    EXPECT_EQ(prefs->scrollView()->documentView(), prefs->viewForIndex(kRendering));
    // An index past the end is not ignored: it clears the shown pane and the highlighted row. This
    // differs from deselecting in the table, which keeps the pane.
    prefs->displayPrefsForIndex(15);
    EXPECT_EQ(prefs->scrollView()->documentView(), nullptr);
    EXPECT_EQ(list->tableView->selectedRow(), kNotFound);
    EXPECT_EQ(prefs->viewForIndex(-1), nullptr);
}

TEST_F(SectionsTest, TheSizeFieldsHideWithTheirLabels) {
    auto files = pane<J5FilePrefsController>(kFiles);
    const std::vector<Ref<ui::View>> custom = {files->renderSizeWidthTextField, files->xTextField,
                                               files->renderSizeHeightTextField, files->renderFPSTextField,
                                               files->fpsLabelTextField};
    const std::vector<Ref<ui::View>> fixed = {files->imageSizeMaxTextField, files->pixelsLabelTextField};
    struct Row {
        Ref<ui::PopUpButton> popUp;
        long item;
        // The rows only refer to the two view lists above, which therefore have to outlive the
        // table.
        const std::vector<Ref<ui::View>>& views;
        bool shown;
    };
    // The order matters, as each pop-up is taken from hidden to shown and back. Item 2 reveals the
    // custom size fields and item 1 must hide them again; for the image size only item 1 shows its
    // field.
    const Row rows[] = {
        {files->renderSizePopUpButton, 0, custom, false},  {files->renderSizePopUpButton, 2, custom, true},
        {files->renderSizePopUpButton, 1, custom, false},  {files->imageSizeMaxPopUpButton, 1, fixed, true},
        {files->imageSizeMaxPopUpButton, 0, fixed, false}, {files->imageSizeMaxPopUpButton, 2, fixed, false}};
    for (const Row& r : rows) {
        r.popUp->selectItemAtIndex(r.item);
        r.popUp->sendAction();
        // Labels are in the same lists as their fields, so a label left behind beside a hidden
        // field fails here. The x position in the message tells which view it was.
        for (const auto& v : r.views)
            EXPECT_EQ(v->isHidden(), !r.shown) << r.popUp->titleOfSelectedItem() << " " << v->frame().origin.x;
    }
    EXPECT_EQ(files->xTextField->stringValue(), "x");
    EXPECT_EQ(files->fpsLabelTextField->stringValue(), "fps");
    EXPECT_EQ(files->pixelsLabelTextField->stringValue(), "pixels");
}

// A canvas of a new size reloads still images unless they keep a fixed largest side (item 1).
TEST_F(SectionsTest, ANewCanvasSizeReloadsImagesUnlessTheirSizeIsFixed) {
    auto files = pane<J5FilePrefsController>(kFiles);
    int reloads = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(KXImageFilePrefsChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++reloads; });
    // Each pair is a menu item and the number of reloads one canvas size change must cause: 1 for
    // items 0 and 2, 0 for the fixed size of item 1.
    for (auto [item, expected] : {std::pair{0L, 1}, std::pair{1L, 0}, std::pair{2L, 1}}) {
        files->imageSizeMaxPopUpButton->selectItemAtIndex(item);
        files->imageSizeMaxPopUpButton->sendAction();
        // Choosing an item may itself announce changed image settings. The count is cleared after
        // the choice so that only the canvas notice is measured.
        reloads = 0;
        NotificationCenter::defaultCenter().post(kCanvasSizeChangedNotification);
        EXPECT_EQ(reloads, expected) << "image size item " << item;
    }
    // The observer counts into a local variable and must not outlive it.
    NotificationCenter::defaultCenter().removeObserver(token);
}

// One gesture on one control and what must be stored for it.
struct Case {
    const char* what;
    // The gesture receives the running fixture and looks up its pane when it is called, so the
    // table can be built before any control is touched.
    std::function<void(SectionsTest&)> use;
    const char* key;
    Value stored;
};

TEST_F(SectionsTest, EachSettingIsStoredUnderItsKeyAndSurvivesARestart) {
    // The home folder is needed for the row with a tilde: "~/Show" has to be stored expanded and
    // with the subfolder added, as home + "/Show/JEXO". A path that already ends in "JEXO/" just
    // loses its last slash.
    const std::string home = paths::homeFolder();
    // The folders are made, so in the test's own temporary folder.
    const std::string show = paths::temporaryFolder() + "/Show/JEXO";
    // Fields take arithmetic, so "100+20" is stored as 120 and "2*10" as 20. Values above a limit
    // are lowered to it where the field clamps: 45 becomes 30, and 99999 the largest texture side.
    // A click flips a switch, so the value expected for a switch is the opposite of the state it
    // starts in.
    const Case cases[] = {
        {"smoothing field",
         [](SectionsTest& t) { type(t.pane<J5SliderPrefsController>(kSliders)->smoothField, "0.5"); },
         "sliderSmoothing", Value(0.5)},
        {"slider takeover",
         [](SectionsTest& t) { t.pane<J5SliderPrefsController>(kSliders)->radioMatrixMIDIOSC->clickRow(2); },
         "sliderSoftTakeoverMode", Value(int64_t(2))},
        {"button takeover",
         [](SectionsTest& t) { t.pane<J5ButtonPrefsController>(kButtons)->radioMatrixDS->clickRow(1); },
         "buttonSoftTakeoverDSMode", Value(int64_t(1))},
        {"echo expression",
         [](SectionsTest& t) { type(t.pane<J5ButtonPrefsController>(kButtons)->defaultEchoNoteOnField, "100+20"); },
         "buttonEchoMIDINoteOn", Value(int64_t(120))},
        {"14-bit", [](SectionsTest& t) { t.pane<J5MIDIPrefsController>(kMIDI)->fourteenBitButton->performClick(); },
         "fourteenBitMIDI", Value(true)},
        {"MIDI trigger mode",
         [](SectionsTest& t) { t.pane<J5MIDIPrefsController>(kMIDI)->toggleOrValMatrix->clickRow(1); },
         "BoolRxrDefMIDITriggerMode", Value(int64_t(1))},
        {"OSCQuery off", [](SectionsTest& t) { t.pane<J5OSCPrefsController>(kOSC)->oscqEnabledButton->performClick(); },
         "oscqEnabled", Value(false)},
        {"wildcards", [](SectionsTest& t) { t.pane<J5OSCPrefsController>(kOSC)->oscRegexToggle->performClick(); },
         "oscRegexEnabled", Value(true)},
        {"recording codec",
         [](SectionsTest& t) {
             // The menu shows a title but an identifier is stored: "Hap Alpha" is kept as "Hap5".
             auto p = t.pane<RecordingPrefsController>(kRecording);
             p->kxCapVidCodecPUB->selectItemWithTitle("Hap Alpha");
             p->kxCapVidCodecPUB->sendAction();
         },
         "KXAVFExportDefaultVideoCodecIdentifier", Value("Hap5")},
        {"file width",
         [](SectionsTest& t) { type(t.pane<J5FilePrefsController>(kFiles)->renderSizeWidthTextField, "1920"); },
         "FileDefaultSizeWidth", Value(int64_t(1920))},
        {"image size above the limit",
         [](SectionsTest& t) { type(t.pane<J5FilePrefsController>(kFiles)->imageSizeMaxTextField, "99999"); },
         "FileMaxImageSize", Value(J5FilePrefsController::kMaxTextureSide)},
        {"canvas rate",
         [](SectionsTest& t) { type(t.pane<RenderingPrefsController>(kRendering)->canvasFPSField, "60"); },
         "defaultCanvasFPS", Value(60.0)},
        {"redraw rate expression",
         [](SectionsTest& t) { type(t.pane<MiscPrefsController>(kMisc)->itemRenderingFPSField, "2*10"); },
         "itemRenderingFPS", Value(20.0)},
        {"redraw rate above 30",
         [](SectionsTest& t) { type(t.pane<MiscPrefsController>(kMisc)->itemRenderingFPSField, "45"); },
         "itemRenderingFPS", Value(30.0)},
        {"installation mode",
         [](SectionsTest& t) { t.pane<MiscPrefsController>(kMisc)->installationMode->performClick(); },
         "installationMode", Value(true)},
        {"section presets",
         [](SectionsTest& t) { t.pane<TogglePrefsController>(kSectionPresets)->toggle->performClick(); },
         "SPDisableAfterWrite2", Value(false)},
        {"Vuo process", [](SectionsTest& t) { t.pane<TogglePrefsController>(kVuo)->toggle->performClick(); },
         "VuoInNewProcess", Value(false)},
        {"NDI addresses",
         [](SectionsTest& t) {
             type(t.pane<NDIPrefsController>(kNDI)->externalIPAddressesField, "10.0.0.1, 10.0.0.300 then");
         },
         "ndiExtIPs", Value(Value::Array{Value("10.0.0.1"), Value("10.0.0.300")})},
        {"user folder with a tilde",
         [](SectionsTest& t) { type(t.pane<J5UserPathPrefsController>(kUserPaths)->directoryField, "~/Show"); },
         "UserPath", Value(home + "/Show/JEXO")},
        {"user folder ending in JEXO/",
         [show](SectionsTest& t) { type(t.pane<J5UserPathPrefsController>(kUserPaths)->directoryField, show + "/"); },
         "UserPath", Value(show)},
    };
    // Each key is read before the next row runs. The redraw rate and the user folder are set by
    // two rows each, so a check after the loop would see just the later value.
    for (const Case& c : cases) {
        c.use(*this);
        EXPECT_EQ(afterRestart(c.key), c.stored) << c.what;
    }
    // Storing is half of the job: these checks cover values that running code reads without going
    // back to the defaults.
    EXPECT_DOUBLE_EQ(gSliderSmoothing.load(), 0.5);
    EXPECT_EQ(gSliderSoftTakeoverMode.load(), 2);
    EXPECT_EQ(gButtonEchoMIDINoteOn.load(), 120);
    EXPECT_EQ(Canvas::defaultCanvasFPS(), 60.0f);
    EXPECT_TRUE(oscManager->oscRegexEnabled());
    EXPECT_FALSE(LocalPresetUIObject::globalDisableAfterWrite()) << "the preset lists' switch is set at once";
    EXPECT_FALSE(VuoCompHolder::inNewProcess()) << "the Vuo host's switch is set at once";
    // Both switches are static and were turned off by the rows above. They are turned on again so
    // that later tests in this process start with them on.
    LocalPresetUIObject::setGlobalDisableAfterWrite(true);
    VuoCompHolder::setInNewProcess(true);
}

// The quad-snap switch and the control redraw rate reach what is already running, not only the
// next launch.
TEST_F(SectionsTest, SnapAndRedrawRateReachTheRunningEditorAndViewsAtOnce) {
    auto misc = pane<MiscPrefsController>(kMisc);
    const bool snap = LayerGroupSpriteManager::snapGlobal();
    // Two clicks flip the switch and flip it back, so the test works from either starting state
    // and leaves the setting as it found it.
    for (int i = 0; i < 2; ++i) {
        misc->quadSnapButton->performClick();
        EXPECT_EQ(LayerGroupSpriteManager::snapGlobal(), misc->quadSnapButton->state() == ui::ControlState::On);
        EXPECT_EQ(afterRestart("layerGroupSpriteManagerSnapGlobal"), Value(LayerGroupSpriteManager::snapGlobal()));
    }
    EXPECT_EQ(LayerGroupSpriteManager::snapGlobal(), snap);
    // The view is made before any rate is typed, so a new rate has to reach an existing view and
    // not merely one created later.
    auto view = ThreadedCallbackSpriteGLView::initWithFrame(gfx::Rect(0, 0, 10, 10));
    // The rate is held between 1 and 30: "2*6" gives 12, "0" is raised to 1 and "45" lowered to
    // 30.
    for (auto [typed, rate] : {std::pair{"2*6", 12.0}, std::pair{"0", 1.0}, std::pair{"45", 30.0}}) {
        type(misc->itemRenderingFPSField, typed);
        EXPECT_EQ(view->throttler()->fps(), rate) << typed;
    }
    view->prepareToBeDeleted();
}

TEST_F(SectionsTest, VuoClearCacheRemovesTheCompiledCompositions) {
    const std::string save = paths::temporaryFolder() + "/vuo-save";
    // A cache set up earlier may point to another folder, so it is dropped before this test names
    // its own.
    VuoCache::resetGlobalCacheForTesting();
    VuoCache::configGlobalCacheWithSavePath(save);
    const std::filesystem::path built = std::filesystem::path(save) / "VuoCache" / "built.bin";
    std::filesystem::create_directories(built.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the button is pressed.
    std::ofstream(built) << "compiled";
    auto vuo = pane<TogglePrefsController>(kVuo);
    ASSERT_TRUE(vuo->extraButton);
    EXPECT_EQ(vuo->extraButton->title(), "Clear Cache");
    vuo->extraButton->performClick();
    EXPECT_FALSE(std::filesystem::exists(built));
    // Clearing must not leave the process without a cache: the files go, but a global cache is
    // still there afterwards.
    EXPECT_TRUE(VuoCache::globalCache()) << "the cache is ready again";
    VuoCache::resetGlobalCacheForTesting();
}

TEST_F(SectionsTest, RefusedValuesKeepTheStoredOne) {
    struct Refusal {
        Ref<ui::TextField> field;
        const char* typed;
        const char* key;
    };
    auto files = pane<J5FilePrefsController>(kFiles);
    auto rendering = pane<RenderingPrefsController>(kRendering);
    // A valid width and rate are stored first, so the refusals below have a known value to keep.
    type(rendering->canvasWidthField, "1920");
    type(rendering->canvasFPSField, "50");
    // Zero, negative, oversized and non-finite numbers are refused, and so is plain text. Note the
    // contrast with the control redraw rate: a canvas rate of 300 is turned down and the old one
    // kept, not lowered to a limit.
    const Refusal refusals[] = {
        {files->renderSizeWidthTextField, "0", "FileDefaultSizeWidth"},
        {files->renderSizeHeightTextField, "-720", "FileDefaultSizeHeight"},
        {files->renderFPSTextField, "-30", "FileDefaultFPS"},
        {files->baseQuantizationBPMTextField, "0", "BaseQuantizationBPM"},
        {files->maxPreloadFilesPerPageTextField, "-1", "MaxFilePreloadPerPage"},
        {files->renderSizeWidthTextField, "wide", "FileDefaultSizeWidth"},
        {rendering->canvasWidthField, "1e9", "defaultCanvasWidth"},
        {rendering->canvasWidthField, "nan", "defaultCanvasWidth"},
        {rendering->canvasFPSField, "0", "defaultCanvasFPS"},
        {rendering->canvasFPSField, "300", "defaultCanvasFPS"},
        {rendering->canvasFPSField, "inf", "defaultCanvasFPS"},
    };
    for (const Refusal& r : refusals) {
        // The old value is read again for every row, since several rows share a key and each
        // refusal is judged on its own.
        const Value before = afterRestart(r.key);
        type(r.field, r.typed);
        EXPECT_EQ(afterRestart(r.key), before) << r.key << " took " << r.typed;
        // The field must go back to showing the stored value. Both sides are compared as numbers,
        // so the way the field formats them does not matter.
        EXPECT_EQ(prefsupport::finiteNumber(r.field->stringValue()), before.toDouble()) << "field not restored";
    }
    // The running rate is still the 50 typed above, so none of the refused rates got past the
    // field to the canvas.
    EXPECT_EQ(Canvas::defaultCanvasFPS(), 50.0f);
}

TEST_F(SectionsTest, EchoValuesAreFiniteMIDIValues) {
    auto buttons = pane<J5ButtonPrefsController>(kButtons);
    // The order matters. 300 and -5 are brought to the ends of the range, 127 and 0, and 64.9 is
    // cut to 64, not rounded to 65. The last two texts give no finite number, so they are expected
    // to keep the 64 that the row before them stored.
    const std::pair<const char*, int64_t> typed[] = {{"300", 127}, {"-5", 0}, {"64.9", 64}, {"1/0", 64}, {"text", 64}};
    for (auto [text, expected] : typed) {
        type(buttons->defaultEchoNoteOffField, text);
        EXPECT_EQ(afterRestart("buttonEchoMIDINoteOff"), Value(expected)) << text;
        // The field is rewritten to what was stored, so a clamped or refused entry does not stay
        // visible.
        EXPECT_EQ(buttons->defaultEchoNoteOffField->stringValue(), std::to_string(expected)) << text;
    }
}

TEST_F(SectionsTest, FirstLaunchWritesTheFileAndMiscDefaults) {
    // The last row expects a null value: making the window must not write an image type where none
    // was chosen.
    const std::pair<const char*, Value> written[] = {{"FileDefaultRevertState", Value(int64_t(1))},
                                                     {"BaseQuantizationBPM", Value(int64_t(120))},
                                                     {"MaxFilePreloadPerPage", Value(int64_t(20))},
                                                     {"FileDefaultSizeWidth", Value(int64_t(1280))},
                                                     {"FileDefaultSizeHeight", Value(int64_t(720))},
                                                     {"FileDefaultFPS", Value(int64_t(30))},
                                                     {"hideDock", Value(false)},
                                                     {"fxAddOrReplace", Value(true)},
                                                     {"showStartingPointWindow", Value(int64_t(1))},
                                                     {"KXMIDIUseNaturalNoteNamesFlag", Value(int64_t(1))},
                                                     {"FileOutputDestinationDefault", Value("~/Movies")},
                                                     {"displayOutputMode", Value(int64_t(0))},
                                                     {"KXAVFExportDefaultImgTypeIdentifier", Value()}};
    // A first launch: none of them stored or registered (whatever the tests before chose), then
    // the window made.
    for (const auto& [key, value] : written) forget({key});
    forget({"sliderSmoothing"});
    // This is a second controller beside the one of the fixture. It is made after the keys are
    // forgotten, because making it is what writes the defaults.
    auto first = J5PrefsController::initWithContext({midiManager, oscManager, nullptr, space, nullptr});
    for (const auto& [key, value] : written) EXPECT_EQ(afterRestart(key), value) << key;
    EXPECT_EQ(afterRestart("sliderSmoothing"), Value()) << "nothing is written until a control is used";
    first->prepareToBeDeleted();
}

TEST_F(SectionsTest, ASecondLaunchRestoresTheControlsAndRunningValues) {
    // The values go straight into the defaults, past the controls of the window that is already
    // open. Only a controller made afterwards can be what brings them to its controls and to the
    // running values.
    UserDefaults& d = UserDefaults::standard();
    d.setObject("sliderSoftTakeoverDSMode", Value(int64_t(3)));
    d.setObject("sliderSoftTakeoverDSSpeed", Value(0.25));
    d.setObject("buttonEchoMIDINoteOn", Value(int64_t(99)));
    d.setObject("itemRenderingFPS", Value(int64_t(12)));
    auto again = J5PrefsController::initWithContext({midiManager, oscManager, nullptr, space, nullptr});
    auto sliders = std::dynamic_pointer_cast<J5SliderPrefsController>(again->paneForIndex(kSliders));
    EXPECT_EQ(sliders->radioMatrixDS->selectedRow(), 3);
    EXPECT_DOUBLE_EQ(sliders->speedSliderDS->value(), 0.25);
    EXPECT_EQ(gSliderSoftTakeoverDSMode.load(), 3);
    EXPECT_DOUBLE_EQ(gSliderSoftTakeoverDSSpeed.load(), 0.25);
    EXPECT_EQ(std::dynamic_pointer_cast<J5ButtonPrefsController>(again->paneForIndex(kButtons))
                  ->defaultEchoNoteOnField->stringValue(),
              "99");
    // The rate is stored as a whole number here, though the control itself stores a double, and
    // the field must show a plain "12".
    EXPECT_EQ(std::dynamic_pointer_cast<MiscPrefsController>(again->paneForIndex(kMisc))
                  ->itemRenderingFPSField->stringValue(),
              "12");
    again->prepareToBeDeleted();
}

// A damaged stored takeover mode is no row of its matrix: the launch keeps the mode off.
TEST_F(SectionsTest, AStoredModeThatIsNoRowLeavesTakeoverOff) {
    UserDefaults& d = UserDefaults::standard();
    // One slider mode and one button mode are tried, each paired with the variable that running
    // code reads.
    const std::pair<const char*, std::atomic<int32_t>*> modes[] = {
        {"sliderSoftTakeoverMode", &gSliderSoftTakeoverMode}, {"buttonSoftTakeoverDSMode", &gButtonSoftTakeoverDSMode}};
    for (const auto& [key, var] : modes) {
        d.setObject(key, Value(int64_t(7)));
        // These variables belong to the process and may still hold a mode that an earlier test
        // chose. Starting from 0 makes the check after the launch mean that the stored 7 was not
        // taken over.
        var->store(0);
    }
    auto again = J5PrefsController::initWithContext({midiManager, oscManager, nullptr, space, nullptr});
    for (const auto& [key, var] : modes) {
        EXPECT_EQ(var->load(), 0) << key;
        // The damaged value is removed at once, so that no window made later reads it.
        d.removeObjectForKey(key);
    }
    again->prepareToBeDeleted();
}

TEST_F(SectionsTest, ChangingTheCompositionTreatmentAsksBeforeANewProject) {
    int newProjects = 0;
    // A counter takes the place of the real new-project action, so the test can tell whether it
    // was asked for without a project being made.
    ShellProviders::newProject.install([&] { ++newProjects; });
    auto rendering = pane<RenderingPrefsController>(kRendering);
    // The answer is set before the click because the question is asked while the click is handled.
    setAlertTestAnswer(kAlertAlternateReturn);  // No
    rendering->CIQCWarningMatrix->clickRow(2);
    EXPECT_EQ(newProjects, 0);
    // After "No" the matrix must return to the row it had, or the pane would show a treatment that
    // is not in force. Nothing is stored either.
    EXPECT_EQ(rendering->CIQCWarningMatrix->selectedRow(), 0);
    EXPECT_EQ(afterRestart("CIQCWarningKey"), Value());
    // Yes: the running value changes at once and the three asset lists load again under it.
    AssetMgrVidFX::mainInstance();
    // All three libraries are brought up before the setting changes, since each has to announce
    // its own list when it loads again.
    assettest::scannedCompModes();
    assettest::scannedTXTIMG();
    std::vector<std::string> reloaded;
    std::vector<NotificationToken> tokens;
    for (const char* name :
         {kVidFXListChangedNotification, kCompModeListChangedNotification, kTXTIMGListChangedNotification})
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&reloaded, name](const Notification&) { reloaded.push_back(name); }));
    setAlertTestAnswer(kAlertDefaultReturn);
    rendering->CIQCWarningMatrix->clickRow(2);
    // Names are counted and not notices, because a list may announce itself more than once. The
    // wait ends when each of the three has been heard at least once.
    const auto distinct = [&] { return std::set<std::string>(reloaded.begin(), reloaded.end()).size(); };
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return distinct() == 3; }, 60)) << "the lists were not read again";
    for (auto& token : tokens) NotificationCenter::defaultCenter().removeObserver(token);
    // The count covers both clicks, so the refused one has added nothing.
    EXPECT_EQ(newProjects, 1);
    EXPECT_EQ(afterRestart("CIQCWarningKey"), Value(int64_t(2)));
    EXPECT_EQ(CIQCWarningView::warningType(), 2u);
    std::sort(reloaded.begin(), reloaded.end());
    reloaded.erase(std::unique(reloaded.begin(), reloaded.end()), reloaded.end());
    EXPECT_EQ(reloaded.size(), 3u);
    // The treatment and the three libraries are shared by the process. They are put back or
    // dropped here, and the provider is reset because its lambda refers to a local counter.
    CIQCWarningView::setWarningType(0);
    AssetMgrVidFX::tearDownMainInstance();
    AssetMgrCompModes::tearDownMainInstance();
    AssetMgrTXTIMG::tearDownMainInstance();
    ShellProviders::newProject.reset();
}

TEST_F(SectionsTest, RestoreDefaultsWritesTheRenderersAdvancedDefaults) {
    // The defaults that the button restores depend on the renderer, so its name is fixed and the
    // values expected below do not vary with the machine running the test.
    KXStatChecker::setRendererNameForTesting(std::string("AMD Radeon X1900"));
    // The mode is static and Restore Defaults changes it, so it is remembered here and put back on
    // the last line.
    const int outputMode = CanvasWindowGLView::outputMode();
    auto rendering = pane<RenderingPrefsController>(kRendering);
    ASSERT_EQ(afterRestart("displayOutputMode"), Value(int64_t(0))) << "the awake stores the shown mode";
    auto on = [](const Ref<ui::Button>& b) { return b->state() == ui::ControlState::On; };
    // The user's own choices, made with the controls, and a key outside the advanced four.
    if (!on(rendering->vblButton)) rendering->vblButton->performClick();
    // Clicking only when the state differs gives a known start from any setting. Each of the three
    // switches starts opposite to the default expected for it, so a button that did nothing could
    // not pass.
    if (on(rendering->displayDrivenButton)) rendering->displayDrivenButton->performClick();
    if (!on(rendering->doubleBufferButton)) rendering->doubleBufferButton->performClick();
    // This key is not among the restored ones. It is given a value so that the check below can
    // show that it survives.
    UserDefaults::standard().setObject("skipCanvasRender", Value(int64_t(1)));
    ASSERT_FALSE(RenderSettings::displayDrivenRenderer());
    ASSERT_TRUE(RenderSettings::doubleBufferedOutputs());

    rendering->restoreDefaultsButton->performClick();
    // The first check reads what is stored and the second what the output windows use. Both must
    // follow, or the new mode would wait for the next launch.
    EXPECT_EQ(afterRestart("displayOutputMode"), Value(int64_t(2)));
    EXPECT_EQ(CanvasWindowGLView::outputMode(), 2) << "the output windows take the written mode";
    EXPECT_EQ(afterRestart("VBLSync"), Value(false));
    EXPECT_EQ(afterRestart("doubleBufferedOutputs"), Value(false));
    EXPECT_EQ(afterRestart("displayDrivenRenderer"), Value(true));
    EXPECT_EQ(afterRestart("skipCanvasRender"), Value(int64_t(1)));
    EXPECT_TRUE(RenderSettings::displayDrivenRenderer());
    EXPECT_FALSE(RenderSettings::doubleBufferedOutputs());
    // The advanced view shows what was written.
    EXPECT_EQ(rendering->fenceMatrix->selectedRow(), 2);
    // The description is updated together with the selected row, so the text always belongs to the
    // mode shown.
    EXPECT_EQ(rendering->fenceDescriptionField->string(), RenderingPrefsController::fenceDescription(2));
    EXPECT_FALSE(on(rendering->vblButton));
    EXPECT_TRUE(on(rendering->displayDrivenButton));
    EXPECT_FALSE(on(rendering->doubleBufferButton));
    CanvasWindowGLView::setOutputMode(outputMode);
}

TEST_F(SectionsTest, UserFolderChangeAnnouncesOnceAndMakesTheFolders) {
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(KXUserPathChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++posted; });
    auto paths = pane<J5UserPathPrefsController>(kUserPaths);
    // The local pane has the same name as the namespace, but a name before "::" is looked up among
    // namespaces and types only, so this still calls the function.
    const std::string root = paths::homeFolder() + "/Stage";
    type(paths->directoryField, "~/Stage");
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(std::filesystem::is_directory(root + "/JEXO/templates"));
    // "~/Stage" became root + "/JEXO", and typing that folder itself gives the same path. The
    // notice depends on the resulting folder and not on the text typed.
    type(paths->directoryField, root + "/JEXO");
    EXPECT_EQ(posted, 1) << "the same folder again posts nothing";
    // A missing leading slash is added and "JEXO" is appended unless the path already ends in it,
    // with or without a last slash. Empty text stays empty and does not turn into "/JEXO", which
    // is what "/" gives.
    const std::pair<const char*, const char*> shapes[] = {{"Show", "/Show/JEXO"},
                                                          {"/Volumes/Show", "/Volumes/Show/JEXO"},
                                                          {"/Volumes/Show/JEXO/", "/Volumes/Show/JEXO"},
                                                          {"/", "/JEXO"},
                                                          {"", ""}};
    for (auto [typed, folder] : shapes) EXPECT_EQ(J5UserPathPrefsController::userFolderForPath(typed), folder) << typed;
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(SectionsTest, TheRevealButtonsShowTheUserAndRecordingFolders) {
    auto paths = pane<J5UserPathPrefsController>(kUserPaths);
    const std::string root = paths::homeFolder() + "/Stage";
    // The two folders are treated differently: the user folder gets "JEXO" appended, while the
    // recording folder is used exactly as typed.
    type(paths->directoryField, root);
    type(paths->recordingField, root + "/Takes");
    std::vector<std::vector<std::string>> revealed;
    // The installed function collects the paths instead of opening a file viewer. It refers to a
    // local list, so it is reset as soon as both buttons have been pressed.
    fileviewer::revealing.install([&](const std::vector<std::string>& shown) { revealed.push_back(shown); });
    paths->resourcesShowButton->performClick();
    paths->recShowButton->performClick();
    fileviewer::revealing.reset();
    // There is one call per button, in the order pressed, and each names a single folder.
    const std::vector<std::vector<std::string>> expected = {{root + "/JEXO"}, {root + "/Takes"}};
    EXPECT_EQ(revealed, expected);
}

}  // namespace

namespace {
TEST_F(SectionsTest, TheSharedWindowIsWhatThePreferencesItemShows) {
    // The window of the fixture exists already, yet nothing is installed: a controller made
    // directly does not register itself, installShared does.
    EXPECT_FALSE(ShellProviders::showPreferences.installed());
    auto shared = J5PrefsController::installShared({midiManager, oscManager, nullptr, space, nullptr});
    ASSERT_TRUE(ShellProviders::showPreferences.installed());
    ShellProviders::showPreferences();
    EXPECT_TRUE(shared->window()->isVisible());
    // Closing hides the window while the controller stays registered. It takes removeShared to
    // withdraw the provider and clear the shared pointer.
    shared->window()->performClose();
    EXPECT_FALSE(shared->window()->isVisible());
    J5PrefsController::removeShared();
    EXPECT_FALSE(ShellProviders::showPreferences.installed());
    EXPECT_EQ(J5PrefsController::sharedController(), nullptr);
}
}  // namespace

// Addresses typed into the NDI field: each dotted quad, left to right, read in one pass.
TEST(NDIPrefsAddressesTest, EachDottedQuadOfATextOfAnyLength) {
    // At this length, starting again from every digit would cost some twenty billion steps, so a
    // search that is not a single pass shows up as a test that hardly ends.
    const std::string digits(200000, '1');
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"10.0.0.1, 10.0.0.300 then", {"10.0.0.1", "10.0.0.300"}},
        {"1.2.3.4.5.6.7.8", {"1.2.3.4", "5.6.7.8"}},
        {"1.2.3 and 4..5.6.7", {}},
        {digits, {}},
        {digits + ".2.3.4", {digits + ".2.3.4"}},
        {"a" + digits + "." + digits, {}},
    };
    // Only the first 40 characters go into the message, because some of these texts run to
    // hundreds of thousands.
    for (const auto& [text, addresses] : cases)
        EXPECT_EQ(NDIPrefsController::addressesInText(text), addresses) << text.substr(0, 40);
}
