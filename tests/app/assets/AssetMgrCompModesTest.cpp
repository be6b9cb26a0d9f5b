// The composition-mode library: its menu for every set of assets, the scan of the image-filter
// compositions, of the composition-scene folders and of the GLSL folders (a file dropped into the user's folder appears at the
// next scan and the pop-ups refill keeping their choice), its library file as another writer
// made it or corrupt, and the controller that keeps one pop-up filled.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/CompModeButtonController.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "kits/glkit/GLSLCompMode.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/support/QCCompositionFixtures.h"
#include "tests/support/TreePaths.h"

namespace {
namespace fs = std::filesystem;

using assettest::layout;

// Builds an asset in memory for the menu and window tests. The name doubles as the resource name
// and no file is read. In the menu cases type 1 lands under CoreImage, 2 under Quartz Composer and
// 11 under GLSL; type 5 lands in none of them.
Ref<AssetRefCompMode> mode(int64_t type, const std::string& name, bool enabled = true, bool missing = false) {
    Ref<AssetRefCompMode> asset = AssetRefCompMode::createWithType(type);
    asset->setName(name);
    asset->setResourceName(name);
    asset->setEnabled(enabled);
    asset->setMissing(missing);
    return asset;
}

// Makes the parent folders first, since the mode folders may not exist yet, and replaces a file of
// the same name. The temporary stream closes at the end of its statement, so the file is complete
// before a scan reads it. Binary mode keeps the bytes as given, which the corrupt-library test
// compares afterwards.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The marker sits in a comment inside the source, so a test can search the registered code for it
// and tell which of two files with one name was taken.
std::string glslMode(const std::string& marker) {
    return "// " + marker +
           "\nvec4 CompositeBottomAndTop(vec4 bottom, vec4 top) { return top; }\n"
           "vec4 CompositeBottom(vec4 bottom) { return bottom; }\nvec4 CompositeTop(vec4 top) { return top; }\n";
}

// Counts the list notifications posted from its construction on, so where a test declares it
// decides which scans count. The callback holds this object's address: do not copy or move it. The
// count is declared before the token so that it is set before the observer exists.
struct ListChanges {
    int count = 0;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(kCompModeListChangedNotification, nullptr,
                                                                              [this](const Notification&) { ++count; });
};

TEST(AssetMgrCompModesMenu, LaysOutTheCategoriesAndTheFavoritesForEverySetOfAssets) {
    using Set = std::vector<Ref<AssetRefCompMode>>;
    // One set of assets, the favourites built from it and the menu it must give. In the expected
    // text a submenu's items stand in brackets after its title and --- is a divider.
    struct Case {
        const char* name;
        Set assets;
        std::vector<std::pair<std::string, std::vector<size_t>>> favorites;  // members by index
        std::string expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}, "OpenGL- Add OpenGL- Over --- CoreImage[] Quartz Composer[] GLSL[]"},
        {"one of each kind; disabled, missing and other kinds left out",
         {mode(1, "Mix"), mode(2, "Scene.qtz"), mode(11, "A.fs"), mode(11, "Off.fs", false),
          mode(1, "Gone", true, true), mode(5, "Chain")},
         {},
         "OpenGL- Add OpenGL- Over --- CoreImage[Mix] Quartz Composer[Scene.qtz] GLSL[A.fs]"},
        {"favourites list every member; an empty one is left out",
         {mode(11, "A.fs"), mode(11, "Off.fs", false), mode(1, "Gone", true, true)},
         {{"Live", {1, 2, 0}}, {"Nothing", {}}},
         "OpenGL- Add OpenGL- Over --- CoreImage[] Quartz Composer[] GLSL[A.fs] --- Live[Off.fs,Gone,A.fs]"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A path with no file behind it, and no call to loadAssets: the library holds just what
        // the case adds, so the menu text can be compared whole.
        Ref<AssetMgrCompModes> library = AssetMgrCompModes::initWithLibraryPath("/nonexistent/SavedCompModes");
        for (const auto& asset : test.assets) library->rawAssets()->lockAddObject(asset);
        for (const auto& [favName, members] : test.favorites) {
            Ref<AssetMgrCompModes::Favorite> favorite = AssetMgrCompModes::Favorite::make();
            favorite->setName(favName);
            // The index order is the favourite's order. {1, 2, 0} gives Off.fs, Gone, A.fs, which
            // is how the menu must list them, unsorted and with the disabled and missing ones
            // included.
            for (size_t index : members) favorite->lockAddObject(test.assets[index]);
            library->favorites()->lockAddObject(favorite);
        }
        const std::string& expected = test.expected;
        Ref<Object> target = library;
        Ref<KXMenuRep> menu = library->createMenuRepForAssetsWithTarget(target, false);
        EXPECT_EQ(layout(menu), expected);
        EXPECT_EQ(layout(library->createMenuRepForAssetsWithTarget(target, true)), expected)
            << "mapping changes nothing";
        EXPECT_EQ(menu->title(), "ASDF");
        EXPECT_FALSE(menu->itemAtIndex(0)->representedObject()) << "the GL pairs carry no asset";
        for (const auto& asset : test.assets) {
            // The search goes into the submenus. An asset that the menu leaves out, such as the
            // disabled Off.fs of the second case, has no item and is skipped; the text comparison
            // above has already checked its absence.
            Ref<KXMenuItemRep> item = menu->hierItemWithRepresentedObject(asset);
            if (!item) continue;
            EXPECT_EQ(item->title(), asset->name());
            EXPECT_EQ(item->target(), target);
        }
    }
}

