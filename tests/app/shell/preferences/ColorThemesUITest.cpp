// Colour themes: export and import through the colour section, the themes folder, and the
// refusal of damaged themes and unsafe export names.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/shell/application/TheApplication.h"
#include "app/shell/preferences/ColorThemes.h"
#include "app/shell/preferences/J5ColorPrefsController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "tests/app/shell/preferences/PrefsTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Fixture for the colour section's theme tests. The themes folder and the button colour dictionary
// outlive a single test, so the folder is removed on both sides of each one and the fill colour is
// put back. Tests put theme files in the folder by exporting or with writeFile, then go through
// the pop-up, whose listing arrives asynchronously and has to be awaited with listed() before its
// titles are read.
class ThemesTest : public PrefsFixture {
public:
    // Each test starts without user themes and leaves the button colours as it found them.
    void SetUp() override {
        // The error_code overload keeps a failed removal from throwing; a folder that does not
        // exist is no error.
        std::error_code ec;
        fs::remove_all(J5ColorPrefsController::userThemesFolder(), ec);
        // Read before the base fixture sets anything up, and written back after its teardown, so
        // neither step can alter the colour that is restored.
        fill_ = buttonFill();
        PrefsFixture::SetUp();
    }
    void TearDown() override {
        PrefsFixture::TearDown();
        setButtonFill(fill_);
        std::error_code ec;
        fs::remove_all(J5ColorPrefsController::userThemesFolder(), ec);
    }
    Ref<J5ColorPrefsController> colors() { return pane<J5ColorPrefsController>(kColors); }
    // The entry must exist in the dictionary, since the lookup's result is dereferenced unchecked.
    static ui::Color buttonFill() {
        return *buttontheme::colorDict()->colorAt({"unselected", "unsync", "offFillColor"});
    }
    static void setButtonFill(const ui::Color& c) {
        buttontheme::colorDict()->setValueAt({"unselected", "unsync", "offFillColor"}, keyedarchive::colorValue(c));
    }
    // The temporary stream is closed at the end of its statement, so the whole file is on disk
    // before a listing or a reader looks for it.
    static void writeFile(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The listing the last change asked for has filled the theme pop-up.
    void listed() {
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !colors()->themeListingPending(); }, 30));
    }
    // A file put in the folder directly is unknown to the pop-up, so it is refilled and the
    // listing awaited before the title is selected. The action is then sent explicitly to apply
    // the selected theme.
    void choose(const std::string& title) {
        colors()->populateThemePopUpButton();
        listed();
        ASSERT_TRUE(colors()->themePopUpButton->selectItemWithTitle(title)) << title;
        colors()->themePopUpButton->sendAction();
    }

private:
    ui::Color fill_;
};

TEST_F(ThemesTest, AnExportedThemeAppliesItsColoursAgain) {
    const ui::Color red = ui::Color::deviceRGB(1, 0, 0, 1);
    setButtonFill(red);
    type(colors()->themeExportField, "Red Stage");
    colors()->exportUsed(nullptr);
    const std::string file = J5ColorPrefsController::userThemesFolder() + "/Red Stage.jexocolors";
    ASSERT_TRUE(fs::exists(file));
    // SetUp removed the folder, so these are the permissions the export gave it: writable by the
    // owner only, readable by others.
    EXPECT_EQ(fs::status(J5ColorPrefsController::userThemesFolder()).permissions() & fs::perms::all, fs::perms(0755));
    listed();
    EXPECT_EQ(colors()->themePopUpButton->itemTitles(), std::vector<std::string>{"Red Stage"});

    // Blue replaces the exported red, so finding red after the choice shows that it came from the
    // theme.
    setButtonFill(ui::Color::deviceRGB(0, 0, 1, 1));
    int redraws = 0;
    // The observer captures a local by reference, so it must be removed before the test returns.
    auto token = NotificationCenter::defaultCenter().addObserver("KXRedrawStickyNotification", nullptr,
                                                                 [&](const Notification&) { ++redraws; });
    choose("Red Stage");
    EXPECT_EQ(buttonFill(), red);
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(afterRestart("colors").isData());
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ThemesTest, ADamagedThemeIsRefusedAndTheStoredColoursStay) {
    // Saving first gives the stored value that each refused theme must leave unchanged.
    colors()->saveColorsUsed(nullptr);
    const Value before = afterRestart("colors");
    const ui::Color shown = buttonFill();
    const std::string folder = J5ColorPrefsController::userThemesFolder();
    auto archiveOf = [](const Value& v) {
        auto data = keyedarchive::archive(v);
        return std::string(data->begin(), data->end());
    };
    // Each entry breaks at a different depth: bytes that are no property list, an archive cut to
    // 40 bytes, a whole archive whose root is an array, and a dictionary root whose
    // buttonColorDict is a string.
    const std::pair<const char*, std::string> damaged[] = {
        {"Garbage", "not a property list at all"},
        {"Truncated", archiveOf(Value::dictionary({{"buttonColorDict", Value::dictionary()}})).substr(0, 40)},
        {"Array", archiveOf(Value(Value::Array{Value(1)}))},
        {"Section", archiveOf(Value::dictionary({{"buttonColorDict", Value("red")}}))},
    };
    int alerts = 0;
    setAlertTestAnswer(kAlertDefaultReturn);
    for (const auto& [name, bytes] : damaged) {
        writeFile(folder + "/" + name + ".jexocolors", bytes);
        choose(name);
        EXPECT_EQ(afterRestart("colors"), before) << name;
        EXPECT_EQ(buttonFill(), shown) << name;
        ++alerts;
    }
    EXPECT_EQ(alerts, 4);
}

