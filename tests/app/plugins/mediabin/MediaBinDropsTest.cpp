// Drops on the bin's grid: where they insert (the cell under the pointer, the page of a merged
// view), files from a file manager, library items moved or copied, the grid's own clips
// dragged around, remote values that set up the first sender, and payloads refused.
#include <fstream>

#include "app/control/mirror/OSCSendDrag.h"
#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/plugins/mediabin/MBDropPaths.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "tests/app/control/mirror/FakeOSCQueryServer.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestEnvironment.h"

using namespace mbtest;

namespace {
class MediaBinDropsTest : public MediaBinGridTest {
protected:
    MediaBinDropsTest() : MediaBinGridTest(3) {}
    void TearDown() override {
        // The hook is static and outlives the fixture. Clearing it here also covers a test that
        // stops at a failed ASSERT, which would otherwise leave the lock screen up for the tests
        // after it.
        MediaBrowser::lockScreenActive.reset();
        MediaBinGridTest::TearDown();
    }
    // The pictures are all the same grey, so tests tell the clips apart by file name: prefix "pos"
    // and n = 5 give pos0.png to pos4.png.
    std::vector<std::string> stills(const std::string& prefix, int n) {
        std::vector<std::string> paths;
        for (int k = 0; k < n; ++k) paths.push_back(still(prefix + std::to_string(k) + ".png", "#808080"));
        return paths;
    }
    // Drops the pasteboard before the cell (-1: off the cells), and waits for the page's loads.
    bool drop(const Ref<ui::Pasteboard>& pb, long cell, unsigned mask = ui::kDragOperationEvery) {
        ui::DraggingInfo info;
        info.pasteboard = pb;
        info.sourceOperationMask = mask;
        // A refused entry ends the drag here, so false means refused either on entering or on
        // performing.
        if (grid->draggingEntered(info) == ui::kDragOperationNone) return false;
        grid->resizeView();
        // This point lies off the cells. It also stays in use when the wanted cell has no sprite,
        // and then the check of the proposed index below fails.
        gfx::Point at{-50, -50};
        if (Ref<KXSprite> sprite = cell >= 0 ? cellSprite(grid, cell) : nullptr) {
            const gfx::Rect r = sprite->rect();
            // Just inside the corner, and so in the cell's left half. A point in the right half
            // would propose the next cell instead.
            at = {r.origin.x + 2, r.origin.y + 2};
        }
        info.locationInWindow = grid->convertPointToView(at, nullptr);
        grid->draggingUpdated(info);
        // Read before the drop is performed, because a finished drop sets the proposed index back
        // to -1.
        EXPECT_EQ(grid->proposedDropIndex(), cell);
        const bool taken = grid->performDragOperation(info);
        if (taken) grid->concludeDragOperation(info);
        // The file manager is waited for first and the main queue drained second, so blocks the
        // loads have posted to the main queue run before the caller looks at the page.
        KXFileManager::defaultManager()->waitUntilIdle();
        dispatch::drainMainQueue();
        return taken;
    }
    static Ref<ui::Pasteboard> uriList(const std::vector<std::string>& paths) {
        Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
        pb->writeFilePaths(paths);
        return pb;
    }
};
}  // namespace