TEST(AssetMgrCompModesScan, FindsCompositingFiltersWithBothImagesUnlessTheyAreSwitchedOff) {
    // Filter registration lasts for the process, so the static initializer does it once even when
    // the test is repeated. The attributes put the filter in the composite category but name just
    // an input image, with no background image.
    static const bool registered = [] {
        const Value image = Value::dictionary({{kCIAttributeClass, "CIImage"}});
        CIFilter::registerFilterName(
            "TestOneImageComposite", [](const std::string&) -> Ref<CIFilter> { return nullptr; },
            Value::dictionary({{kCIAttributeFilterName, "TestOneImageComposite"},
                               {kCIAttributeFilterDisplayName, "One Image"},
                               {kCIAttributeFilterCategories, Value::array({kCICategoryCompositeOperation})},
                               {kCIInputImageKey, image}}));
        return true;
    }();
    ASSERT_TRUE(registered);
    Ref<AssetMgrCompModes> library = AssetMgrCompModes::initWithLibraryPath(paths::userFolder() + "/SavedCompModes");
    // loadAssets has filled the list when it returns, so the lookups can follow directly. A scan
    // begun through fileChanged has to be waited for with settle.
    library->loadAssets();
    Ref<AssetRefCompMode> addition = library->assetWithType(AssetRefCompMode::kCoreImageType, "Addition");
    ASSERT_TRUE(addition);
    // For an image filter the resource name is the filter's registered name, while the asset's
    // name is the display name. The library-file test relies on this difference to recognise a
    // renamed filter.
    EXPECT_EQ(addition->resourceName(), "CIAdditionCompositing");
    EXPECT_FALSE(addition->deletable());
    EXPECT_FALSE(library->assetWithName("One Image")) << "no background image: no composition";

    // The warning type is shared by the whole process and the scan reads it. It is put back right
    // after the rescan, before any check can fail, so later tests scan with normal treatment; the
    // list keeps the result of the scan already done.
    CIQCWarningView::setWarningType(kCIQCWarningDisabled);
    library->loadAssets();
    CIQCWarningView::setWarningType(kCIQCWarningNormal);
    EXPECT_FALSE(library->assetWithName("Addition"));
    EXPECT_NE(layout(library->createMenuRepForAssets()).find("CoreImage[]"), std::string::npos);
    EXPECT_TRUE(library->assetWithName("Multiply.fs")) << "the GLSL modes stay";
}

// Composition scenes written by Python's plistlib: those that are composition modes (a
// foreground and a background image input) are listed from the user's folder, then the system
// folders' (the user's file of a name wins); backups, other compositions and switched-off
// treatment give none.
TEST(AssetMgrCompModesScan, CompositionScenesThatAreModesAreListedFromTheirFolders) {
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    const std::vector<std::string> folders = AssetMgrCompModes::qcFolders();
    ASSERT_GE(folders.size(), 2u);
    // Five files must give two modes. Blend.qtz lies in both folders and counts once, Wipe.qtz is
    // found in the second folder, Blend~.qtz is a backup, and Ports.qtz is a composition without
    // the two image inputs.
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"Visualizer.qtz", folders[0] + "/Blend.qtz"},
                                                          {"Visualizer.qtz", folders[0] + "/Blend~.qtz"},
                                                          {"Ports.qtz", folders[0] + "/Ports.qtz"},
                                                          {"Visualizer.qtz", folders[1] + "/Blend.qtz"},
                                                          {"Visualizer.qtz", folders[1] + "/Wipe.qtz"}}) {
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(qcfixtures::at(from), to, fs::copy_options::overwrite_existing);
    }
    Ref<AssetMgrCompModes> library = AssetMgrCompModes::initWithLibraryPath(paths::userFolder() + "/SavedCompModes");
    library->loadAssets();
    std::vector<std::string> found;
    // The raw list also holds the image filters and GLSL modes, so it is narrowed by type. The
    // comparison covers the order too: the first folder's Blend.qtz comes before the second
    // folder's Wipe.qtz.
    for (const Ref<AssetRefCompMode>& a : library->rawAssets()->lockCreateArrayCopy())
        if (a->type() == AssetRefCompMode::kCompositionSceneType) found.push_back(a->name().value_or(""));
    EXPECT_EQ(found, (std::vector<std::string>{"Blend.qtz", "Wipe.qtz"}));
    Ref<AssetRefCompMode> blend = library->assetWithType(AssetRefCompMode::kCompositionSceneType, "Blend.qtz");
    ASSERT_TRUE(blend);
    // A scene's resource name is its full path, which shows which folder's Blend.qtz was taken.
    EXPECT_EQ(blend->resourceName(), folders[0] + "/Blend.qtz");
    EXPECT_NE(layout(library->createMenuRepForAssets()).find("Blend.qtz"), std::string::npos);

    CIQCWarningView::setWarningType(kCIQCWarningDisabled);
    library->loadAssets();
    CIQCWarningView::setWarningType(kCIQCWarningNormal);
    EXPECT_FALSE(library->assetWithType(AssetRefCompMode::kCompositionSceneType, "Blend.qtz"));
    // Removes the folders with the scenes in them. The pop-up controller test below counts on
    // there being no composition scenes, and its expected menu would differ if these stayed.
    for (const std::string& folder : folders) fs::remove_all(folder);
}

