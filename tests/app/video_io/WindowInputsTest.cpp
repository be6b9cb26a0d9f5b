// Window inputs followed from a window list as the window-system rescan gives it: names, renames,
// closes, crops and size limits, and the render thread's grab queue.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/foundation/additions/StringAdditions.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/WindowInput.h"
#include "app/video_io/WindowInputController.h"
#include "app/video_io/WindowVidInputsCtrlr.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/video_io/VideoIOTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
using videoiotest::waitUntil;

class WindowInputsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override { list = ProjVideoInputs::make(); }
    void TearDown() override {
        ProjVideoInputs::windowGrabPass.reset();
        ProjVideoInputs::tearDown();
    }
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& i : ProjVideoInputs::inputsOfKind(LiveInputKind::Window)) out.push_back(i->JEXOName());
        return out;
    }
    Ref<ProjVideoInputs> list;
};
}  // namespace

TEST_F(WindowInputsTest, WindowsAreNamedAgainstTheTableAndTheirBatchRenamedAndDroppedWhenClosed) {
    list->rescanWindows({{11, "Untitled", "Editor"}, {12, "Untitled", "Editor"}, {13, "a/b", "My/App"}});
    EXPECT_EQ(names(), (std::vector<std::string>{"Editor-Untitled", "Editor-Untitled 2", "My-App-a-b"}));
    Ref<LiveInput> second = list->inputWithUniqueID(LiveInputKind::Window, "12");
    // Listed stopped (nothing is grabbed until a layer or the user wants it).
    ASSERT_TRUE(second && !second->isRunning());
    EXPECT_EQ(KXTapSend::findTapNamed("Editor-Untitled 2"), nullptr);
    std::dynamic_pointer_cast<WindowInput>(second)->setForceEnabled(true);
    ASSERT_TRUE(second->isRunning());
    ASSERT_TRUE(KXTapSend::findTapNamed("Editor-Untitled 2"));

    // A new title renames (and moves the tap); a closed window's input goes.
    int renamed = 0;
    NotificationToken t = NotificationCenter::defaultCenter().addObserver(kWinVidInputNameChangedNotification, nullptr,
                                                                          [&](const Notification&) { ++renamed; });
    list->rescanWindows({{12, "Notes", "Editor"}, {13, "a/b", "My/App"}});
    NotificationCenter::defaultCenter().removeObserver(t);
    EXPECT_EQ(renamed, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Editor-Notes", "My-App-a-b"}));
    EXPECT_EQ(second->JEXOName(), "Editor-Notes");
    EXPECT_TRUE(KXTapSend::findTapNamed("Editor-Notes"));
    EXPECT_EQ(KXTapSend::findTapNamed("Editor-Untitled"), nullptr);
    list->rescanWindows({});
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(second->isRunning());
    EXPECT_EQ(KXTapSend::findTapNamed("Editor-Notes"), nullptr);
}

// A known window whose bounds or title change is reported once per scan that saw the change, in
// the order list, properties, names; a scan that saw nothing new reports nothing.
TEST_F(WindowInputsTest, MovedResizedAndRetitledWindowsAreReportedAsPropertyChanges) {
    std::vector<std::string> posted;
    std::vector<NotificationToken> tokens;
    for (const char* name : {kWinVidInputListChangedNotification, kWinVidInputPropertyChangedNotification,
                             kWinVidInputNameChangedNotification})
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&posted, name](const Notification&) { posted.push_back(name); }));
    using W = x11windows::TopWindow;
    struct Step {
        std::vector<W> scan;
        std::vector<std::string> posted;
    } steps[] = {
        {{W{51, "Doc", "Ed", 10, 20, 300, 200}}, {kWinVidInputListChangedNotification}},
        {{W{51, "Doc", "Ed", 10, 20, 300, 200}}, {}},
        {{W{51, "Doc", "Ed", 60, 20, 300, 200}}, {kWinVidInputPropertyChangedNotification}},
        {{W{51, "Doc", "Ed", 60, 20, 320, 240}}, {kWinVidInputPropertyChangedNotification}},
        {{W{51, "Doc 2", "Ed", 60, 20, 320, 240}},
         {kWinVidInputPropertyChangedNotification, kWinVidInputNameChangedNotification}},
        {{W{51, "Doc 2", "Ed", 60, 20, 320, 240}, W{52, "Other", "Ed", 0, 0, 50, 50}},
         {kWinVidInputListChangedNotification}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        posted.clear();
        list->rescanWindows(steps[i].scan);
        EXPECT_EQ(posted, steps[i].posted) << "scan " << i;
    }
    auto input = std::dynamic_pointer_cast<WindowInput>(list->inputWithUniqueID(LiveInputKind::Window, "51"));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->frame(), (WindowInput::Frame{60, 20, 320, 240, true}));
    for (const NotificationToken& t : tokens) NotificationCenter::defaultCenter().removeObserver(t);
}