TEST_F(MediaBinDropsTest, ADropInsertsBeforeTheCellOrAfterItsRightHalf) {
    // Five clips fill cells 0 to 4, which makes cell 5 the empty one after them. The right half of
    // cell 4 must still give 5, a place to append.
    fill(stills("pos", 5));
    grid->resizeView();
    ASSERT_TRUE(cellSprite(grid, 5));
    const gfx::Rect r = cellSprite(grid, 4)->rect();
    struct Case {
        gfx::Point at;
        long index;
    } cases[] = {
        {{r.origin.x + r.size.width * 0.25, r.midY()}, 4},
        {{r.origin.x + r.size.width * 0.75, r.midY()}, 5},
        {{-10, -10}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(grid->dropIndexAtPoint(c.at), c.index) << c.at.x;
}

TEST_F(MediaBinDropsTest, AMergedViewSendsTheDropToThePageHoldingTheCell) {
    fill(stills("m1-", 5));
    Ref<KXMediaPage> second = pages_->addNewEmptyPage();
    Ref<KXMediaPage> first = page_;
    // The page that fill() adds to is switched through page_, so the first page is kept in a
    // variable of its own for the comparisons below.
    page_ = second;
    fill(stills("m2-", 7));
    Ref<KXMediaPage> third = pages_->addNewEmptyPage();
    page_ = third;
    fill(stills("m3-", 4));
    dispatch::drainMainQueue();
    Ref<ui::TableView> table = bin->pagesController()->tableView();
    table->selectRowIndexes({0, 1}, false);
    // Each break is the cell just after a page's share, and shares are rounded up to a multiple of
    // three: 5 clips take 6 cells and 7 clips take 9, so the breaks are 6 and 6 + 9 = 15. The
    // third page's 4 clips later take 6 more, which gives 21.
    ASSERT_EQ(grid->lineBreaks(), (std::vector<long>{6, 15}));
    struct Case {
        long cell;
        Ref<KXMediaPage> page;
        long index;
    };
    // The index is the cell less the start of its page: cell 7 is 7 - 6 = 1 on the second page.
    // Cell 20 lies past the break at 15, but with two pages shown the second is the last and takes
    // it, as 20 - 6 = 14.
    for (const Case& c : {Case{2, first, 2}, Case{6, second, 0}, Case{7, second, 1}, Case{20, second, 14}}) {
        std::optional<MediaBrowserTriggerView::PageSlot> slot = grid->pageSlotForCell(c.cell);
        ASSERT_TRUE(slot) << c.cell;
        EXPECT_EQ(slot->page, c.page) << c.cell;
        EXPECT_EQ(slot->index, c.index) << c.cell;
    }
    table->selectRowIndexes({0, 1, 2}, false);
    ASSERT_EQ(grid->lineBreaks(), (std::vector<long>{6, 15, 21}));
    std::optional<MediaBrowserTriggerView::PageSlot> slot = grid->pageSlotForCell(30);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->page, third);
    EXPECT_EQ(slot->index, 30 - 15) << "the last page takes every cell past its start";

    // A file dropped on cell 7 lands between the second page's first two clips.
    ASSERT_TRUE(drop(uriList({still("into.png", "#ffffff")}), 7));
    EXPECT_EQ(names(second)[1], "into.png");
}

TEST_F(MediaBinDropsTest, FilesFromAFileManagerJoinThePageWhereDropped) {
    // An empty page: no cell under the pointer appends at its start.
    ASSERT_TRUE(drop(uriList({still("fa.png", "#ff0000"), still("fb.png", "#00ff00")}), -1));
    EXPECT_EQ(names(page_), (std::vector<std::string>{"fa.png", "fb.png"}));
    // Before cell 1 means between the two clips already there, so the new one becomes the second
    // of three.
    ASSERT_TRUE(drop(uriList({still("fc.png", "#0000ff")}), 1));
    EXPECT_EQ(names(page_), (std::vector<std::string>{"fa.png", "fc.png", "fb.png"}));
    // A concluded drop leaves no drag state behind: no selection, no proposed index and no drag
    // still marked as entered.
    EXPECT_TRUE(grid->selectedIndexes().empty());
    EXPECT_EQ(grid->proposedDropIndex(), -1);
    EXPECT_FALSE(grid->isDraggingEntered());
}

// Composition files that cannot be read (a FIFO, a link to /dev/zero, a 2 GB sparse file, random
// bytes) make no clip: one alert names each and why. A composition Python's plistlib wrote joins.
// (The manager makes no item for a link to a device, which is named all the same.)
TEST_F(MediaBinDropsTest, UnreadableCompositionsAreRefusedWithAnAlertNamingThem) {
    const std::string dir = testenv::makeTempFolder("compositions");
    // The same kinds of bad file are made under both extensions, so that the Quartz Composer and
    // the Vuo reader each meet them.
    std::vector<hostilefiles::File> bad = hostilefiles::make(dir, "scene", ".qtz");
    for (const hostilefiles::File& f : hostilefiles::make(dir, "patch", ".vuo")) bad.push_back(f);
    bad.push_back({"random bytes", dir + "/noise.qtz", "no Quartz Composer composition"});
    bad.push_back({"random bytes", dir + "/noise.vuo", "no Vuo composition"});
    for (const char* name : {"/noise.qtz", "/noise.vuo"}) {
        std::ofstream noise(dir + name, std::ios::binary);
        // The bytes look random but are the same on each run, starting 13, 151, 38, so a failure
        // can be repeated.
        for (int i = 0; i < 4096; ++i) noise.put(char((i * 7919 + 13) % 251));
    }
    const std::string sound = dir + "/sound.qtz";
    // The exit status must be 0: without this file the test could not show that a good composition
    // still joins among the bad ones.
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import plistlib; plistlib.dump({'rootPatch': {}}, open('" + sound +
                           "', 'wb'))\"")
                              .c_str()),
              0);
    std::vector<std::string> paths;
    for (const hostilefiles::File& f : bad) paths.push_back(f.path);
    paths.push_back(sound);
    // The answer is set before the drop, so the alert it raises finds one waiting. The log capture
    // also has to exist by then, since the checks below read the alert's text from it.
    setAlertTestAnswer(kAlertDefaultReturn);
    logging::Capture log;
    // Opening a FIFO that has no writer blocks, and /dev/zero never ends, so a reader that did not
    // check the kind of file first would hang in this call.
    const bool dropped = hostilefiles::attempt<bool>(bad.front(), [&] { return drop(uriList(paths), -1); });
    clearAlertTestAnswer();
    EXPECT_TRUE(dropped);
    ASSERT_EQ(page_->contents().size(), 1u) << "only the sound composition joins";
    EXPECT_FALSE(page_->contents()[0]->isEmptyFile());
    EXPECT_FALSE(log.contains(sound + "\" is not added"));
    EXPECT_EQ(log.count("alert \"Cannot add to the page\""), 1u) << "one alert for the drop";
    for (const hostilefiles::File& f : bad)
        EXPECT_TRUE(log.contains("\"" + f.path + "\" is not added: ")) << f.kind << " " << f.path;
    for (const char* why : {"it is not a regular file", "it is larger than the 32 MB a composition may be",
                            "no Quartz Composer composition", "no Vuo composition"})
        EXPECT_TRUE(log.contains(why)) << why;
}