TEST(AssetMgrCompModesScan, AGLSLFileDroppedIntoTheUserFolderAppearsAndThePopUpKeepsItsChoice) {
    ListChanges changes;
    Ref<AssetMgrCompModes> library = assettest::scannedCompModes();
    ASSERT_TRUE(library->assetWithType(AssetRefCompMode::kGLSLType, "Multiply.fs")) << "the shipped modes";
    ASSERT_TRUE(library->assetWithType(AssetRefCompMode::kGLSLType, "Addition.fs")) << "the built-in mode";
    // Two pop-ups, because a choice can sit in two places: "OpenGL- Over" is a top-level item that
    // carries no asset, and "Multiply.fs" is inside the GLSL submenu and carries one. A refill
    // must restore both.
    Ref<PopUpButtonUIObject> popUp = PopUpButtonUIObject::make();
    Ref<PopUpButtonUIObject> glslPopUp = PopUpButtonUIObject::make();
    Ref<CompModeButtonController> controller = CompModeButtonController::make();
    Ref<CompModeButtonController> glslController = CompModeButtonController::make();
    controller->setPopUpButton(popUp);
    glslController->setPopUpButton(glslPopUp);
    popUp->selectItemWithTitle(std::string("OpenGL- Over"), false);
    glslPopUp->selectItemWithTitle(std::string("Multiply.fs"), false);
    ASSERT_EQ(glslPopUp->titleOfSelectedItem(), "Multiply.fs");
    EXPECT_FALSE(popUp->itemWithTitle(std::string("Zeta.fs")));

    const std::string user = paths::userFolder() + "/glslCompModes";
    const std::string system = paths::systemFolders().front() + "/glslCompModes";
    // Each file tries one rule: Zeta.fs is simply new, Twice.fs exists in the user's and a system
    // folder, .Hidden.fs starts with a dot, Addition.fs takes a built-in mode's name, and the
    // accented one has bytes outside ASCII.
    writeFile(user + "/Zeta.fs", glslMode("user zeta"));
    writeFile(user + "/Twice.fs", glslMode("user twice"));
    writeFile(system + "/Twice.fs", glslMode("system twice"));
    writeFile(user + "/.Hidden.fs", glslMode("hidden"));
    writeFile(user + "/Addition.fs", glslMode("not the built-in"));
    writeFile(user + "/Accent\xc3\xa9.fs", glslMode("caf\xc3\xa9"));  // not ASCII text
    // The first scan may have posted already, so the check is on the difference: one changed
    // folder gives one notification, however many files it gained.
    const int before = changes.count;
    library->fileChanged(user);
    assettest::settle(library);
    EXPECT_EQ(changes.count, before + 1);

    Ref<KXMenuItemRep> zeta = popUp->itemWithTitle(std::string("Zeta.fs"));
    ASSERT_TRUE(zeta) << "refilled on the notification";
    // Compares the asset itself, not its name: the refilled item must carry the object that the
    // library lists after the rescan.
    EXPECT_EQ(zeta->representedObject(), library->assetWithName("Zeta.fs"));
    EXPECT_EQ(popUp->titleOfSelectedItem(), "OpenGL- Over");
    EXPECT_EQ(glslPopUp->titleOfSelectedItem(), "Multiply.fs") << "kept inside its submenu";
    // The selected item must belong to the menu now shown. A selection left on an item of the
    // replaced menu would still give the right title.
    EXPECT_EQ(glslPopUp->selectedItem(), glslPopUp->itemWithTitle(std::string("Multiply.fs")));

    std::vector<std::string> glsl;
    library->rawAssets()->lockForEach([&](const Ref<AssetRefCompMode>& a) {
        if (a->type() == AssetRefCompMode::kGLSLType) glsl.push_back(*a->name());
    });
    // One entry for each name, although Twice.fs has two files and Addition.fs has a file beside
    // the built-in mode.
    EXPECT_EQ(std::count(glsl.begin(), glsl.end(), "Twice.fs"), 1);
    EXPECT_EQ(std::count(glsl.begin(), glsl.end(), "Addition.fs"), 1);
    for (const char* ignored : {".Hidden.fs", "Accent\xc3\xa9.fs"})
        EXPECT_EQ(std::count(glsl.begin(), glsl.end(), ignored), 0) << ignored;
    const auto registry = GLSLCompModeResources();
    ASSERT_TRUE(registry->lockObjectForKey("Zeta.fs"));
    ASSERT_TRUE(registry->lockObjectForKey("Twice.fs"));
    // For GLSL modes the system folder's code replaces the user's code of the same name.
    // Composition scenes go the other way: there the user's file wins. Keep the two rules apart
    // when changing the folder order.
    EXPECT_NE(registry->lockObjectForKey("Twice.fs")->function().find("system twice"), std::string::npos)
        << "the later folder's code";
    // The marker of the user's file is not in the registered code, so the built-in Addition.fs
    // keeps its own source.
    EXPECT_EQ(registry->lockObjectForKey("Addition.fs")->function().find("not the built-in"), std::string::npos);

    // Gone again: the pop-up that chose it loses the choice, the other keeps its own.
    popUp->selectItemWithTitle(std::string("Zeta.fs"), false);
    fs::remove(user + "/Zeta.fs");
    // The rescan posts the list change, and the controllers refill their pop-ups from it; nothing
    // here touches the pop-ups directly. With Zeta.fs gone, its pop-up ends with no selection, not
    // with some other item chosen in its place.
    library->loadAssets();
    EXPECT_FALSE(popUp->itemWithTitle(std::string("Zeta.fs")));
    EXPECT_FALSE(popUp->selectedItem());
    EXPECT_EQ(glslPopUp->titleOfSelectedItem(), "Multiply.fs");
    controller->prepareToBeDeleted();
    glslController->prepareToBeDeleted();
}