TEST_F(WindowInputsTest, GrabsAreCroppedToTheLimitAndBadLimitsAreClamped) {
    // Crop rectangles, y up from the bottom edge.
    using Crop = WindowInput::Crop;
    struct RectCase {
        int w, h;
        WindowInput::Margins m;  // top, left, bottom, right
        WindowInput::Limit limit;
        Crop crop;
    } rects[] = {
        {1600, 1200, {60, 20, 80, 40}, {false, 640, 480}, {20, 80, 1540, 1060}},
        {1600, 1200, {0, 0, 0, 0}, {}, {0, 0, 640, 480}},  // the default limit crops, never scales
        {1600, 1200, {60, 20, 80, 40}, {true, 2000, 100}, {20, 80, 1540, 100}},
        {800, 600, {0, 500, 0, 400}, {false, 640, 480}, {500, 0, 0, 600}},  // margins wider than the window
        {800, 600, {700, 0, 0, 0}, {}, {0, 0, 640, 0}},
        {0, 0, {0, 0, 0, 0}, {}, {0, 0, 0, 0}},
    };
    for (const RectCase& c : rects)
        EXPECT_EQ(WindowInput::cropRect(c.w, c.h, c.m, c.limit), c.crop)
            << c.w << "x" << c.h << " limit " << c.limit.on << " " << c.limit.width << "x" << c.limit.height;

    // A 10 x 4 frame whose pixels say their column and row: the rows kept are those of the crop.
    std::vector<uint8_t> frame;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) frame.insert(frame.end(), {uint8_t(x), uint8_t(y), 0, 255});
    struct Case {
        WindowInput::Margins m;
        WindowInput::Limit limit;
        int w, h;
        uint8_t firstColumn, firstRow;
    } cases[] = {
        {{0, 0, 0, 0}, {true, 100, 100}, 10, 4, 0, 0}, {{1, 2, 1, 3}, {true, 100, 100}, 5, 2, 2, 1},
        {{0, 0, 0, 0}, {true, 5, 2}, 5, 2, 0, 2},  // the bottom-left corner is kept
        {{0, 20, 0, 0}, {true, 100, 100}, 0, 4, 0, 0}, {{9, 9, 9, 9}, {false, 1, 1}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int w = 10, h = 4;
        const auto out = WindowInput::cropAndLimit(frame, w, h, c.m, c.limit);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        ASSERT_EQ(out.size(), size_t(w) * size_t(h) * 4);
        if (out.empty()) continue;
        EXPECT_EQ(out[0], c.firstColumn);
        EXPECT_EQ(out[1], c.firstRow);
    }
    EXPECT_EQ(WindowInput::initWithWindow({4, "Fresh", "App"})->limit(), (WindowInput::Limit{true, 640, 480}));
    Ref<WindowInput> input = WindowInput::initWithWindow({5, "Grab", "App"});
    for (const auto& [asked, kept] : {std::pair{0, 1}, {100000, WindowInput::kMaxSize}, {-3, 1}, {640, 640}}) {
        input->setMaxSize(asked);
        EXPECT_EQ(input->maxSize(), kept) << asked;
    }
    input->setMargins({-4, 2, -1, 3});
    EXPECT_EQ(input->margins().top, 0);
    EXPECT_EQ(input->margins().left, 2);
    // No window system here: the grab fails, and the tap's last picture goes with one log line.
    input->start();
    const std::vector<uint8_t> grey(8 * 8 * 4, 128);
    ASSERT_TRUE(input->sTap());
    struct Buffers : LiveInput {
        using LiveInput::bufferForBGRA;
    };
    input->sTap()->setBuffer(Buffers::bufferForBGRA(grey.data(), 8, 8, 32));
    ASSERT_TRUE(input->sTap()->allocAndSafelyGetBuffer());
    x11windows::WindowGrabber grabber;
    logging::Capture log;
    EXPECT_FALSE(input->grabOnRenderThread(grabber));
    EXPECT_FALSE(input->grabOnRenderThread(grabber));
    EXPECT_EQ(input->sTap()->allocAndSafelyGetBuffer(), nullptr) << "a failed grab leaves no picture";
    EXPECT_EQ(log.count("\t\terr: img nil in -[WindowInput render], freeing/bailing"), 1u);
}

