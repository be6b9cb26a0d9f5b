// Output-layout CSV: the reader on files a spreadsheet program's CSV writer made (quoted
// fields with commas, newlines and quotes inside, CRLF, a byte order mark), the placement of
// windows on their displays, export then import, and bad input that must give one error and
// leave the layout as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/outputs/csv/CSVParser.h"
#include "app/outputs/csv/OutputLayoutCSV.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/SavePanel.h"

namespace {

// Side by side, so x on display 1 is offset by 1920: 10 there is 1930 in global coordinates.
// Frames count y from the bottom.
const std::vector<gfx::Rect> kTwoScreens{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};

std::string tempPath(const std::string& name) { return paths::temporaryFolder() + "/" + name; }

// Binary mode keeps the bytes as given; text mode turns a line feed into CR LF on some platforms,
// which would change the line ends under test. The stream closes on return, so the file is
// complete when a reader opens it.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Rows written by Python's csv module in its spreadsheet dialect (QUOTE_MINIMAL, CRLF), in
// UTF-8 with a byte order mark, as spreadsheet programs save "CSV UTF-8".
std::string spreadsheetFile(const std::string& rowsPython) {
    const std::string path = tempPath("spreadsheet.csv");
    // rowsPython is pasted in as Python source, so a newline escape that the C++ literal keeps as
    // two characters becomes a real newline only in Python. The empty newline argument leaves the
    // line ends to the csv module, and utf-8-sig writes the byte order mark.
    const std::string script =
        "import csv,sys\n"
        "rows=" +
        rowsPython +
        "\n"
        "with open(sys.argv[1],'w',newline='',encoding='utf-8-sig') as f:\n"
        "    csv.writer(f,dialect='excel').writerows(rows)\n";
    writeText(tempPath("write_csv.py"), script);
    const std::string command = "python3 " + tempPath("write_csv.py") + " " + path;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns a string.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// Collects the parser's callbacks as rows of fields. It relies on their order: a line must begin
// before its first field arrives, since back() on an empty list is undefined.
class Recorder : public CSVParserDelegate {
public:
    void parserDidBeginLine(size_t) override { lines.emplace_back(); }
    void parserDidReadField(const std::string& field, size_t index) override {
        // The index starts at 0 on each line and must equal the number of fields already stored,
        // so a skipped or repeated field shows up here.
        EXPECT_EQ(index, lines.back().size());
        lines.back().push_back(field);
    }
    void parserDidReadComment(const std::string& c) override { comments.push_back(c); }
    void parserDidFailWithError(const std::string& e) override { error = e; }
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> comments;
    std::string error;
};

TEST(LayoutCSVTest, ReadsWhatASpreadsheetWrote) {
    const std::string path = spreadsheetFile(
        "[['Layer, \"1\"\\nsecond line','0','0','1920','1080','1','tl','0','0','1920','1080','Fill','crop'],"
        "['Main Output','0','0','640','480','','','100','50','640','480','','']]");
    Recorder rec;
    auto parser = CSVParser::initWithContentsOfCSVFile(path, ',');
    ASSERT_TRUE(parser);
    // Passed as a plain pointer. rec is declared before the parser, so it is destroyed after it.
    parser->setDelegate(&rec);
    parser->setRecognizesComments(true);
    // On disk the first field stands in quotes and its inner quotes are doubled; the text expected
    // below is the field as it was before the writer quoted it.
    parser->setSanitizesFields(true);
    ASSERT_TRUE(parser->parse()) << rec.error;
    ASSERT_EQ(rec.lines.size(), 2u);
    EXPECT_EQ(rec.lines[0][0], "Layer, \"1\"\nsecond line") << "the BOM is skipped, quotes and newlines kept";
    // One name, four numbers for the source, display, origin, four numbers for the frame, mode and
    // crop: 1 + 4 + 1 + 1 + 4 + 1 + 1 = 13.
    EXPECT_EQ(rec.lines[0].size(), 13u);
    EXPECT_EQ(rec.lines[1][12], "") << "CR LF ends the line, not the field";

    const auto result = OutputLayoutCSV::readFile(path, kTwoScreens);
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.windows.size(), 2u);
    const auto& w = result.windows[0];
    EXPECT_EQ(w->source(), "Layer, \"1\"\nsecond line");
    // With a top-left origin y becomes 1080 - 0 - 1080 = 0, and x is 1920 + 0.
    EXPECT_EQ(w->displayFrame(), gfx::Rect(1920, 0, 1920, 1080)) << "over the whole of screen 1";
    EXPECT_EQ(w->canvasSizingMode(), 1);
    // The empty display and origin fields count as display 0 and bottom-left: y stays 50, where a
    // top-left origin would give 1080 - 50 - 480 = 550.
    EXPECT_EQ(result.windows[1]->displayFrame(), gfx::Rect(100, 50, 640, 480));
    EXPECT_EQ(result.windows[1]->canvasSizingMode(), 2) << "an empty mode is stretch";
}

TEST(LayoutCSVTest, LinesArePlacedOnTheirDisplays) {
    // Some rows with their numbers. Top-left with y 0 and height 100 lands at 1080 - 0 - 100 =
    // 980. Display 1 with x 10 lands at 1920 + 10 = 1930. With a single screen, display 1 falls
    // back to screen 0, so x stays 0. A cropped window at x 5000 has nothing left on a display
    // 1920 wide, so it is dropped without an error.
    struct Case {
        const char* name;
        const char* line;
        std::vector<gfx::Rect> screens;
        std::optional<gfx::Rect> frame;  // nullopt: the line adds no window
        // Stretch, which is what a row expects when its line leaves the mode out.
        int64_t mode = 2;
    } cases[] = {
        {"display 1, top-left, cropped", "Main Output,0,0,1920,1080,1,TL,0,0,1920,1080,FILL,CROP", kTwoScreens,
         gfx::Rect(1920, 0, 1920, 1080), 1},
        {"one screen puts display 1 on 0",
         "Main Output,0,0,1920,1080,1,TL,0,0,1920,1080,FILL,CROP",
         {{0, 0, 1920, 1080}},
         gfx::Rect(0, 0, 1920, 1080),
         1},
        {"top-left y 0 height 100", "A,0,0,64,48,0,tl,0,0,200,100", kTwoScreens, gfx::Rect(0, 980, 200, 100)},
        {"cropped completely off its display", "A,0,0,64,48,0,BL,5000,0,100,100,fit,crop", kTwoScreens, std::nullopt},
        {"mode words in any case", "A,0,0,64,48,0,BL,0,0,100,100,fIt", kTwoScreens, gfx::Rect(0, 0, 100, 100), 0},
        {"an unknown word leaves stretch", "A,0,0,64,48,0,BL,0,0,100,100,zoom", kTwoScreens, gfx::Rect(0, 0, 100, 100),
         2},
        {"a header line adds nothing", "Source,X,Y,Width,Height,Display,Origin,X,Y,W,H,Mode,Crop", kTwoScreens,
         std::nullopt},
        {"no name adds nothing", ",0,0,64,48,0,BL,0,0,100,100", kTwoScreens, std::nullopt},
        {"numbers with leading blanks", "A,  0, 0,64,48,  1,BL, 10,20,  100,100", kTwoScreens,
         gfx::Rect(1930, 20, 100, 100)},
        {"negative display counts as 0", "A,0,0,64,48,-3,BL,10,20,100,100", kTwoScreens, gfx::Rect(10, 20, 100, 100)},
    };
    for (const auto& c : cases) {
        const auto result = OutputLayoutCSV::readString(c.line, c.screens);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error;
        // A line that adds no window is still a success, in contrast to the bad numbers of the
        // next test, which fail the whole file.
        if (!c.frame) {
            EXPECT_TRUE(result.windows.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(result.windows.size(), 1u) << c.name;
        EXPECT_EQ(result.windows[0]->displayFrame(), *c.frame) << c.name;
        EXPECT_EQ(result.windows[0]->canvasSizingMode(), c.mode) << c.name;
        EXPECT_FALSE(result.windows[0]->userResizable()) << c.name;
    }
}

TEST(LayoutCSVTest, BadInputGivesOneErrorAndNoWindows) {
    std::string tenThousand;
    // x stays between 0 and 999, so each window lies wholly on the first screen and each line is
    // valid by itself. Only the number of lines can cause the error.
    for (int i = 0; i < 10000; ++i) tenThousand += "A,0,0,64,48,0,BL," + std::to_string(i % 1000) + ",0,100,100\n";
    struct Case {
        const char* name;
        std::string text;
        // A row that names no screens gets two. The empty braces of the "no screens" row give an
        // empty list, not this default.
        std::vector<gfx::Rect> screens = kTwoScreens;
    } cases[] = {
        {"NaN", "A,0,0,64,48,0,BL,nan,0,100,100\n"},
        {"inf", "A,0,0,inf,48,0,BL,0,0,100,100\n"},
        {"1e308", "A,0,0,64,48,0,BL,0,0,1e308,100\n"},
        {"1e400 out of range", "A,0,0,64,48,0,BL,0,0,1e400,100\n"},
        {"zero width", "A,0,0,64,48,0,BL,10,10,0,100\n"},
        {"negative height", "A,0,0,64,-48,0,BL,10,10,100,100\n"},
        {"10 000 lines", tenThousand},
        {"unterminated quote", "\"A,0,0,64,48,0,BL,0,0,100,100\nB,0,0,64,48,0,BL,0,0,100,100\n"},
        {"no screens", "A,0,0,64,48,0,BL,0,0,100,100\n", {}},
        {"not UTF-8", "A\xff,0,0,64,48,0,BL,0,0,100,100\n"},
        {"a good line before a bad one", "A,0,0,64,48,0,BL,0,0,100,100\nB,0,0,64,48,0,BL,0,0,-1,100\n"},
    };
    for (const auto& c : cases) {
        const auto result = OutputLayoutCSV::readString(c.text, c.screens);
        EXPECT_FALSE(result.ok()) << c.name;
        // Reading is all or nothing: in the last row line A is valid, yet it must not come through
        // once line B fails on its width of -1.
        EXPECT_TRUE(result.windows.empty()) << c.name;
    }
}

// Runs the advanced tab on two invented screens and records alerts instead of showing them. The
// screen source and the presenter go in before ProjCanvas::make(), so construction already sees
// them.
class AdvancedCSVTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tab starts from the windows stored last; a case starts from none and leaves none.
        UserDefaults::standard().removeObjectForKey(ProjCanvasAdvancedController::kWindowsKey);
        ProjCanvas::setScreenSource([] {
            return std::vector<gl::ScreenInfo>{{11, 0, 0, 1920, 1080, 60, "A", true},
                                               {12, 1920, 0, 1920, 1080, 60, "B", false}};
        });
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            alerts.push_back(r.title + ": " + r.message);
            return KXAlertAnswer{};
        });
        setup = ProjCanvas::make();
        tab = setup->advancedController();
    }
    void TearDown() override {
        // The presenter's function captures this, so it has to be removed before the fixture is
        // destroyed.
        alertpanel::presenter.reset();
        ProjCanvas::setScreenSource({});
        setup->prepareToBeDeleted();
        // Removed last, so that anything stored while the setup was still alive goes as well.
        UserDefaults::standard().removeObjectForKey(ProjCanvasAdvancedController::kWindowsKey);
    }
    Ref<ProjCanvas> setup;
    Ref<ProjCanvasAdvancedController> tab;
    std::vector<std::string> alerts;
};