// The launch makes the library from the first layer's pop-up: the folders are read off the main
// thread, and the pop-up fills when they are.
TEST(AssetMgrCompModesScan, TheFirstScanReadsOffTheMainThreadAndThePopUpFillsWhenItEnds) {
    // The order matters: the old main library goes, the file is written and the read is held, and
    // then mainInstance makes the library and starts the scan. A library that had already scanned
    // would not read the file under the hold.
    AssetMgrCompModes::tearDownMainInstance();
    const std::string slow = paths::userFolder() + "/glslCompModes/Slow.fs";
    writeFile(slow, glslMode("slow"));
    assettest::HeldRead held(AssetMgrCompModes::scanWillRead, slow);
    Ref<AssetMgrCompModes> library = AssetMgrCompModes::mainInstance();
    Ref<PopUpButtonUIObject> popUp = PopUpButtonUIObject::make();
    Ref<CompModeButtonController> controller = CompModeButtonController::make();
    // The pop-up is given to the controller while the scan is held, so this first fill cannot
    // contain Slow.fs. Its later appearance must come from the refill when the scan ends.
    controller->setPopUpButton(popUp);
    ASSERT_TRUE(held.reached()) << "the scan never read the file";
    EXPECT_FALSE(held.readOnTheMainThread());
    EXPECT_FALSE(library->scanned());
    EXPECT_FALSE(popUp->itemWithTitle(std::string("Slow.fs")));
    held.letGo();
    // The scan finishes on another thread but the fill needs the main queue, so the test has to
    // run that queue while it waits; blocking the main thread here would hold up the fill.
    EXPECT_TRUE(
        dispatch::runMainQueueUntil([&] { return popUp->itemWithTitle(std::string("Slow.fs")) != nullptr; }, 60))
        << "the pop-up was not filled when the scan ended";
    controller->prepareToBeDeleted();
    // The file goes so that later scans do not list it.
    fs::remove(slow);
    AssetMgrCompModes::tearDownMainInstance();
}

// The main library watches the user's GLSL and composition-scene folders while it lives: a
// change there rescans it,
// and the registry of modes follows (a mode whose file went is no longer found).
TEST(AssetMgrCompModesScan, TheMainLibraryRescansWhenItsWatchedFolderChanges) {
    // An empty object standing for a running watch: the watch lasts as long as somebody holds it.
    struct Watch : Object {};
    std::vector<std::string> folders;
    std::function<void(const std::string&)> changed;
    // Weak, so that the test does not keep the watch alive itself. Whether it has expired then
    // tells whether the library still holds it.
    WeakRef<Object> token;
    // Stands in for the real folder watcher. It records the folders asked for and keeps the last
    // callback, so the test can report a change itself without waiting for the file system.
    AssetMgrCompModes::folderWatcher.install(
        [&](const std::string& folder, std::function<void(const std::string&)> fn) {
            folders.push_back(folder);
            changed = std::move(fn);
            Ref<Object> watch = std::make_shared<Watch>();
            token = watch;
            return watch;
        });
    AssetMgrCompModes::tearDownMainInstance();
    Ref<AssetMgrCompModes> library = assettest::scannedCompModes();
    const std::string user = paths::userFolder() + "/glslCompModes";
    EXPECT_EQ(folders, (std::vector<std::string>{user, paths::userFolder() + "/qcCompModes"}));
    ASSERT_TRUE(changed);
    EXPECT_FALSE(token.expired()) << "held by the library";

    // Made after the first scan has settled, so the count of 1 below belongs to the reported
    // change alone.
    ListChanges changes;
    writeFile(user + "/Watched.fs", glslMode("watched"));
    changed(user);
    assettest::settle(library);
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(library->assetWithName("Watched.fs"));
    EXPECT_TRUE(GLSLCompModeResources()->lockObjectForKey("Watched.fs"));
    fs::remove(user + "/Watched.fs");
    changed(user);
    assettest::settle(library);
    // The list may drop the mode or keep it marked missing, and both pass. The registry of code
    // has no such choice: it must no longer find the name, while a shipped mode stays.
    Ref<AssetRefCompMode> gone = library->assetWithName("Watched.fs");
    EXPECT_TRUE(!gone || gone->missing()) << "kept in the library file, marked missing";
    EXPECT_FALSE(GLSLCompModeResources()->lockObjectForKey("Watched.fs"));
    EXPECT_TRUE(GLSLCompModeResources()->lockObjectForKey("Multiply.fs"));

    // A report on the watcher's own thread rescans on the main thread: the image filters, whose
    // GL kernels the exit tears down, are never made on the watcher's thread.
    static std::atomic<int> madeOffMain{0};
    // Static because the factory below stays registered after this test returns; a counter on the
    // stack would be gone when a later scan calls it. Atomic because scans may run on different
    // threads.
    CIFilter::registerFilterName(
        "TestWatchedComposite",
        [](const std::string&) -> Ref<CIFilter> {
            if (!dispatch::isMainThread()) ++madeOffMain;
            return nullptr;
        },
        Value::dictionary({{kCIAttributeFilterDisplayName, "Watched Composite"},
                           {kCIAttributeFilterCategories, Value::array({kCICategoryCompositeOperation})}}));
    // Counted from here: the filter stays registered for the process, and a repeat's earlier
    // cases make it on their own threads.
    madeOffMain = 0;
    writeFile(user + "/Late.fs", glslMode("late"));
    // The thread has ended before the main queue runs, so its report can just hand the rescan
    // over. Late.fs appears once the queue does that work, and the counter shows whether filters
    // were made on the reporting thread.
    std::thread([&] { changed(user); }).join();
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return library->assetWithName("Late.fs") != nullptr; }, 60));
    EXPECT_EQ(madeOffMain.load(), 0) << "the watcher's thread made the image filters";
    fs::remove(user + "/Late.fs");

    AssetMgrCompModes::folderWatcher.reset();
    // The local reference must go before the teardown. While it is held the library lives on, the
    // watch with it, and the token would not have expired below.
    library.reset();
    AssetMgrCompModes::tearDownMainInstance();
    EXPECT_TRUE(token.expired()) << "the watch ends with the library";
    changed(user);  // a late report of an ended watch does nothing
}