// The last enabling is remembered with the settings, so a default input that was used is kept;
// past 500 entries a save forgets default ones, then undated ones, then all but the 399 latest
// enabled. The memories are written by Python's plistlib.
TEST_F(WindowInputsTest, TheMemoryKeepsTheLastEnablingAndIsPrunedPastItsLimit) {
    list->rescanWindows({{41, "Sheet", "Calc"}});
    auto input = std::dynamic_pointer_cast<WindowInput>(list->inputWithUniqueID(LiveInputKind::Window, "41"));
    ASSERT_TRUE(input);
    EXPECT_FALSE(input->lastEnableDate());
    EXPECT_TRUE(WindowInput::memoryEntry("Calc-Sheet").isNull());
    input->start();
    ASSERT_TRUE(input->lastEnableDate());
    EXPECT_TRUE(WindowInput::memoryEntry("Calc-Sheet")["lastEnableDate"].isDate()) << "kept although default";
    ASSERT_TRUE(WindowInput::saveToAppSupport());
    list->rescanWindows({});
    WindowInput::loadFromAppSupport();
    list->rescanWindows({{42, "Sheet", "Calc"}});
    auto again = std::dynamic_pointer_cast<WindowInput>(list->inputWithUniqueID(LiveInputKind::Window, "42"));
    ASSERT_TRUE(again && again->lastEnableDate());
    EXPECT_NEAR(again->lastEnableDate()->secondsSinceReferenceDate, input->lastEnableDate()->secondsSinceReferenceDate,
                1.0);  // the file keeps whole seconds
    list->rescanWindows({});

    struct Case {
        int defaults, dated, undated;
        size_t kept;
    } cases[] = {
        {501, 0, 0, 0},                        // all default
        {0, 600, 0, 399},                      // distinct dates: the 399 latest
        {0, 480, 30, 480},                     // undated ones go, then it is within the limit
        {0, 520, 30, 399}, {10, 480, 0, 490},  // defaults go, then within the limit
        {0, 300, 0, 300},                      // within the limit: nothing goes
    };
    const std::string folder = testenv::makeTempFolder("winprune");
    const std::string scriptPath = folder + "/make.py";
    FILE* f = std::fopen(scriptPath.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(R"(
import plistlib, sys, datetime
defaults, dated, undated = map(int, sys.argv[2:5])
base = datetime.datetime(2020, 1, 1)
entries = {}
for i in range(defaults):
    entries["D-%d" % i] = {"lPad": 0, "rPad": 0, "tPad": 0, "bPad": 0, "limitSizeFlag": True, "limitSize": "{640, 480}"}
for i in range(dated):
    entries["T-%d" % i] = {"lPad": 1, "rPad": 0, "tPad": 0, "bPad": 0, "limitSizeFlag": True, "limitSize": "{640, 480}",
                           "lastEnableDate": base + datetime.timedelta(hours=i)}
for i in range(undated):
    entries["U-%d" % i] = {"lPad": 2, "rPad": 0, "tPad": 0, "bPad": 0, "limitSizeFlag": False, "limitSize": "{640, 480}"}
with open(sys.argv[1], "wb") as out:
    plistlib.dump(entries, out, fmt=plistlib.FMT_XML)
)",
               f);
    std::fclose(f);
    for (const Case& c : cases) {
        const std::string command = "python3 '" + scriptPath + "' '" + WindowInput::memoryPath() + "' " +
                                    std::to_string(c.defaults) + " " + std::to_string(c.dated) + " " +
                                    std::to_string(c.undated);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        WindowInput::loadFromAppSupport();
        ASSERT_TRUE(WindowInput::saveToAppSupport());
        const std::optional<Value> written = plist::readFile(WindowInput::memoryPath());
        ASSERT_TRUE(written && written->isDictionary());
        EXPECT_EQ(written->asDictionary().size(), c.kept) << command;
        if (c.dated > 0 && c.kept > 0) {
            EXPECT_TRUE(written->asDictionary().count("T-" + std::to_string(c.dated - 1))) << "the latest stays";
        }
    }
    EXPECT_TRUE(WindowInput::isDefaultSnap(Value::dictionary({{"lPad", int64_t(0)},
                                                              {"rPad", int64_t(0)},
                                                              {"tPad", int64_t(0)},
                                                              {"bPad", int64_t(0)},
                                                              {"limitSizeFlag", true},
                                                              {"limitSize", std::string("{640, 480}")}})));
    EXPECT_FALSE(WindowInput::isDefaultSnap(Value::dictionary({{"lPad", int64_t(0)}})))
        << "a missing key is not default";
}