TEST_F(AdvancedCSVTest, ExportThenImportGivesTheSameWindows) {
    tab->plusSpriteAction(1);
    tab->plusSpriteAction(1);
    // A reference to the stored window itself: the setters below change what the export will
    // write.
    auto first = tab->windArray()->lockObjectAtIndex(0);
    first->setSource("Name with \"quotes\", commas\nand a newline");
    // 10.7 here and 1930.9 below would become 11 and 1931 if rounded, so the expected 10 and 1930
    // prove truncation.
    first->setSourceRect({10.7, 20, 640, 360});
    // On the second screen, so the round trip also covers a display other than 0.
    first->setDisplayFrame({1930.9, 5, 800, 450});
    first->setCanvasSizingMode(1);
    const std::string path = tempPath("layout.csv");
    ASSERT_TRUE(tab->exportCSVToFile(path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string last = "\"Main Output\",0,0,640,480,0,BL,0,0,640,480,STRETCH,NOCROP\n";
    // Without this check a shorter text would make the subtraction wrap around and substr throw.
    ASSERT_GE(text.str().size(), last.size());
    EXPECT_EQ(text.str().substr(text.str().size() - last.size()), last)
        << "Main Output for a window without a source; every line ends with a line feed";

    // Emptied first, so the two windows counted below can only come from the file.
    tab->windArray()->lockRemoveAllObjects();
    ASSERT_TRUE(tab->parseCSVFile(path));
    ASSERT_EQ(tab->windArray()->lockCount(), 2u);
    auto back = tab->windArray()->lockObjectAtIndex(0);
    EXPECT_EQ(back->source(), "Name with \"quotes\", commas\nand a newline");
    EXPECT_EQ(back->sourceRect(), gfx::Rect(10, 20, 640, 360)) << "truncated to whole numbers";
    EXPECT_EQ(back->displayFrame(), gfx::Rect(1930, 5, 800, 450));
    EXPECT_EQ(back->canvasSizingMode(), 1);
    // An empty source does not survive the round trip as empty: it is exported as this name and
    // read back as the window's source.
    EXPECT_EQ(tab->windArray()->lockObjectAtIndex(1)->source(), "Main Output");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(AdvancedCSVTest, AFailedImportAlertsAndKeepsTheLayout) {
    tab->plusSpriteAction(1);
    // The whole snapshot is compared, so a failed import may not alter even one stored setting of
    // the window.
    const Value before = tab->windArray()->lockObjectAtIndex(0)->createSnapshot();
    // The first text fails only on its second line, after a valid window has been read; the second
    // text never closes its quote.
    for (const char* text : {"A,0,0,64,48,0,BL,0,0,100,100\nB,0,0,64,48,0,BL,0,0,nan,100\n", "\"open"}) {
        const std::string path = tempPath("bad.csv");
        writeText(path, text);
        alerts.clear();
        EXPECT_FALSE(tab->parseCSVFile(path)) << text;
        // One failure gives one alert, however many lines came before it.
        ASSERT_EQ(alerts.size(), 1u) << text;
        ASSERT_EQ(tab->windArray()->lockCount(), 1u) << text;
        EXPECT_EQ(tab->windArray()->lockObjectAtIndex(0)->createSnapshot(), before);
    }
    alerts.clear();
    EXPECT_FALSE(tab->parseCSVFile(tempPath("missing.csv")));
    // The recorder joins title and message with a colon, so the title is the part before it.
    EXPECT_EQ(alerts, std::vector<std::string>{"Problem loading CSV file: The CSV file you selected could not be "
                                               "loaded, sorry!"});
}

// A frame typed into the table: the first four runs of digits, points and minus signs, of
// which the middle two hold at most nine characters (of a longer first its last nine count, of
// a longer fourth its first nine); text without four such runs changes nothing.
TEST_F(AdvancedCSVTest, ATypedFrameTakesTheFirstFourNumberRuns) {
    tab->plusSpriteAction(1);
    const gfx::Rect start(0, 0, 640, 480);
    // 100,000 characters of which only the first four runs count, so the search has to cope with
    // very long text.
    std::string long_;
    for (int i = 0; i < 50000; ++i) long_ += "1,";
    // Two rows traced: 0000000000012 has thirteen digits, its last nine are 000000012, so x is 12.
    // 000000480123 stands fourth, its first nine digits are 000000480, so the height is 480.
    const std::pair<std::string, gfx::Rect> cases[] = {
        {"(100, 50) : 800 x 600", {100, 50, 800, 600}},
        {"x 1 y 2 w 300 h 200 and 9", {1, 2, 300, 200}},
        {"5,6,7,8,9", {5, 6, 7, 8}},
        {"1 2 3", start},
        {"7, 1234567890, 2, 3, 4 and 5", start},  // a middle run of ten: the next four runs do not fit either
        {"a0000000000012 b 5 c 64 d 48", {12, 5, 64, 48}},
        {"1 2 30 000000480123", {1, 2, 30, 480}},
        {long_, {1, 1, 1, 1}},
    };
    for (const auto& [text, expected] : cases) {
        Ref<CanvasWindowPtr> w = tab->windArray()->lockObjectAtIndex(0);
        // The rows share one window. Without the reset, a row that expects no change would be
        // compared with the frame left by the row before.
        w->setDisplayFrame(start);
        tab->tableViewSetObjectValue(Value(text), ProjCanvasAdvancedController::Column::WindowFrame, 0);
        EXPECT_EQ(w->displayFrame(), expected) << text.substr(0, 40);
    }
}

TEST_F(AdvancedCSVTest, OnlyCommentsEmptyTheListAndAWriteFailureIsReported) {
    tab->plusSpriteAction(1);
    const std::string path = tempPath("comments.csv");
    writeText(path, "# a layout\r\n# nothing else\r\n");
    // A readable file without windows is a success and replaces the list with an empty one,
    // whereas a failed import keeps the list.
    ASSERT_TRUE(tab->parseCSVFile(path));
    EXPECT_EQ(tab->windArray()->lockCount(), 0u);
    // The export does not create folders, so a missing one makes the write fail.
    EXPECT_FALSE(tab->exportCSVToFile(tempPath("no/such/folder/layout.csv")));
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(AdvancedCSVTest, TheButtonsGoThroughFilePanelsThatStartWhereTheLastFileWas) {
    tab->plusSpriteAction(1);
    std::vector<std::string> titles, folders;
    const std::string path = tempPath("panel.csv");
    // Answers both panels with the same path. The handler is static and captures locals by
    // reference, so it is taken out again before they go out of scope.
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& panel) {
        titles.push_back(panel.title());
        folders.push_back(panel.directory());
        return std::vector<std::string>{path};
    });
    tab->exportCSVClicked();
    // Makes sure that the one window counted at the end was imported.
    tab->windArray()->lockRemoveAllObjects();
    tab->importCSVClicked();
    ui::SavePanel::setTestHandler({});
    EXPECT_EQ(titles, (std::vector<std::string>{"Export CSV to file:", "Import CSV Output Layout"}));
    // Only the import panel's folder is checked, since a file in that folder was chosen just
    // before it opened. Where the export panel starts depends on what was stored before the case.
    EXPECT_EQ(folders.back(), paths::temporaryFolder());
    EXPECT_EQ(tab->windArray()->lockCount(), 1u);
    EXPECT_EQ(UserDefaults::standard().stringForKey("lastCSVImportFile"), path);
}

}  // namespace
