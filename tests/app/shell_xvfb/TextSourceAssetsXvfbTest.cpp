// The text sources on a real X server: Vuo text sources in the user and system folders'
// "vuoTextSources" are listed under Windows > Workspace Inspector > Assets > "Text + Image
// Styles"; a row's source shows in "TXT/Img Src Asset Inspector" with its path and its
// composition's frames in the shared preview, its text in the first of its controls (the file
// element "next" steps, whose unit the composition's text input receives), Save As makes an
// editable copy that the name field renames, and Close empties the inspector. The library file
// keeps the copy.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefTXTIMGInspector.h"
#include "app/effects/vuo/VuoCompHolder.h"
#include "app/elements/file/FileElementView.h"
#include "platform/basics/ScanGuard.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
namespace fs = std::filesystem;

void writeTextSource(const std::string& folder, const std::string& name) {
    assettest::writeFile(folder + "/" + name, assettest::vuoComposition(true));
}
}  // namespace

TEST(TextSourceAssetsXvfbTest, TheAssetsTabListsTextSourcesAndTheirInspectorPreviewsAndCopies) {
    writeTextSource(paths::userFolder() + "/vuoTextSources", "Crawl.vuo");
    writeTextSource(paths::systemFolders().front() + "/vuoTextSources", "Ticker.vuo");
    logging::Capture log;
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    assettest::scannedTXTIMG();  // the sources' first scan may still run
    auto assets = std::dynamic_pointer_cast<AssetManagerView>(shellxvfb::openWorkspaceTab(*c, "Assets"));
    ASSERT_TRUE(assets);
    ASSERT_TRUE(app->runUntil([&] { return assets->window() && assets->window()->isExposed(); }, 10));
    assets->typeButton()->selectItemAtIndex(2, true);
    ASSERT_EQ(assets->shownType(), 2);
    ASSERT_TRUE(assets->shownLibrary());

    const Ref<ui::TableView>& categories = assets->categoryTable();
    const Ref<ui::TableView>& table = assets->assetTable();
    ui::TableColumn* categoryColumn = categories->tableColumns().front().get();
    ASSERT_EQ(categories->numberOfRows(), 2);
    EXPECT_EQ(categories->dataSourceValueForColumnRow(categoryColumn, 0).toString(), "Text Sources");
    EXPECT_EQ(categories->dataSourceValueForColumnRow(categoryColumn, 1).toString(), "Image Sources");
    for (const char* hidden : {"New Favorite", "Delete Favorite", "New Chain", "Remove"})
        EXPECT_TRUE(assets->button(hidden)->isHidden()) << hidden;
    for (const char* shown : {"Duplicate", "Delete", "Clean Missing", "Enable All", "Disable All"})
        EXPECT_FALSE(assets->button(shown)->isHidden()) << shown;
    ui::TableColumn* nameColumn =
        table->tableColumns()[size_t(table->columnWithIdentifier(AssetManagerView::kNameColumn))].get();
    auto names = [&] {
        std::vector<std::string> out;
        for (long r = 0; r < table->numberOfRows(); ++r)
            out.push_back(table->dataSourceValueForColumnRow(nameColumn, r).toString());
        return out;
    };
    categories->selectRowIndex(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Crawl.vuo", "Ticker.vuo"}));
    assets->searchField()->setStringValue("tick");
    assets->searchField()->sendAction();
    EXPECT_EQ(names(), (std::vector<std::string>{"Ticker.vuo"}));
    assets->searchField()->setStringValue("");
    assets->searchField()->sendAction();

    // A row shows its source in the inspector, read-only, with its path and its frames.
    Ref<AssetRefTXTIMGInspector> inspector = AssetRefTXTIMGInspector::install();
    table->selectRowIndex(0);
    ASSERT_TRUE(inspector->firstAsset());
    EXPECT_EQ(inspector->firstAsset()->name(), "Crawl.vuo");
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, assets->window()->selfRef<ui::Window>()));
    EXPECT_EQ(inspector->selectedItemName->stringValue(), "Crawl.vuo");
    EXPECT_FALSE(inspector->selectedItemName->isEditable());
    EXPECT_FALSE(inspector->pathField->isHidden());
    EXPECT_EQ(inspector->pathField->stringValue(),
              paths::abbreviateWithTilde(paths::userFolder() + "/vuoTextSources/Crawl.vuo"));
    EXPECT_EQ(inspector->descriptionField->stringValue(), AssetRefTXTIMGInspector::kNoDescription);
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    ASSERT_TRUE(app->runUntil(
        [&] {
            const readback::RGBAFrame f = preview->lastDrawnFrame();
            if (f.width != 1280 || f.height != 720) return false;
            for (size_t i = 0; i < f.pixels.size(); i += 4)
                if (f.pixels[i] > 0x20) return true;  // not the black of nothing shown
            return false;
        },
        20))
        << "the preview shows no frame of the source";
    EXPECT_TRUE(preview->chain());

    // The text the source draws is its file element, the first control, titled after the
    // composition's text input; "next" steps the unit the following renders hand to that input.
    Ref<VuoCompHolder> holder = inspector->vuoHolder();
    ASSERT_TRUE(holder && holder->fileElement());
    Ref<FileElement> textInput = holder->fileElement();
    const Ref<ui::View> controls = inspector->scrollView->documentView();
    ASSERT_TRUE(controls);
    Ref<FileElementTextView> text = shellxvfb::findSubview<FileElementTextView>(controls);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->element(), textInput);
    EXPECT_TRUE(shellxvfb::findSubview<ElementBoxView>(
        controls, [](ElementBoxView& box) { return box.title() == "txtFilePath"; }));
    textInput->setContentsFromString("alpha beta gamma");  // as a player hands over its item's text
    ASSERT_TRUE(app->runUntil([&] { return text->string() == "alpha beta gamma"; }, 10));
    // The themes name a font family this machine may lack: the text takes the system font of
    // that size (it logged "theFont was NIL" at each highlighting).
    EXPECT_EQ(log.count("theFont was NIL"), 0u);
    Ref<ButtonUIObjectControl> next = shellxvfb::findSubview<ButtonUIObjectControl>(
        controls, [&](ButtonUIObjectControl& b) { return b.button() == textInput->parseFwdButton(); });
    ASSERT_TRUE(next && next->window());
    shellxvfb::click(*next->window(), *next, {next->bounds().midX(), next->bounds().midY()});
    EXPECT_EQ(textInput->currentString(), "beta");
    const auto received = [&] {
        const auto in = holder->scene()->runnerInputValues();
        const auto it = in.find("txtFilePath");
        const std::string* s = it == in.end() ? nullptr : std::get_if<std::string>(&it->second);
        return s ? *s : std::string();
    };
    EXPECT_TRUE(app->runUntil([&] { return received() == "beta"; }, 20)) << received();

    // Save As: an editable copy, shown at once; its name field renames it in the table.
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->saveAsButton));
    ASSERT_TRUE(inspector->firstAsset());
    EXPECT_EQ(inspector->firstAsset()->name(), "Crawl.vuo.copy");
    ASSERT_TRUE(app->runUntil([&] { return inspector->selectedItemName->isEditable(); }, 10));
    inspector->selectedItemName->setStringValue("Ticker.vuo");  // in use: refused
    inspector->selectedItemName->sendAction();
    EXPECT_EQ(inspector->selectedItemName->stringValue(), "Crawl.vuo.copy");
    inspector->selectedItemName->setStringValue("My Crawl");
    inspector->selectedItemName->sendAction();
    ASSERT_TRUE(app->runUntil(
        [&] {
            const std::vector<std::string> shown = names();
            return std::find(shown.begin(), shown.end(), "My Crawl") != shown.end();
        },
        10));
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->closeButton));
    EXPECT_FALSE(inspector->firstAsset());
    ASSERT_TRUE(app->runUntil([&] { return !preview->chain(); }, 10)) << "the preview leaves with the source";

    // Quitting writes the library file with the copy.
    c->applicationWillTerminate();
    const std::optional<Value> file = plist::readFile(AssetMgrTXTIMG::defaultLibraryPath());
    ASSERT_TRUE(file);
    bool copied = false;
    for (const Value& record : (*file)["rawAssets"].asArray())
        copied = copied || record["name"].toString() == "My Crawl";
    EXPECT_TRUE(copied);
    c->tearDown();
    scanguard::relaunch();  // the quit stopped the folder scans for the rest of the run
    // A later case's library holds no copy of this one's.
    AssetMgrTXTIMG::tearDownMainInstance();
    std::filesystem::remove(AssetMgrTXTIMG::defaultLibraryPath());
}