// The window list's outline: applications sorted case-insensitively, their windows by number as
// text, a running column that is each window's switch and the mix of an application's, and
// applications left expanded staying so across rescans.
TEST_F(WindowInputsTest, TheWindowListIsAnOutlineOfApplicationsAndTheirWindows) {
    auto ctrlr = std::dynamic_pointer_cast<WindowVidInputsCtrlr>(list->listController(LiveInputKind::Window));
    ASSERT_TRUE(ctrlr && ctrlr->outlineView());
    KXNSOutlineView& outline = *ctrlr->outlineView();
    list->rescanWindows({{10, "Ten", "Paint"}, {9, "Nine", "Paint"}, {30, "Doc", "editor"}, {31, "Other", "Zed"}});
    ctrlr->reloadData();
    auto rows = [&] {
        std::vector<std::string> out;
        Ref<ui::TableColumn> name = outline.tableColumnWithIdentifier(VidInputsListCtrlr::kNameColumn);
        for (long r = 0; r < outline.numberOfRows(); ++r)
            out.push_back(
                ctrlr->objectValueForTableColumnByItem(&outline, name.get(), outline.itemAtRow(r)).toString(""));
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"editor", "Paint", "Zed"})) << "applications start collapsed";

    // Selecting a window expands its application; "10" sorts before "9"; its tab is inspected.
    Ref<LiveInput> nine = list->inputWithUniqueID(LiveInputKind::Window, "9");
    ctrlr->selectItemInList(nine);
    EXPECT_EQ(rows(), (std::vector<std::string>{"editor", "Paint", "Ten", "Nine", "Zed"}));
    EXPECT_EQ(ctrlr->selectedInput(), nine);
    EXPECT_EQ(WindowInputInspector::sharedInspector()->firstInspectedObject(), nine->controller());
    ctrlr->tableViewSelectionDidChange(&outline);
    outline.selectRowIndex(1);  // an application's row inspects no tab
    EXPECT_EQ(ctrlr->selectedInput(), nullptr);
    EXPECT_EQ(WindowInputInspector::sharedInspector()->firstInspectedObject(), nullptr);

    // The running column: a window's switch, an application's mix (-1), all of them at once.
    Ref<ui::TableColumn> running = outline.tableColumnWithIdentifier(VidInputsListCtrlr::kEnableColumn);
    Ref<WindowVidInputsCtrlr::AppRow> paint = ctrlr->appRow("Paint");
    ASSERT_TRUE(paint);
    ctrlr->setObjectValueForTableColumnByItem(&outline, Value(int64_t(1)), running.get(), nine);
    EXPECT_TRUE(nine->isRunning());
    EXPECT_TRUE(std::dynamic_pointer_cast<WindowInput>(nine)->forceEnabled());
    EXPECT_EQ(WindowVidInputsCtrlr::runningState(paint), -1);
    EXPECT_EQ(ctrlr->objectValueForTableColumnByItem(&outline, running.get(), outline.itemAtRow(1)).toInt(0), -1);
    ctrlr->setObjectValueForTableColumnByItem(&outline, Value(int64_t(1)), running.get(), paint);
    EXPECT_EQ(WindowVidInputsCtrlr::runningState(paint), 1);
    EXPECT_TRUE(list->inputWithUniqueID(LiveInputKind::Window, "10")->isRunning());
    ctrlr->setObjectValueForTableColumnByItem(&outline, Value(int64_t(0)), running.get(), paint);
    EXPECT_EQ(WindowVidInputsCtrlr::runningState(paint), 0);
    EXPECT_FALSE(nine->isRunning());

    // A rescan keeps Paint expanded (a new window joins it) and a collapsed application collapsed.
    list->rescanWindows({{10, "Ten", "Paint"}, {9, "Nine", "Paint"}, {11, "Eleven", "Paint"}, {30, "Doc", "editor"}});
    ctrlr->reloadData();
    EXPECT_EQ(rows(), (std::vector<std::string>{"editor", "Paint", "Ten", "Eleven", "Nine"}));
    outline.collapseItem(ctrlr->appRow("Paint"));
    list->rescanWindows({{10, "Ten", "Paint"}, {30, "Doc", "editor"}});
    ctrlr->reloadData();
    EXPECT_EQ(rows(), (std::vector<std::string>{"editor", "Paint"}));
}