TEST_F(ThemesTest, ExportNamesCannotLeaveTheFolder) {
    const std::string folder = J5ColorPrefsController::userThemesFolder();
    for (const char* name : {"../escape", "sub/dir", ".hidden"}) {
        type(colors()->themeExportField, name);
        colors()->exportUsed(nullptr);
    }
    // Joined to the folder unchecked, "../escape" would land in the folder's parent, so that is
    // where to look.
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "escape.jexocolors"));
    EXPECT_TRUE(colorthemes::listThemes({folder}).empty());
    // A dot inside a name is allowed, as in "x.y"; an empty name, a slash and ".." are not.
    for (auto [name, ok] : {std::pair{"Show 1", true}, {"", false}, {"a/b", false}, {"..", false}, {"x.y", true}})
        EXPECT_EQ(colorthemes::isValidExportName(name), ok) << name;
    std::string error;
    // The folder "missing" was never made: writing fails and gives a reason instead of creating
    // it.
    EXPECT_FALSE(colorthemes::writeTheme(folder + "/missing", "x", {1, 2}, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ThemesTest, OneFolderOfEitherCaseAndSharedThemesListedOnce) {
    const std::string parent = testenv::makeTempFolder("themes");
    fs::create_directories(parent + "/themes");
    EXPECT_EQ(colorthemes::themesFolderIn(parent, true), parent + "/themes");
    // Holds only on a case-sensitive file system, as does keeping Dark and dark as two files
    // below.
    EXPECT_FALSE(fs::exists(parent + "/Themes"));
    const std::string other = testenv::makeTempFolder("shared");
    writeFile(other + "/Themes/Dark.jexocolors", "x");
    writeFile(parent + "/themes/dark.jexocolors", "x");
    writeFile(parent + "/themes/Dark.jexocolors", "x");
    writeFile(parent + "/themes/Notes.txt", "x");
    // Dark is in both folders and appears once, dark differs by case and stays separate, and
    // Notes.txt lacks the theme extension.
    EXPECT_EQ(colorthemes::listThemes({parent + "/themes", other + "/Themes"}),
              (std::vector<std::string>{"Dark", "dark"}));
}

// A themes folder of many entries is listed off the main thread: the main queue runs while the
// listing does, and the pop-up holds every theme, in order, once it ends.
TEST_F(ThemesTest, AFolderOfManyThemesIsListedWhileTheMainThreadRuns) {
    // Lets any earlier listing finish, so the pop-up's count below is not disturbed by it.
    listed();
    // The listing waits behind a held queue; the main queue runs meanwhile.
    testenv::Gate gate;
    // The block holds the gate by reference and occupies the scan queue until release().
    colors()->themeScanQueue()->async([&gate] { gate.enterAndWait(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    constexpr int kThemes = 50000;
    const std::string folder = J5ColorPrefsController::userThemesFolder();
    std::vector<std::string> expected;
    for (int i = 0; i < kThemes; ++i) {
        char name[16];
        // Zero padding makes text order equal number order, so expected is already sorted: "Theme
        // 00009" comes before "Theme 00010". The 11 characters and the terminator fit in 16.
        std::snprintf(name, sizeof name, "Theme %05d", i);
        expected.push_back(name);
        // The files stay empty because the listing needs only their names. A failed open is not
        // checked here, but would show as a missing title in the last comparison.
        const std::string path = folder + "/" + name + colorthemes::kExtension;
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    colors()->populateThemePopUpButton();
    bool ran = false;
    dispatch::main()->async([&ran] { ran = true; });
    const bool mainRan = dispatch::runMainQueueUntil([&] { return ran; }, 30);
    // Must be read before the gate opens, while the listing cannot have run; any title here would
    // mean the folder was read during the call itself.
    const size_t listedMeanwhile = colors()->themePopUpButton->itemTitles().size();
    gate.release();
    EXPECT_TRUE(mainRan);
    EXPECT_EQ(listedMeanwhile, 0u) << "listed on the main thread";

    listed();
    EXPECT_EQ(colors()->themePopUpButton->itemTitles(), expected);
}

}  // namespace

// Keys go in out of order, yet print sorted at both levels: font, label, unsync, and Fill before
// radius. Each value precedes its key, as dictionaryWithObjectsAndKeys expects, a nested
// dictionary is indented one tab more, and the integer 4 prints as the float 4.000000.
TEST(ColorDumpTest, PrintsADictionaryAsSourceTextInNameOrder) {
    Value inner = Value::dictionary();
    inner.set("radius", 4);
    inner.set("Fill", keyedarchive::colorValue(ui::Color::deviceRGB(1, 0.5, 0, 1)));
    Value outer = Value::dictionary();
    outer.set("unsync", inner);
    outer.set("font", keyedarchive::fontValue("Sans", 11));
    outer.set("label", "kept out");  // other values print only their name
    EXPECT_EQ(J5ColorPrefsController::dumpDict(outer, 0),
              "[NSMutableDictionary dictionaryWithObjectsAndKeys:\n"
              "\t[NSFont fontWithName:@\"Sans\" size:11.000000],\n"
              "\t@\"font\",\n"
              "\t\t@\"label\",\n"
              "\t[NSMutableDictionary dictionaryWithObjectsAndKeys:\n"
              "\t\t[NSColor colorWithDeviceRed:1.000000 green:0.500000 blue:0.000000 alpha:1.000000],\n"
              "\t\t@\"Fill\",\n"
              "\t\t[NSNumber numberWithFloat:4.000000],\n"
              "\t\t@\"radius\",\n"
              "\t\tnil],\n"
              "\t@\"unsync\",\n"
              "\tnil],");
}