TEST_F(MediaBinDropsTest, PayloadsThatDoNotParseAreRefusedAndThePageKeepsItsClips) {
    fill(stills("keep", 2));
    const std::vector<std::string> before = names(page_);
    // Writes raw bytes under a type, for payloads that are broken as data. The helper after it
    // goes through a property list instead, for payloads that are well formed but have the wrong
    // shape.
    auto typed = [](const std::string& type, const std::string& bytes) {
        Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
        pb->declareTypes({type});
        pb->setData(Value::Data(bytes.begin(), bytes.end()), type);
        return pb;
    };
    auto plist = [](const std::string& type, const Value& v) {
        Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
        pb->declareTypes({type});
        pb->setPropertyList(v, type);
        return pb;
    };
    struct Case {
        const char* what;
        Ref<ui::Pasteboard> pb;
    } cases[] = {
        {"not a property list", typed(mbdrop::kLibraryType, "<plist><array><string>")},
        {"a dictionary", plist(mbdrop::kFilesType, Value::dictionary({{"a", "/x"}}))},
        {"a number among paths", plist(mbdrop::kLibraryType, Value::array({Value("/Pages"), Value(3)}))},
        {"an empty path", plist(mbdrop::kFilesType, Value::array({Value("")}))},
        {"an empty list", plist(mbdrop::kFilesType, Value::array({}))},
        {"no local file", typed(ui::kPasteboardTypeFileURL, "http://127.0.0.1/a.mov\r\n#c\r\n")},
    };
    for (const Case& c : cases) {
        // The parser and the whole drop are checked separately: the payload yields no paths, the
        // grid refuses it, and the page's clips keep their names and order.
        EXPECT_FALSE(mbdrop::pathsOf(*c.pb)) << c.what;
        EXPECT_FALSE(drop(c.pb, 0)) << c.what;
        EXPECT_EQ(names(page_), before) << c.what;
    }
    // Nothing is dropped while the lock screen is up.
    MediaBrowser::lockScreenActive.install([] { return true; });
    // The calls are made directly because drop() returns once entry is refused and would never
    // reach performDragOperation, which has to refuse on its own as well.
    ui::DraggingInfo info;
    info.pasteboard = uriList({still("locked.png", "#000000")});
    EXPECT_EQ(grid->draggingEntered(info), ui::kDragOperationNone);
    EXPECT_FALSE(grid->performDragOperation(info));
    // Waits so that a file wrongly accepted would have had time to load before the names are
    // compared.
    KXFileManager::defaultManager()->waitUntilIdle();
    EXPECT_EQ(names(page_), before);
}