TEST(CompModeButtonControllerTest, FillsOnlyAHeldPopUpModelUntilDeleted) {
    Ref<AssetMgrCompModes> library = assettest::scannedCompModes();
    // Used in two ways: as the pop-up's delegate it counts fills, and as an object that is not a
    // pop-up it is offered to the controller, which must ignore it.
    struct Counter : Object, PUBUIObjDelegateProtocol {
        int fills = 0;
        void buttonMenuContentsChanged(PopUpButtonUIObject*) override { ++fills; }
    };
    auto counter = std::make_shared<Counter>();
    Ref<PopUpButtonUIObject> popUp = PopUpButtonUIObject::make();
    // The delegate is set before the controller gets the pop-up, so the first fill is counted as
    // well.
    popUp->setDelegate(counter);
    Ref<CompModeButtonController> controller = CompModeButtonController::make();
    controller->setPopUpButton(popUp);
    controller->setPopUpButton(popUp);
    EXPECT_EQ(counter->fills, 1) << "the same pop-up twice fills once";
    controller->setPopUpButton(std::make_shared<Counter>());
    EXPECT_EQ(controller->popUpButton(), popUp) << "another kind of object is ignored";
    controller->setDisplayQuadDeform(true);
    EXPECT_TRUE(controller->displayQuadDeform());
    EXPECT_EQ(counter->fills, 1) << "the flag fills nothing";
    // The pop-up's copy of the menu keeps no empty submenu (there are no composition scenes).
    std::string expected = layout(library->createMenuRepForAssets());
    // 17 is the length of "Quartz Composer[]": 15 characters for the title and 2 for the brackets.
    // If the category were not empty, find would give npos and replace would throw, so this needs
    // the scene folders to be empty.
    expected.replace(expected.find("Quartz Composer[]"), 17, "Quartz Composer");
    EXPECT_EQ(layout(popUp->buttonMenuRep()), expected);

    // A posted notification is enough for a refill; no rescan is needed.
    NotificationCenter::defaultCenter().post(kCompModeListChangedNotification);
    EXPECT_EQ(counter->fills, 2);
    controller->prepareToBeDeleted();
    NotificationCenter::defaultCenter().post(kCompModeListChangedNotification);
    EXPECT_EQ(counter->fills, 2) << "nothing after teardown";
    // After teardown the controller takes no new pop-up, not even null, and still answers with the
    // old one.
    controller->setPopUpButton(nullptr);
    EXPECT_EQ(controller->popUpButton(), popUp);

    // A freed pop-up is not filled, and nothing fails.
    Ref<CompModeButtonController> other = CompModeButtonController::make();
    {
        // The only lasting reference ends with this block. The controller holds its pop-up weakly,
        // so popUpButton gives null afterwards and the next notification finds nothing to fill.
        Ref<PopUpButtonUIObject> gone = PopUpButtonUIObject::make();
        other->setPopUpButton(gone);
    }
    EXPECT_FALSE(other->popUpButton());
    NotificationCenter::defaultCenter().post(kCompModeListChangedNotification);
    other->prepareToBeDeleted();
}