// A grab slower than the canvas: every canvas frame asks, but at most one pass waits.
TEST_F(WindowInputsTest, ASlowGrabLeavesAtMostOnePassWaiting) {
    std::mutex lock;
    std::condition_variable cv;
    bool release = false;
    int passes = 0;
    ProjVideoInputs::windowGrabPass.install([&] {
        std::unique_lock guard(lock);
        ++passes;
        cv.notify_all();
        cv.wait(guard, [&] { return release; });
    });
    list->setWindowInputsRunning(true);
    list->queueWindowGrabs();
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(cv.wait_for(guard, std::chrono::seconds(20), [&] { return passes == 1; }));
    }
    int most = 0;
    for (int frame = 0; frame < 3600; ++frame) {  // a minute of frames at 60 a second
        list->queueWindowGrabs();
        most = std::max(most, list->pendingWindowGrabs());
    }
    EXPECT_EQ(most, 1);
    {
        std::lock_guard guard(lock);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(waitUntil([&] { return list->pendingWindowGrabs() == 0; }));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(lock);
        return passes == 2;
    }));
    list->setWindowInputsRunning(false);
    std::lock_guard guard(lock);
    EXPECT_EQ(passes, 2);
}

// The window tab: rates in either decimal notation, margins by field and stepper, the limit.
TEST_F(WindowInputsTest, TheTabEditsRateMarginsAndLimitAndTheyAreRememberedByName) {
    const std::pair<const char*, std::optional<double>> rates[] = {
        {"12.5", 12.5},     {"12,5", 12.5},         {"0", 0.0}, {" 30 ", 30.0}, {"abc", std::nullopt},
        {"", std::nullopt}, {"12.5x", std::nullopt}};
    for (auto [text, rate] : rates) EXPECT_EQ(strings::decimalFromFieldText(text), rate) << text;

    list->rescanWindows({{21, "Doc", "Viewer"}});
    auto input = std::dynamic_pointer_cast<WindowInput>(list->inputWithUniqueID(LiveInputKind::Window, "21"));
    ASSERT_TRUE(input);
    auto tab = std::dynamic_pointer_cast<WindowInputController>(input->controller());
    ASSERT_TRUE(tab && tab->fpsField);
    EXPECT_EQ(tab->controllerTabTitle(), "Viewer-Doc");
    EXPECT_EQ(tab->fpsField->stringValue(), "0.0") << "unthrottled shows 0";
    tab->fpsField->setStringValue("12,5");
    tab->textFieldUsed(tab->fpsField.get());
    EXPECT_EQ(input->throttlerFPS(), 12.5);
    tab->fpsField->setStringValue("letters");
    tab->textFieldUsed(tab->fpsField.get());
    EXPECT_EQ(input->throttlerFPS(), 12.5) << "an unparsable rate keeps the old one";
    // Margins: a field, then a stepper up from 3.
    tab->padFields[1]->setStringValue("3");
    tab->textFieldUsed(tab->padFields[1].get());
    EXPECT_EQ(input->margins().left, 3);
    EXPECT_EQ(tab->padSteppers[1]->intValue(), 3) << "the stepper shows the margin";
    tab->padSteppers[1]->step(1);
    EXPECT_EQ(input->margins().left, 4);
    EXPECT_EQ(tab->padFields[1]->intValue(), 4);
    tab->padSteppers[2]->step(-1);
    EXPECT_EQ(input->margins().bottom, 0) << "margins do not go below 0";
    tab->wField->setStringValue("320");
    tab->textFieldUsed(tab->wField.get());
    tab->sizeButton->setState(ui::ControlState::Off);
    tab->buttonUsed(tab->sizeButton.get());
    EXPECT_EQ(input->limit(), (WindowInput::Limit{false, 320, 480}));
    EXPECT_TRUE(tab->createSnapshot().isDictionary());

    // Remembered by name: the window back after a restart takes its settings again, from the file.
    ASSERT_TRUE(WindowInput::saveToAppSupport());
    list->rescanWindows({});
    WindowInput::loadFromAppSupport();
    list->rescanWindows({{22, "Doc", "Viewer"}});
    auto again = std::dynamic_pointer_cast<WindowInput>(list->inputWithUniqueID(LiveInputKind::Window, "22"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->margins().left, 4);
    EXPECT_EQ(again->limit(), (WindowInput::Limit{false, 320, 480}));
    // A new title keeps the old name's settings under it; defaults are not kept.
    again->setMargins({});
    again->setLimit({});
    EXPECT_TRUE(WindowInput::memoryEntry("Viewer-Doc").isNull());
}

// A position memory written by another program (Python's plistlib): entries are read by name,
// wrong types and sizes out of range are clamped or ignored.
TEST_F(WindowInputsTest, APositionMemoryFromAnotherProgramIsReadAndClamped) {
    const std::string script = R"(
import plistlib, sys
entries = {
  "Paint-Canvas": {"lPad": 5, "rPad": 6, "tPad": 7, "bPad": 8, "limitSizeFlag": True, "limitSize": "{640, 480}"},
  "Paint-Odd": {"lPad": -20, "rPad": "x", "tPad": 1e12, "limitSizeFlag": False, "limitSize": "{0, 100000}"},
}
with open(sys.argv[1], "wb") as f:
    plistlib.dump(entries, f, fmt=plistlib.FMT_XML)
)";
    const std::string folder = testenv::makeTempFolder("winpos");
    const std::string scriptPath = folder + "/make.py";
    FILE* f = std::fopen(scriptPath.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    std::filesystem::create_directories(std::filesystem::path(WindowInput::memoryPath()).parent_path());
    const std::string command = "python3 '" + scriptPath + "' '" + WindowInput::memoryPath() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    WindowInput::loadFromAppSupport();
    list->rescanWindows({{31, "Canvas", "Paint"}, {32, "Odd", "Paint"}, {33, "Unknown", "Paint"}});
    // Windows without an entry add none: the memory is written as it was read.
    ASSERT_TRUE(WindowInput::saveToAppSupport());
    EXPECT_EQ(plist::readFile(WindowInput::memoryPath())->asDictionary().size(), 2u);
    auto canvas = std::dynamic_pointer_cast<WindowInput>(list->inputWithUniqueID(LiveInputKind::Window, "31"));
    auto odd = std::dynamic_pointer_cast<WindowInput>(list->inputWithUniqueID(LiveInputKind::Window, "32"));
    ASSERT_TRUE(canvas && odd);
    const WindowInput::Margins m = canvas->margins();
    EXPECT_EQ((std::vector<int>{m.left, m.right, m.top, m.bottom}), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(canvas->limit(), (WindowInput::Limit{true, 640, 480}));
    const WindowInput::Margins o = odd->margins();
    EXPECT_EQ((std::vector<int>{o.left, o.right, o.top, o.bottom}), (std::vector<int>{0, 0, WindowInput::kMaxSize, 0}));
    EXPECT_EQ(odd->limit(), (WindowInput::Limit{false, 1, WindowInput::kMaxSize}));
}
