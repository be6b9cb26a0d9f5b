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

TEST_F(WindowInputsTest, GrabsAreCroppedAndLimitedAndBadLimitsAreClamped) {
    // A 10 x 4 frame whose pixels say their column.
    std::vector<uint8_t> frame;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) frame.insert(frame.end(), {uint8_t(x), uint8_t(y), 0, 255});
    struct Case {
        WindowInput::Margins m;
        int limit, w, h;
        uint8_t firstColumn, firstRow;
    } cases[] = {
        {{0, 0, 0, 0}, 100, 10, 4, 0, 0}, {{1, 2, 1, 3}, 100, 5, 2, 2, 1}, {{0, 0, 0, 0}, 5, 5, 2, 0, 0},
        {{0, 20, 0, 0}, 100, 1, 4, 9, 0}, {{9, 9, 9, 9}, 100, 1, 1, 9, 3},
    };
    for (const Case& c : cases) {
        int w = 10, h = 4;
        const auto out = WindowInput::cropAndLimit(frame, w, h, c.m, c.limit);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        ASSERT_EQ(out.size(), size_t(w) * size_t(h) * 4);
        EXPECT_EQ(out[0], c.firstColumn);
        EXPECT_EQ(out[1], c.firstRow);
    }
    Ref<WindowInput> input = WindowInput::initWithWindow({5, "Grab", "App"});
    for (const auto& [asked, kept] : {std::pair{0, 1}, {100000, WindowInput::kMaxSize}, {-3, 1}, {640, 640}}) {
        input->setMaxSize(asked);
        EXPECT_EQ(input->maxSize(), kept) << asked;
    }
    input->setMargins({-4, 2, -1, 3});
    EXPECT_EQ(input->margins().top, 0);
    EXPECT_EQ(input->margins().left, 2);
    // No window system here: the grab publishes nothing and nothing breaks.
    input->start();
    x11windows::WindowGrabber grabber;
    EXPECT_FALSE(input->grabOnRenderThread(grabber));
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
    tab->stepperUsed(tab->padUp[1].get());
    EXPECT_EQ(input->margins().left, 4);
    EXPECT_EQ(tab->padFields[1]->intValue(), 4);
    tab->stepperUsed(tab->padDown[2].get());
    EXPECT_EQ(input->margins().bottom, 0) << "margins do not go below 0";
    tab->wField->setStringValue("320");
    tab->textFieldUsed(tab->wField.get());
    tab->sizeButton->setState(ui::ControlState::Off);
    tab->buttonUsed(tab->sizeButton.get());
    EXPECT_EQ(input->limit(), (WindowInput::Limit{false, 320, 1920}));
    EXPECT_TRUE(tab->createSnapshot().isDictionary());

    // Remembered by name: the window back after a restart takes its settings again, from the file.
    ASSERT_TRUE(WindowInput::saveToAppSupport());
    list->rescanWindows({});
    WindowInput::loadFromAppSupport();
    list->rescanWindows({{22, "Doc", "Viewer"}});
    auto again = std::dynamic_pointer_cast<WindowInput>(list->inputWithUniqueID(LiveInputKind::Window, "22"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->margins().left, 4);
    EXPECT_EQ(again->limit(), (WindowInput::Limit{false, 320, 1920}));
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