TEST(CompModeButtonControllerTest, ARescanOnAnotherThreadRefillsWhileTheMainThreadChooses) {
    Ref<AssetMgrCompModes> library = assettest::scannedCompModes();
    Ref<PopUpButtonUIObject> popUp = PopUpButtonUIObject::make();
    Ref<CompModeButtonController> controller = CompModeButtonController::make();
    controller->setPopUpButton(popUp);
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        // Each pass replaces the list and posts its notification from this thread, while the main
        // thread keeps changing the selection of the pop-up being refilled.
        for (int i = 0; i < 20; ++i) library->loadAssets();
        done = true;
    });
    // Every scan yields all four titles, so a choice cannot be lost because its mode went. They
    // cover an item without an asset, an image filter and GLSL modes.
    const char* titles[] = {"Multiply.fs", "OpenGL- Over", "Addition", "Screen.fs"};
    int chosen = 0;
    // The do loop makes at least one choice even if the scans have already ended, so the index
    // below is valid. After 6 choices, for example, chosen is 6 and the last title is titles[5 %
    // 4], "OpenGL- Over".
    do popUp->selectItemWithTitle(std::string(titles[chosen++ % 4]), false);
    while (!done);
    watcher.join();
    const std::string last = titles[(chosen - 1) % 4];
    // A refill that remembered the choice, lost the race with a newer one and then restored the
    // old title would show up here.
    EXPECT_EQ(popUp->titleOfSelectedItem(), last);
    ASSERT_TRUE(popUp->selectedItem());
    // Checked after the join, when no scan can replace the list any more. "OpenGL- Over" carries
    // no asset; the other titles must carry the object now in the library, not one from an earlier
    // scan.
    EXPECT_EQ(popUp->selectedItem()->representedObject(),
              last == "OpenGL- Over" ? nullptr : library->assetWithName(last))
        << "the item carries the asset of the last scan";
    controller->prepareToBeDeleted();
}

// ---- the library file

std::string libraryPath(const std::string& name) {
    // Each name gets a folder of its own, so that a library file and the .corrupt file set aside
    // next to it stay apart from those of other cases. The library file itself is not made here.
    const std::string folder = paths::userFolder() + "/" + name;
    paths::ensureFolder(folder);
    return folder + "/SavedCompModes";
}

TEST(AssetMgrCompModesLibrary, ReadsLibraryFilesAnotherWriterMade) {
    for (const char* fixture : {"SavedCompModes.plist", "SavedCompModes.bplist"}) {
        SCOPED_TRACE(fixture);
        const std::string path = libraryPath(fixture);
        // Works on a copy, since loading may write the library file, and overwrites what an
        // earlier run left. Both fixtures must meet the same expectations.
        fs::copy_file(std::string(JEXO_ASSETS_FIXTURE_DIR) + "/" + fixture, path, fs::copy_options::overwrite_existing);
        Ref<AssetMgrCompModes> library = AssetMgrCompModes::initWithLibraryPath(path);
        library->loadAssets();

        // The stored record and the scanned mode come together in one asset: the record supplies
        // the disabled state and the description.
        Ref<AssetRefCompMode> multiply = library->assetWithName("Multiply.fs");
        ASSERT_TRUE(multiply);
        EXPECT_FALSE(multiply->enabled());
        EXPECT_EQ(multiply->fxDescription(), "dark");

        Ref<AssetRefCompMode> renamed = library->assetWithName("Old Addition");
        ASSERT_TRUE(renamed) << "found by its filter name";
        EXPECT_EQ(renamed->type(), AssetRefCompMode::kCoreImageType);
        EXPECT_EQ(renamed->resourceName(), "CIAdditionCompositing");
        EXPECT_EQ(renamed->assetSnapDict()["inputAmount"].toDouble(), 0.5);
        // The scan knows this filter by the display name Addition. Matching by filter name joins
        // it to the stored record, whose name wins, so no second asset called Addition appears.
        EXPECT_FALSE(library->assetWithName("Addition"));

        Ref<AssetRefCompMode> gone = library->assetWithName("Gone.qtz");
        ASSERT_TRUE(gone);
        EXPECT_TRUE(gone->missing());
        EXPECT_FALSE(gone->deletable()) << "the record's flag";
        EXPECT_FALSE(gone->resourceName());

        Ref<AssetRefCompMode> copy = library->assetWithName("Over.fs copy");
        ASSERT_TRUE(copy) << "a stored copy stays a copy";
        EXPECT_TRUE(copy->deletable());
        EXPECT_EQ(copy->resourceName(), "Over.fs");
        EXPECT_TRUE(library->assetWithName("Over.fs")) << "and leaves its original alone";
        EXPECT_NE(copy->uniqueID(), library->assetWithName("Over.fs")->uniqueID());
        EXPECT_FALSE(library->assetWithName("No Type"));

        const std::string menu = layout(library->createMenuRepForAssets());
        // Gone.qtz is missing, so its category is empty, yet the favourite still lists it.
        // Favourites likewise keep the disabled Multiply.fs.
        EXPECT_NE(menu.find("Quartz Composer[]"), std::string::npos) << menu;
        EXPECT_NE(menu.find("--- Live[Old Addition,Gone.qtz,Multiply.fs]"), std::string::npos) << menu;
        EXPECT_EQ(menu.find("Empty["), std::string::npos) << menu;
        // The commas on both sides aim at the GLSL category, where the name would stand between
        // others. In the favourite it comes last and is followed by a bracket, so that entry does
        // not match.
        EXPECT_EQ(menu.find(",Multiply.fs,"), std::string::npos) << "disabled: out of its category";
    }
}