TEST_F(MediaBinDropsTest, ClipsDraggedWithinTheGridMoveOrWithCopyOnlyDuplicate) {
    const std::vector<std::string> paths = stills("own", 5);
    fill(paths);
    // Reads the clips in grid order and skips empty cells, so a gap would not show in the
    // comparison.
    auto shown = [&] {
        std::vector<std::string> out;
        for (const Ref<KXFile>& f : grid->nonEmptyClips()) out.push_back(f->fileName());
        return out;
    };
    grid->selectAll();
    grid->deselectAll();
    grid->selectIndexes({1}, false);
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(grid->writeSelectionToPasteboard(*pb));
    EXPECT_EQ(pb->types(), (std::vector<std::string>{mbdrop::kLibraryType}));
    // Moved before the fifth clip: it lands there, and the clips before it keep their places.
    ASSERT_TRUE(drop(pb, 4, MediaBrowserTriggerView::kDragSourceOperations));
    EXPECT_EQ(shown(), (std::vector<std::string>{"own0.png", "own2.png", "own3.png", "own1.png", "own4.png"}));
    EXPECT_TRUE(grid->selectedIndexes().empty()) << "a drop clears the selection";
    // With Copy only it is duplicated at the start.
    grid->selectIndexes({0}, false);
    // The same pasteboard is written again, now with own0. The mask of the next drop offers Copy
    // alone, so the original stays and the count goes from 5 to 6.
    ASSERT_TRUE(grid->writeSelectionToPasteboard(*pb));
    ASSERT_TRUE(drop(pb, 0, ui::kDragOperationCopy));
    EXPECT_EQ(shown().size(), 6u);
    EXPECT_EQ(shown()[0], "own0.png");
    EXPECT_EQ(shown()[1], "own0.png");
    // Empty cells write nothing.
    grid->deselectAll();
    // Cell 40 is far past the six clips, so the selection holds no clip and the write reports
    // false.
    grid->selectIndexes({40}, false);
    EXPECT_FALSE(grid->writeSelectionToPasteboard(*pb));
}

TEST_F(MediaBinDropsTest, ARemoteValueDroppedSetsUpTheFirstSender) {
    // The shared outputs are replaced before any sender is set up, so the sender made by the drop
    // works on the loopback. Both this and the finder below are global and are put back at the end
    // of the test.
    SenderOutputs::setShared(std::make_shared<LoopbackSenderOutputs>());
    auto server = std::make_shared<mirrortest::FakeOSCQueryServer>();
    server->space->populateWithOSCQueryJSON(
        Value::dictionary({{"FULL_PATH", "/level"},
                           {"TYPE", "d"},
                           {"RANGE", Value::array({Value::dictionary({{"MIN", 0}, {"MAX", 10}})})}}));
    // The lambda holds its own reference to the server. Any name but "remote" gives null, which is
    // the unknown server case.
    oscqueryservers::finder.install([server](const std::string& name) -> Ref<J5OSCQueryServerProtocol> {
        return name == "remote" ? server : nullptr;
    });
    auto dropValue = [&](const std::string& serverName) {
        Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
        pb->declareTypes({kOSCSendDragValueType});
        pb->setData(oscsenddrag::dataForDragDict(
                        oscsenddrag::valueDragDict(Value::dictionary({{"a", "/level"}, {"i", 0}}), serverName)),
                    kOSCSendDragValueType);
        return drop(pb, 0);
    };
    ASSERT_TRUE(grid->senderArray().empty());
    // The drop itself is taken even though the server is not found; what shows the difference is
    // that the sender array stays empty.
    EXPECT_TRUE(dropValue("gone"));
    EXPECT_TRUE(grid->senderArray().empty()) << "an unknown server sets up nothing";
    EXPECT_TRUE(dropValue("remote"));
    ASSERT_EQ(grid->senderArray().size(), 1u);
    Ref<OSCSender> osc = grid->senderArray().front()->oscSender();
    ASSERT_TRUE(osc);
    EXPECT_EQ(osc->msgAddress(), "/level");
    EXPECT_EQ(osc->senderType(), 4);
    EXPECT_TRUE(osc->normalizeFlag());
    EXPECT_TRUE(osc->sendAsDouble());
    // The remote range becomes a scale and an offset: MAX - MIN = 10 - 0 = 10 and MIN = 0. With
    // the value normalized to 0..1, an input of 0.5 is sent as 5.
    EXPECT_EQ(osc->exprString(), "($VAL * 10.000000) + 0.000000");
    oscqueryservers::finder.reset();
    SenderOutputs::setShared(nullptr);
}