TEST(AssetMgrCompModesLibrary, SettingsAndFavoritesSurviveARescanAndARestart) {
    const std::string path = libraryPath("restart");
    {
        // The block ends this library before the second one reads the same path, as a restart
        // would.
        Ref<AssetMgrCompModes> library = AssetMgrCompModes::initWithLibraryPath(path);
        library->loadAssets();
        library->assetWithName("Screen.fs")->setEnabled(false);
        Ref<AssetMgrCompModes::Favorite> favorite = AssetMgrCompModes::Favorite::make();
        favorite->setName("Mine");
        favorite->lockAddObject(library->assetWithName("Screen.fs"));
        library->favorites()->lockAddObject(favorite);
        // No saveLib is called in this test: the disabled mode and the favourite must survive this
        // rescan and reach the file without it.
        library->fileChanged(paths::userFolder());
        assettest::settle(library);
        ASSERT_EQ(library->favorites()->lockCount(), 1);
        // The favourite is looked up again because the rescan may have replaced it; the old
        // reference proves nothing about the new list.
        Ref<AssetMgrCompModes::Favorite> again = library->favoriteNamed("Mine");
        ASSERT_TRUE(again);
        ASSERT_EQ(again->lockCount(), 1) << "the same names, each once";
        // The same object, not just the same name. A favourite holding an asset from before the
        // rescan would show settings that the listed mode no longer has.
        EXPECT_EQ(again->lockFirstObject(), library->assetWithName("Screen.fs")) << "a member of the new list";
    }
    Ref<AssetMgrCompModes> restarted = AssetMgrCompModes::initWithLibraryPath(path);
    restarted->loadAssets();
    EXPECT_FALSE(restarted->assetWithName("Screen.fs")->enabled());
    EXPECT_TRUE(restarted->assetWithName("Over.fs")->enabled());
    ASSERT_TRUE(restarted->favoriteNamed("Mine"));
    EXPECT_EQ(restarted->favoriteNamed("Mine")->lockCount(), 1);
}

TEST(AssetMgrCompModesLibrary, ACorruptLibraryIsSetAsideAndTheModesKeepTheirDefaults) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The third case is a well-formed property list whose root is not a dictionary, so parsing
    // alone does not reject it. The last is the 8-byte header and 3 more bytes, 11 in all.
    const Case cases[] = {
        {"garbage", "\x01\x02not a property list at all"},
        {"truncated XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>rawAssets</key><array>"},
        {"an array at the root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"a truncated binary list", std::string("bplist00\xd1\x01\x02", 11)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = libraryPath(std::string("corrupt ") + test.name);
        writeFile(path, test.bytes);
        Ref<AssetMgrCompModes> library = AssetMgrCompModes::initWithLibraryPath(path);
        library->loadAssets();
        // Loading moves the file away and writes no new one in its place, so the path is free. The
        // bytes set aside must equal the original exactly, which is why they are read in binary
        // mode.
        EXPECT_FALSE(fs::exists(path));
        ASSERT_TRUE(fs::exists(path + ".corrupt")) << "kept aside, not overwritten";
        std::ifstream in(path + ".corrupt", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), test.bytes);
        ASSERT_TRUE(library->assetWithName("Multiply.fs"));
        EXPECT_TRUE(library->assetWithName("Multiply.fs")->enabled());
        EXPECT_EQ(library->favorites()->lockCount(), 0);
    }
}
}  // namespace

TEST(AssetMgrCompModesWindow, CategoryRowsSortByTypeAndACopyKeepsItsType) {
    Ref<AssetMgrCompModes> library = AssetMgrCompModes::initWithLibraryPath("/nonexistent/SavedCompModes");
    // Added out of order on purpose: the rows below must come out sorted by type number and then
    // by name, so the type 1 filter comes first although its name starts with z.
    for (const auto& asset : {mode(11, "b glsl"), mode(1, "z filter"), mode(11, "a glsl", false), mode(2, "scene")})
        library->rawAssets()->lockAddObject(asset);
    library->createNewFavorite();
    // Rows 0 to 4 are fixed, 5 is the divider and 6 the favourite: 5 + 1 + 1 = 7. The divider and
    // the favourite row exist here because a favourite was just made.
    ASSERT_EQ(library->numberOfCategoryRows(), 7) << "five fixed rows, a divider, one favourite";
    EXPECT_TRUE(library->isDividerRow(5));
    EXPECT_TRUE(library->isFavoriteRow(6));
    EXPECT_EQ(library->categoryRowTitle(6), "Favorite 1");
    // Reads the rows of whichever category is selected when it is called, so select first and then
    // call.
    auto rows = [&] {
        std::vector<std::string> out;
        for (long r = 0; r < library->numberOfAssetRows(); ++r) out.push_back(library->assetRowAt(r)->name);
        return out;
    };
    // Row 0 lists everything and rows 1 to 3 one type each, disabled modes included. Row 4 leaves
    // out the disabled "a glsl".
    struct Case {
        int row;
        std::vector<std::string> names;
    } cases[] = {
        {0, {"z filter", "scene", "a glsl", "b glsl"}}, {1, {"z filter"}}, {2, {"scene"}}, {3, {"a glsl", "b glsl"}},
        {4, {"z filter", "scene", "b glsl"}},
    };
    for (const Case& c : cases) {
        library->selectCategoryRow(c.row);
        EXPECT_EQ(rows(), c.names) << c.row;
    }
    library->selectCategoryRow(5);
    EXPECT_EQ(library->selectedCategoryRow(), 4) << "the divider is not selectable";

    library->selectCategoryRow(3);
    // The indexes given to perform are rows of the selected category. In row 3's list index 1 is
    // "b glsl", and its copy sorts right after it.
    library->perform(AssetTypePanel::Action::Duplicate, {1});
    EXPECT_EQ(rows(), (std::vector<std::string>{"a glsl", "b glsl", "b glsl.copy"}));
    ASSERT_TRUE(library->assetWithType(11, "b glsl.copy"));
    EXPECT_TRUE(library->assetWithType(11, "b glsl.copy")->deletable());
    EXPECT_FALSE(library->offers(AssetTypePanel::Action::NewChain));
    // Row 0 is "a glsl", which is not deletable, so three rows stay. Row 2 is the copy made above,
    // which is deletable, and removing it brings back the first two.
    library->perform(AssetTypePanel::Action::Delete, {0});
    EXPECT_EQ(rows().size(), 3u) << "a scanned mode is not deletable";
    library->perform(AssetTypePanel::Action::Delete, {2});
    EXPECT_EQ(rows(), (std::vector<std::string>{"a glsl", "b glsl"}));
}

// An inspector's Save As: each copy gets a name of its own, joins its source's favourites in
// type-then-name order, is selected when listed, and keeps its own stored values through a
// restart.
TEST(AssetMgrCompModesWindow, SavedCopiesHaveNamesOfTheirOwnAndKeepTheirValuesAcrossARestart) {
    const std::string path = libraryPath("copies");
    {
        Ref<AssetMgrCompModes> library = AssetMgrCompModes::initWithLibraryPath(path);
        library->loadAssets();
        Ref<AssetRefCompMode> source = library->assetWithType(AssetRefCompMode::kCoreImageType, "Addition");
        ASSERT_TRUE(source);
        source->setAssetSnapDict(Value::dictionary({{"v", 1}}));
        Ref<AssetMgrCompModes::Favorite> favorite = library->createNewFavorite();
        // Screen.fs goes in before Addition, so the sorted member list checked further down cannot
        // be just the order of adding.
        favorite->lockAddObject(library->assetWithName("Screen.fs"));
        favorite->lockAddObject(source);
        // The copies can be selected only in a category that lists them; an image-filter copy
        // appears in this one.
        library->selectCategoryRow(1);  // "All CI modes"
        ListChanges changes;

        Ref<AssetRefCompMode> first = library->addCopyOf(source);
        ASSERT_TRUE(first);
        EXPECT_EQ(changes.count, 1);
        EXPECT_EQ(first->name(), "Addition.copy");
        EXPECT_EQ(first->type(), AssetRefCompMode::kCoreImageType);
        EXPECT_EQ(first->resourceName(), source->resourceName());
        EXPECT_EQ(first->assetSnapDict()["v"].toInt(), 1);
        EXPECT_TRUE(first->deletable());
        EXPECT_FALSE(first->missing());
        EXPECT_NE(first->uniqueID(), source->uniqueID());
        EXPECT_EQ(library->filteredAssets()->lockObjectAtIndex(library->selectedAssetRow()), first);
        // Changes the first copy before the second is made. The second must still get 1 from the
        // source, which shows that the copies share no values with each other.
        first->setAssetSnapDict(Value::dictionary({{"v", 2}}));
        Ref<AssetRefCompMode> second = library->addCopyOf(source);
        ASSERT_TRUE(second);
        // "Addition.copy" is taken by the first copy, so the next one gets a number after it.
        EXPECT_EQ(second->name(), "Addition.copy 2");
        EXPECT_EQ(second->assetSnapDict()["v"].toInt(), 1);
        std::vector<std::string> members;
        favorite->lockForEach([&](const Ref<AssetRefCompMode>& a) { members.push_back(a->name().value_or("")); });
        EXPECT_EQ(members, (std::vector<std::string>{"Addition", "Addition.copy", "Addition.copy 2", "Screen.fs"}));
        // The first copy's value was changed after it was made, so the library is saved explicitly
        // before the restart reads it.
        library->saveLib();
    }
    Ref<AssetMgrCompModes> restarted = AssetMgrCompModes::initWithLibraryPath(path);
    restarted->loadAssets();
    // All three records name the same filter, so the filter name cannot tell them apart on
    // loading. A record matched to the wrong asset would swap the 2 with a 1.
    const std::pair<const char*, int> expected[] = {{"Addition", 1}, {"Addition.copy", 2}, {"Addition.copy 2", 1}};
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        Ref<AssetRefCompMode> asset = restarted->assetWithType(AssetRefCompMode::kCoreImageType, name);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->assetSnapDict()["v"].toInt(), value);
        EXPECT_EQ(asset->resourceName(), "CIAdditionCompositing");
        EXPECT_FALSE(asset->missing());
    }
    ASSERT_TRUE(restarted->favoriteNamed("Favorite 1"));
    // Screen.fs, Addition and the two copies: the copies' membership is stored as well.
    EXPECT_EQ(restarted->favoriteNamed("Favorite 1")->lockCount(), 4);
}
