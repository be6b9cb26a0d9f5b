// The cue list's outline cells: column values by time mode, group and range; edits of names,
// times, targets, values and flags; locked cues refusing every edit but their lock; targets
// changed on the chosen rows only.

#include <gtest/gtest.h>

#include "app/control/inspectors/DragPayloads.h"
#include "app/foundation/controls/KXControlArtwork.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "tests/app/plugins/PluginsTestSupport.h"

namespace {
// Drives a cue list through the calls an outline view makes and checks both what its cells show
// and what the cues hold afterwards. SetUp gives each test a new plugin that already has five cues
// and a float data source named "Float 1", and later counts and names rely on both. Tests read
// through cellValue and cellPlaceholder, and write through setCellValue, menu actions, key presses
// or pasteboard drops. An action on chosen rows takes its cues from the outline's selection, so
// the outline is reloaded and the rows selected before it runs.
class CueCellsTest : public pluginstest::PluginsFixture {
protected:
    // The base fixture has to be set up first, because the plugin is added to the plugin array of
    // its list_.
    void SetUp() override {
        PluginsFixture::SetUp();
        p_ = CuesPlugin::make();
        list_->pluginArray()->lockAddObject(p_);
    }
    // Makes a cue, gives it a type and a target name, then sorts and filters the list again so
    // that the outline and the sorted array take the new cue in. The target is only a name here:
    // the helper neither looks up nor creates a data source for it.
    Ref<CueValue> cue(double t, const std::string& target, int64_t type = kCueTypeFloat) {
        auto c = p_->createCueAtTime(t);
        c->justSetType(type);
        c->setTargetName(target);
        p_->resortAndFilterCuesArray();
        return c;
    }
    std::string text(const Ref<CueValue>& c, const char* column) { return p_->cellValue(c, column).toString(); }
    Ref<CuesPlugin> p_;
};
}  // namespace

// Reads the columns of plain cues, groups and cues whose data source has a range. The same cue c
// is moved and shown again for each time mode, so the mode has to be set before its cell is read.
TEST_F(CueCellsTest, ColumnsShowTimesByModeGroupsAndClampedValues) {
    auto c = cue(2.5, "Float 1");
    // Beats and measures count from 1, with four beats to one unit of start time: 2.5 gives 2.5 *
    // 4 + 1 = 11, and 1.375 is one measure, one beat (0.25) and two divisions (0.125), so 2:2:3.
    // Index drops the fraction, so 3.9 shows 3. SMPTE counts 30 frames a second, so the half
    // second of 75.5 becomes frame 15.
    struct Case {
        CueTimeSignatureMode mode;
        double t;
        const char* shown;
    } cases[] = {
        {CueTimeSignatureMode::Beats, 2.5, "11.00"},
        {CueTimeSignatureMode::Measures, 1.375, "2:2:3"},
        {CueTimeSignatureMode::Index, 3.9, "3"},
        {CueTimeSignatureMode::Seconds, 3.9, "3.90"},
        {CueTimeSignatureMode::SMPTE, 75.5, "00:01:15.15"},
    };
    for (const auto& cs : cases) {
        p_->setTimeSignatureMode(cs.mode);
        c->setStartTime(cs.t);
        EXPECT_EQ(text(c, "time"), cs.shown) << int(cs.mode);
    }
    // Groups count their members; a member shows no time of its own.
    auto a = cue(1, "Float 1"), b = cue(1, "Float 1"), d = cue(1, "Float 1");
    auto one = p_->createGroupForCues({a});
    EXPECT_EQ(text(one, "target"), "1 Cue");
    auto three = p_->createGroupForCues({a, b, d});
    EXPECT_EQ(text(three, "target"), "3 Cues");
    EXPECT_TRUE(p_->cellValue(a, "time").isNull());
    EXPECT_EQ(p_->cellValue(three, "enabled").toInt(), 1);
    // One disabled member out of three is enough to take the group's enabled cell from 1 to -1,
    // the third state beside on and off.
    b->setEnabled(false);
    EXPECT_EQ(p_->cellValue(three, "enabled").toInt(), -1) << "mixed";

    // A range on the data source clamps what the value column shows.
    auto ds = p_->findDataSourceWithName("Float 1");
    ds->setHasMin(true);
    ds->setMinVal(0);
    ds->setHasMax(true);
    ds->setMaxVal(1);
    auto high = cue(3, "Float 1");
    high->setNumberValue(1.5);
    EXPECT_EQ(text(high, "value"), "1");
    // This source has a minimum but no maximum, so each bound works without the other: -3 is shown
    // as 0 while the cue keeps -3.
    auto index = p_->createDataSourceOfType(kCueTypeIndex);
    index->setHasMin(true);
    index->setMinVal(0);
    auto low = cue(4, *index->cueNodeName(), kCueTypeIndex);
    low->setNumberValue(-3);
    EXPECT_EQ(text(low, "value"), "0");
    EXPECT_EQ(low->intValue(), -3) << "only the cell is clamped";
}

// Empty cells show placeholders: a member its group's time in the list's mode, a media cue
// without media "<Eject>" (its name, "Media Name", when the clips show as names), an empty
// string "Text".
TEST_F(CueCellsTest, EmptyCellsShowTheirPlaceholders) {
    auto member = cue(1, "Float 1");
    // The group starts at 2.5 while its member was made at 1, so a placeholder built from the
    // member's own time would differ from the expected ones in every mode tested.
    auto group = p_->createGroupForCues({member}, 2.5);
    auto media = cue(3, "Layer 1", kCueTypeMediaTrigger);
    auto string = cue(4, "Float 1", kCueTypeString);
    // All member rows show the group's 2.5: half a second is frame 15, 2.5 * 4 + 1 is beat 11, and
    // two measures and two beats read 3:3:1 when counted from 1. The beats placeholder has no
    // decimals, unlike the cell's "11.00". The group has a time of its own to show, so its
    // placeholder is empty.
    struct Case {
        CueTimeSignatureMode mode;
        int64_t clips;
        Ref<CueValue> cue;
        const char* column;
        const char* shown;
    } cases[] = {
        {CueTimeSignatureMode::SMPTE, 1, member, "time", "00:00:02.15"},
        {CueTimeSignatureMode::Beats, 1, member, "time", "11"},
        {CueTimeSignatureMode::Measures, 1, member, "time", "3:3:1"},
        {CueTimeSignatureMode::Index, 1, member, "time", "2"},
        {CueTimeSignatureMode::Seconds, 1, group, "time", ""},
        {CueTimeSignatureMode::Seconds, 1, media, "value", "<Eject>"},
        {CueTimeSignatureMode::Seconds, 0, media, "value", "Media Name"},
        {CueTimeSignatureMode::Seconds, 1, string, "value", "Text"},
        {CueTimeSignatureMode::Seconds, 1, member, "value", ""},
    };
    for (const auto& cs : cases) {
        p_->setTimeSignatureMode(cs.mode);
        p_->setClipDisplayMode(cs.clips);
        EXPECT_EQ(p_->cellPlaceholder(cs.cue, cs.column), cs.shown) << int(cs.mode) << " " << cs.column;
    }
    media->setFilePath(std::string("/tmp/some.mov"));
    p_->setClipDisplayMode(1);
    EXPECT_EQ(p_->cellPlaceholder(media, "value"), "") << "a cue with media shows it";
}

// A nameless cue's name cell stays empty and shows "Cue N" in its place, N counting distinct
// start times from 1; a nameless member shows its group's name, or its own "Cue N".
TEST_F(CueCellsTest, NamelessCuesShowTheirTimeIndexOrTheirGroupsName) {
    // The plugin's own cues would take numbers too, so they are removed to let the count start
    // with x and y.
    p_->deleteCues(p_->cues());
    auto x = cue(2, "Float 1"), y = cue(2, "Float 1"), intro = cue(5, "Float 1");
    intro->setCueName(std::string("Intro"));
    auto m1 = cue(9, "Float 1"), m2 = cue(9, "Float 1");
    // Grouping leaves m1 and m2 in the top-level list as well. Deleting them there keeps them as
    // members, and the four cues left are x, y, intro and the group.
    auto group = p_->createGroupForCues({m1, m2}, 8);
    p_->deleteCues({m1, m2});  // now members only
    ASSERT_EQ(p_->cues().size(), 4u);
    // Pairs the cell with its placeholder, so each check shows that exactly one of the two carries
    // the name.
    const auto shows = [&](const Ref<CueValue>& c) {
        return std::make_pair(text(c, "name"), p_->cellPlaceholder(c, "name"));
    };
    using Shown = std::pair<std::string, std::string>;
    EXPECT_EQ(shows(x), Shown("", "Cue 1"));
    EXPECT_EQ(shows(y), Shown("", "Cue 1")) << "the same start time, the same number";
    EXPECT_EQ(shows(intro), Shown("Intro", ""));
    // The distinct start times are 2, 5 and 8, so the group at 8 is number 3. Intro uses up number
    // 2 although it shows its name, and the members' own time of 9 adds no number.
    EXPECT_EQ(shows(group), Shown("", "Cue 3"));
    EXPECT_EQ(shows(m2), Shown("", "Cue 3"));
    group->setCueName(std::string("Verse"));
    EXPECT_EQ(shows(group), Shown("Verse", ""));
    EXPECT_EQ(shows(m1), Shown("", "Verse"));
}

// A media cue's value cell shows its thumbnail while clips show as thumbnails (mode 1): the
// library item's icon, the stop glyph for an item whose icon is missing or unreadable, nothing
// without an item. Mode 0 shows the item's name; other modes show nothing.
TEST_F(CueCellsTest, MediaCuesShowThumbnailsOrNamesByClipDisplayMode) {
    auto media = cue(3, "Layer 1", kCueTypeMediaTrigger);
    EXPECT_FALSE(media->thumbnail());
    EXPECT_FALSE(p_->cellShowsImage(media, "value")) << "no media: the \"<Eject>\" placeholder";
    media->setFilePath(std::string("/tmp/cue-thumbnail.mov"));
    Ref<KXFile> item = media->fileObject();
    ASSERT_TRUE(item);
    // The uneven 8 by 6 size lets the checks below tell the decoded icon from another image and
    // notice swapped sides.
    Ref<ui::Image> icon = ui::Image::make(8, 6);
    ASSERT_TRUE(icon);
    item->setIcon(icon->pngData());
    Ref<ui::Image> shown = media->thumbnail();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 8);
    EXPECT_EQ(shown->height(), 6);
    // Refs compare by identity, so the checks against glyph need imageNamed to hand out the same
    // image object for the same name each time.
    const Ref<ui::Image> glyph = controlart::imageNamed("StopProgressTemplate");
    ASSERT_TRUE(glyph);
    // Covers an icon that is missing (no bytes) and one that is present but cannot be decoded
    // (seven bytes of plain text). Both must fall back to the glyph instead of giving no image.
    for (const Value::Data& stored : {Value::Data{}, Value::Data{'n', 'o', 't', ' ', 'p', 'n', 'g'}}) {
        item->setIcon(stored);
        EXPECT_EQ(media->thumbnail(), glyph) << stored.size();
    }
    struct Case {
        int64_t mode;
        bool image;
        std::string text;
    } cases[] = {{1, true, ""}, {0, false, "cue-thumbnail.mov"}, {2, false, ""}, {-1, false, ""}};
    // The item still holds the unreadable icon from the loop above, so the image reported for mode
    // 1 is the stop glyph. The text is empty in that mode, which keeps name and picture from
    // showing together.
    for (const auto& cs : cases) {
        p_->setClipDisplayMode(cs.mode);
        EXPECT_EQ(p_->cellShowsImage(media, "value"), cs.image) << cs.mode;
        EXPECT_EQ(text(media, "value"), cs.text) << cs.mode;
    }
    p_->setClipDisplayMode(1);
    EXPECT_FALSE(p_->cellShowsImage(media, "name")) << "only the value column";
    EXPECT_FALSE(p_->cellShowsImage(cue(4, "Float 1"), "value")) << "only media cues";
}

// Types text or numbers into each column as an editor would and reads the result from the cue or
// its cell. The edits run in order on one cue, so each starts from the state the one before it
// left.
TEST_F(CueCellsTest, EditsReachTheCueAndLockedCuesRefuseThem) {
    auto c = cue(10, "Float 1");
    p_->setTimeSignatureMode(CueTimeSignatureMode::Beats);
    // Reverses the beat display: (5 - 1) / 4 is a start time of 1.0. In SMPTE below, frame 15 of
    // 30 adds half a second to 1 and gives 1.5.
    p_->setCellValue(c, "time", Value("5"));
    EXPECT_DOUBLE_EQ(c->startTime(), 1.0);
    p_->setTimeSignatureMode(CueTimeSignatureMode::SMPTE);
    p_->setCellValue(c, "time", Value("00:00:01.15"));
    EXPECT_DOUBLE_EQ(c->startTime(), 1.5);
    // Text that is no number leaves the value at 0.25. A target can be given by title or by its
    // position in the targets menu: 0 is "None", 1 the separator, 2 the header and 3 "Float 1".
    // The header is refused in both forms, so "None" stays after its title and "Float 1" stays
    // after position 2. A null shown means the cell is not read after that edit.
    struct Edit {
        const char* column;
        Value typed;
        const char* shown;
    } edits[] = {
        {"name", Value("Intro"), "Intro"},
        {"value", Value("0.25"), "0.25"},
        {"value", Value("many"), "0.25"},
        {"enabled", Value("0"), nullptr},
        {"enabled", Value(int64_t(1)), nullptr},
        {"target", Value("None"), "None"},
        {"target", Value("Set Data-Source To Value"), "None"},
        {"target", Value(int64_t(3)), "Float 1"},
        {"target", Value(int64_t(2)), "Float 1"},
    };
    for (const auto& e : edits) {
        p_->setCellValue(c, e.column, e.typed);
        if (e.shown) {
            EXPECT_EQ(text(c, e.column), e.shown) << e.column << " " << e.typed.debugString();
        }
    }
    // The enabled column took "0" as text and then 1 as a number, so the cue ends enabled. Its
    // type is float again after passing through "None", because choosing "Float 1" sets it from
    // the data source.
    EXPECT_TRUE(c->enabled());
    EXPECT_EQ(c->type(), kCueTypeFloat);

    // Values by type: boolean, string, colour, and a possible value by its title.
    auto flag = cue(20, *p_->createDataSourceOfType(kCueTypeBool)->cueNodeName(), kCueTypeBool);
    p_->setCellValue(flag, "value", Value("on"));
    EXPECT_TRUE(flag->boolValue());
    auto words = p_->createDataSourceOfType(kCueTypeString);
    auto line = cue(21, *words->cueNodeName(), kCueTypeString);
    p_->setCellValue(line, "value", Value("hello"));
    EXPECT_EQ(line->stringValue(), "hello");
    auto tint = cue(22, *p_->createDataSourceOfType(kCueTypeColor)->cueNodeName(), kCueTypeColor);
    // A colour is typed as numbers separated by spaces, with red first and green second.
    p_->setCellValue(tint, "value", Value("1 0 0 1"));
    ASSERT_TRUE(tint->colorValue());
    EXPECT_DOUBLE_EQ(tint->colorValue()->red, 1);
    EXPECT_DOUBLE_EQ(tint->colorValue()->green, 0);
    // Two possible values are added so that index 1 exists. Once the source uses possible values,
    // typed text is matched against their titles and the cue stores the index, here 1, whose title
    // the cell then shows.
    words->addPossibleVal();
    words->addPossibleVal();
    words->setUsePossibleVals(true);
    const auto second = words->displayTitleForPossibleValAtIndex(1);
    ASSERT_TRUE(second);
    p_->setCellValue(line, "value", Value(*second));
    EXPECT_EQ(line->possibleValIndex(), 1);
    EXPECT_EQ(text(line, "value"), *second);

    // Locked: every column but the lock refuses, with the log line; the lock column unlocks.
    p_->setCellValue(c, "locked", Value(int64_t(1)));
    EXPECT_TRUE(c->locked());
    const double t = c->startTime();
    // Each column gets a capture of its own, so one refusal's log line cannot stand in for
    // another's. "9" differs from the name and the start time the cue has now, so an edit that got
    // through would show in the checks after the loop.
    for (const char* column : {"name", "time", "target", "value", "enabled"}) {
        logging::Capture log;
        p_->setCellValue(c, column, Value("9"));
        EXPECT_TRUE(log.contains("err: attempted to change setting of locked cue!")) << column;
    }
    EXPECT_EQ(c->cueName(), "Intro");
    EXPECT_DOUBLE_EQ(c->startTime(), t);
    EXPECT_TRUE(c->enabled());
    p_->setCellValue(c, "locked", Value("0"));
    EXPECT_FALSE(c->locked());
}

// The targets menu: "None", then the data sources under their header, then the layers under
// theirs; a placeholder stands for an empty part, and no header or placeholder can be chosen.
TEST_F(CueCellsTest, TheTargetsMenuHasHeadersAndPlaceholders) {
    // Builds a new menu on each call, so it follows data sources added or deleted in between. A
    // separator is written "-" and a disabled entry gets a leading "~", which lets one list of
    // strings check order, titles and what can be chosen.
    auto titles = [&] {
        std::vector<std::string> out;
        const Ref<ui::Menu> menu = p_->makeTargetsMenu();
        for (auto& item : menu->items())
            out.push_back(item->isSeparatorItem() ? "-" : (item->isEnabled() ? "" : "~") + item->title());
        return out;
    };
    const auto colours = p_->createDataSourceOfType(kCueTypeColor);
    EXPECT_EQ(titles(), (std::vector<std::string>{"None", "-", "~Set Data-Source To Value", "Float 1",
                                                  *colours->cueNodeName(), "-", "~No Layers"}));
    // The entry's tag carries the type of its data source, beside the title that carries its name.
    EXPECT_EQ(p_->makeTargetsMenu()->itemWithTitle(*colours->cueNodeName())->tag(), kCueTypeColor);
    for (auto& ds : p_->dataSources()) p_->deleteDataSource(ds);
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"None", "-", "~No Data-Sources - Configure In Inspector", "-", "~No Layers"}));
}

// Gives every selected cue a role: a is edited, b shares its old target, none has no target, far
// has another one, and group holds a member with the old target. Only the first three may change.
TEST_F(CueCellsTest, ATargetEditRetargetsOnlyTheChosenRowsThatFollowedTheEditedCue) {
    for (auto& old : p_->cues()) p_->deleteCues({old});
    auto other = p_->createDataSourceOfType(kCueTypeFloat);
    auto a = cue(1, "Float 1"), b = cue(2, "Float 1"), none = cue(3, "", kCueTypeNone),
         far = cue(4, *other->cueNodeName());
    // The helper takes a string and can only set an empty name, so the target is cleared here to
    // get a cue that truly has none.
    none->setTargetName(std::nullopt);
    auto member = cue(5, "Float 1");
    auto group = p_->createGroupForCues({member});
    p_->resortAndFilterCuesArray();
    auto outline = p_->outlineView();
    ASSERT_TRUE(outline);
    // Rows exist for the new cues and the group only after the reload, so rowForItem must come
    // after it.
    outline->reloadData();
    std::set<long> rows;
    for (auto& c : {a, b, none, far, group}) rows.insert(outline->rowForItem(c));
    outline->selectRowIndexes(rows, false);
    const std::string target = *p_->createDataSourceOfType(kCueTypeFloat)->cueNodeName();
    p_->setCellValue(a, "target", Value(target));
    EXPECT_EQ(a->targetName(), target);
    EXPECT_EQ(b->targetName(), target);
    EXPECT_EQ(none->targetName(), target) << "a cue without target follows";
    EXPECT_EQ(far->targetName(), other->cueNodeName()) << "another target stays";
    EXPECT_EQ(member->targetName(), "Float 1") << "groups are left alone";
    // Following the edit also gives the cue the new source's type: it goes from no type to float.
    EXPECT_EQ(none->type(), kCueTypeFloat);
}

// Checks the size of a step and then the move itself for each mode, with and without Option. The
// cue starts at 100 and the ten steps add up to about 16.7, so it stays well above zero.
TEST_F(CueCellsTest, ShiftArrowsMoveTheChosenCuesByOneStepOfTheTimeMode) {
    // With 4 beats and 4 divisions a measure step is 1 / (4 * 4) = 0.0625, and Option makes it one
    // beat, 1 / 4. In beats the step is one division, 1 / 4, and Option takes a whole measure,
    // here 3 beats. SMPTE moves by one frame, 1 / 25 = 0.04, or by a second. Index and seconds
    // need no clock: 1 or 10, and 0.1 or 1.
    struct Case {
        CueTimeSignatureMode mode;
        int beats;
        double fps;
        bool option;
        double step;
    } cases[] = {
        {CueTimeSignatureMode::Measures, 4, 30, false, 0.0625}, {CueTimeSignatureMode::Measures, 4, 30, true, 0.25},
        {CueTimeSignatureMode::Beats, 3, 30, true, 3},          {CueTimeSignatureMode::Beats, 4, 30, false, 0.25},
        {CueTimeSignatureMode::SMPTE, 4, 25, false, 0.04},      {CueTimeSignatureMode::SMPTE, 4, 25, true, 1},
        {CueTimeSignatureMode::Index, 4, 30, false, 1},         {CueTimeSignatureMode::Index, 4, 30, true, 10},
        {CueTimeSignatureMode::Seconds, 4, 30, false, 0.1},     {CueTimeSignatureMode::Seconds, 4, 30, true, 1},
    };
    auto outline = p_->outlineView();
    ASSERT_TRUE(outline);
    auto c = cue(100, "Float 1");
    for (const auto& cs : cases) {
        p_->setTimeSignatureMode(cs.mode);
        p_->setClockBeatsPerMeasure(cs.beats);
        p_->setClockDivisions(4);
        p_->setDisplayFPS(cs.fps);
        EXPECT_NEAR(p_->arrowStep(cs.option), cs.step, 1e-12) << int(cs.mode) << " " << cs.option;
        // The cue's time changed in the pass before, so its row is looked up and selected afresh.
        outline->reloadData();
        outline->selectRowIndexes({outline->rowForItem(c)}, false);
        const double before = c->startTime();
        const uint32_t flags = uint32_t(ui::kShiftKeyMask) | (cs.option ? uint32_t(ui::kAlternateKeyMask) : 0u);
        // The first argument false moves the cue earlier. A true result means the key was used up
        // by the list.
        EXPECT_TRUE(p_->arrowKeyPressed(false, flags));
        EXPECT_NEAR(c->startTime(), before - cs.step, 1e-9) << int(cs.mode);
    }
    // Without Shift the arrow is the view's.
    outline->reloadData();
    outline->selectRowIndexes({outline->rowForItem(c)}, false);
    const double before = c->startTime();
    EXPECT_FALSE(p_->arrowKeyPressed(true, 0));
    EXPECT_EQ(c->startTime(), before);
}

// Runs the Return shortcuts and the context menu on selected rows. The counts build on each other:
// five cues, six after Command-Return, five again once two of them become one group.
TEST_F(CueCellsTest, ReturnAndTheContextMenuActOnTheChosenRows) {
    auto outline = p_->outlineView();
    ASSERT_TRUE(outline);
    // The search leaves one visible cue, so the check after Command-Return can see that the
    // shortcut also clears the search text.
    p_->setSearchText("0.75");
    ASSERT_EQ(p_->sortedFilteredCues().size(), 1u);
    p_->returnKeyPressed(ui::kCommandKeyMask);
    EXPECT_EQ(p_->searchText(), "");
    EXPECT_EQ(p_->cues().size(), 6u) << "Command-Return makes a cue";

    auto menu = p_->makeContextMenu();
    std::vector<std::string> titles;
    for (auto& item : menu->items())
        if (!item->isSeparatorItem()) titles.push_back(item->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Copy", "Paste", "Group", "Group by Time", "Enable", "Disable", "Lock",
                                                "Unlock", "Inspect Media", "Set to Layer's Clip", "Expand All",
                                                "Collapse All", "Add Data Source", "Delete"}));
    // The ASSERT leaves only this lambda, not the test, so a missing title is reported and the
    // steps after it still run. The one menu serves all choices, because its actions read the
    // selection when they are performed.
    auto choose = [&](const char* title) {
        auto item = menu->itemWithTitle(title);
        ASSERT_TRUE(item) << title;
        item->performAction();
    };
    outline->reloadData();
    outline->selectRowIndexes({1, 2}, false);
    // A copy of the sorted list taken while row i is still picked[i]. It keeps naming the same
    // cues after grouping has changed the rows.
    const auto picked = p_->sortedFilteredCues();
    choose("Lock");
    EXPECT_TRUE(picked[1]->locked() && picked[2]->locked());
    EXPECT_FALSE(picked[0]->locked());
    outline->selectRowIndexes({1, 2}, false);
    choose("Unlock");
    outline->selectRowIndexes({1, 2}, false);
    choose("Disable");
    EXPECT_FALSE(picked[1]->enabled());
    outline->selectRowIndexes({1, 2}, false);
    choose("Group");
    EXPECT_EQ(p_->cues().size(), 5u) << "two cues became one group";
    auto group = picked[1]->parentCue();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->subCues(), (std::vector<Ref<CueValue>>{picked[1], picked[2]}));
    // The group starts at the time of its first member.
    EXPECT_DOUBLE_EQ(group->startTime(), picked[1]->startTime());
    menu->itemWithTitle("Add Data Source")->submenu()->itemWithTitle("Color")->performAction();
    EXPECT_TRUE(p_->findDataSourceWithName("Color 1"));

    // Shift-Return moves the time to the first chosen cue.
    outline->reloadData();
    // picked[3] is still a top-level cue, since only picked[1] and picked[2] went into the group.
    outline->selectRowIndexes({outline->rowForItem(picked[3])}, false);
    p_->setPaused(true);
    p_->returnKeyPressed(ui::kShiftKeyMask);
    EXPECT_DOUBLE_EQ(p_->syncTime(), picked[3]->startTime());
}

// Selects cues, groups them by start time and checks each group's members, time, name and trigger.
// A second round then shows that a group already in the selection is filled instead of being
// wrapped in a new one.
TEST_F(CueCellsTest, GroupByTimeMakesOneGroupPerStartTime) {
    for (auto& old : p_->cues()) p_->deleteCues({old});
    auto outline = p_->outlineView();
    ASSERT_TRUE(outline);
    // Sorts and reloads before asking for rows, because cues made or grouped since the last call
    // would otherwise have no row or an old one.
    auto choose = [&](const std::vector<Ref<CueValue>>& cues) {
        p_->resortAndFilterCuesArray();
        outline->reloadData();
        std::set<long> rows;
        for (auto& c : cues) rows.insert(outline->rowForItem(c));
        outline->selectRowIndexes(rows, false);
    };
    // Five cues at 1, 1, 2, 2 and 3 s: two groups of two and one of one, at their times, each
    // named after the first named cue of its run; the second run's enabled jump receiver moves
    // to its group.
    auto a = cue(1, "Float 1"), b = cue(1, "Float 1"), c = cue(2, "Float 1"), d = cue(2, "Float 1"),
         e = cue(3, "Float 1");
    // Only the second cue of the run at 1 s is named, so the group must look past the nameless
    // first one to be called "Intro".
    b->setCueName("Intro");
    d->jumpRxr()->setSrcString("/OSC/cue-tests/go");
    d->jumpRxr()->setEnabled(true);
    // Makes sure the receiver is live before grouping. Without this, the later check that d no
    // longer has one would prove nothing.
    ASSERT_TRUE(d->enabledReceiver());
    choose({a, b, c, d, e});
    p_->makeContextMenu()->itemWithTitle("Group by Time")->performAction();
    EXPECT_TRUE(outline->selectedRowIndexes().empty());
    auto top = p_->cues();
    ASSERT_EQ(top.size(), 3u);
    struct Expect {
        std::vector<Ref<CueValue>> members;
        double t;
        std::optional<std::string> name;
        bool receiving;
    } expected[] = {{{a, b}, 1, "Intro", false}, {{c, d}, 2, std::nullopt, true}, {{e}, 3, std::nullopt, false}};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(top[i]->isGroup()) << i;
        EXPECT_EQ(top[i]->subCues(), expected[i].members) << i;
        EXPECT_DOUBLE_EQ(top[i]->startTime(), expected[i].t);
        EXPECT_EQ(top[i]->cueName(), expected[i].name) << i;
        EXPECT_EQ(top[i]->enabledReceiver(), expected[i].receiving) << i;
        EXPECT_TRUE(outline->isItemExpanded(top[i])) << i;
    }
    EXPECT_FALSE(d->enabledReceiver()) << "the group took the cue's trigger over";
    EXPECT_EQ(top[1]->jumpRxr()->srcString(), "/OSC/cue-tests/go");

    // A run that holds a group reuses it: a new cue at 2 s joins the second group.
    auto f = cue(2, "Float 1");
    // top[1] is the group at 2 s and f starts at the same time, so both fall into one run and the
    // count of top-level cues stays at three.
    choose({top[1], f});
    p_->autoGroupChosenCues();
    ASSERT_EQ(p_->cues().size(), 3u);
    EXPECT_EQ(top[1]->subCues(), (std::vector<Ref<CueValue>>{f, c, d})) << "inserted first";
    EXPECT_FALSE(top[1]->deleted());
}

// Passes cues through a pasteboard and drops them between rows or onto a group. In acceptDrop a
// null item means a drop between rows, the number is the row, and the last argument asks for
// copies instead of a move.
TEST_F(CueCellsTest, DraggedCuesMoveWithinTheListAndCopyFromElsewhere) {
    for (auto& old : p_->cues()) p_->deleteCues({old});
    // (on targets of their own: drops quantise cues of one target that share a frame)
    auto a = cue(10, "Float 1"), b = cue(20, *p_->createDataSourceOfType(kCueTypeFloat)->cueNodeName()),
         c = cue(30, *p_->createDataSourceOfType(kCueTypeFloat)->cueNodeName());
    auto pb = ui::Pasteboard::pasteboardWithUniqueName();
    c->setLocked(true);
    EXPECT_FALSE(p_->writeCuesToPasteboard({c}, *pb)) << "locked cues do not drag";
    c->setLocked(false);

    // c dropped between rows, after a: it moves there (one list, no copy).
    ASSERT_TRUE(p_->writeCuesToPasteboard({c}, *pb));
    // Row 1 lies just below a, so c takes a's start time of 10. The count stays at three because
    // the cue itself moves.
    EXPECT_TRUE(p_->acceptDrop(*pb, nullptr, 1, false));
    EXPECT_EQ(p_->cues().size(), 3u);
    EXPECT_DOUBLE_EQ(c->startTime(), 10);
    // With copy: two new cues keep their spacing from the drop time (b's, the cue before the
    // drop row), the originals stay.
    ASSERT_TRUE(p_->writeCuesToPasteboard({a, b}, *pb));
    EXPECT_TRUE(p_->acceptDrop(*pb, nullptr, 3, true));
    auto all = p_->cues();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_DOUBLE_EQ(a->startTime(), 10);
    EXPECT_DOUBLE_EQ(b->startTime(), 20);
    std::vector<Ref<CueValue>> copies;
    // The copies are what is left once the three known cues are skipped. They are expected in time
    // order, near 20 and 30, and the tolerance of 0.1 leaves room for the small shifts a drop can
    // make to whole frames.
    for (auto& x : all)
        if (x != a && x != b && x != c) copies.push_back(x);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NEAR(copies[1]->startTime() - copies[0]->startTime(), 10, 0.1);
    EXPECT_NEAR(copies[0]->startTime(), 20, 0.1);

    // A drag that ended elsewhere leaves nothing to move: another list's drop is copied.
    ASSERT_TRUE(p_->writeCuesToPasteboard({a}, *pb));
    // Ending the session makes the list forget that a was being dragged. If it did not, the next
    // drop without copy would move a instead of bringing in the other list's cue.
    p_->dragSessionEnded();
    auto other = CuesPlugin::make();
    list_->pluginArray()->lockAddObject(other);
    auto theirs = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(other->writeCuesToPasteboard({other->cues().back()}, *theirs));
    const size_t before = p_->cues().size();
    EXPECT_TRUE(p_->acceptDrop(*theirs, nullptr, 5, false));
    EXPECT_EQ(p_->cues().size(), before + 1);
    EXPECT_DOUBLE_EQ(a->startTime(), 10) << "the stale drag did not move";

    // A group dropped onto itself with another cue: the group stays, the cue joins it.
    auto group = p_->createGroupForCues({b});
    p_->resortAndFilterCuesArray();
    // The payload holds the drop target itself beside c. The group must be left out of the move,
    // or it would be removed from the list to become its own member.
    ASSERT_TRUE(p_->writeCuesToPasteboard({group, c}, *pb));
    EXPECT_TRUE(p_->acceptDrop(*pb, group, 0, false));
    auto top = p_->cues();
    EXPECT_NE(std::find(top.begin(), top.end(), group), top.end()) << "the target group stays listed";
    EXPECT_EQ(c->parentCue(), group);
    EXPECT_EQ(std::find(top.begin(), top.end(), c), top.end());

    // Foreign payloads are refused and change nothing.
    const size_t kept = p_->cues().size();
    Value strings = Value::array();
    strings.push_back(Value("NSKeyedArchiver"));
    // One payload is not an array, the other is an array whose entry is no cue. Copying is asked
    // for, so an accepted payload would show as a higher cue count.
    for (const Value& payload : {Value("cue"), strings}) {
        pb->declareTypes({CuesPlugin::kCueDragType});
        pb->setPropertyList(payload, CuesPlugin::kCueDragType);
        EXPECT_FALSE(p_->acceptDrop(*pb, nullptr, 0, true)) << payload.debugString();
    }
    EXPECT_EQ(p_->cues().size(), kept);
}

// Drops library paths first on the list, where each path makes a media cue, and then on a media
// cue, which takes the path without a new cue being made.
TEST_F(CueCellsTest, LibraryItemsDroppedMakeMediaCuesOrRetargetOne) {
    for (auto& old : p_->cues()) p_->deleteCues({old});
    auto pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->declareTypes({CuesPlugin::kLibraryDragType});
    Value paths = Value::array();
    paths.push_back(Value("/tmp/one.mov"));
    paths.push_back(Value("/tmp/two.mov"));
    pb->setPropertyList(paths, CuesPlugin::kLibraryDragType);
    EXPECT_TRUE(p_->acceptDrop(*pb, nullptr, -1, false));
    auto made = p_->cues();
    ASSERT_EQ(made.size(), 2u);
    for (auto& m : made) EXPECT_EQ(m->type(), kCueTypeMediaTrigger);
    EXPECT_EQ(made[0]->filePath(), "/tmp/one.mov");
    EXPECT_DOUBLE_EQ(made[1]->startTime() - made[0]->startTime(), 2.0) << "an item without duration spans 2 s";
    // The drop is shown by its first new cue, alone in the selection.
    auto selected = [&] {
        // Turns the selected rows back into cues, so the checks do not depend on where the new
        // cues were sorted in.
        std::vector<Ref<CueValue>> out;
        for (long row : p_->outlineView()->selectedRowIndexes())
            out.push_back(std::dynamic_pointer_cast<CueValue>(p_->outlineView()->itemAtRow(row)));
        return out;
    };
    EXPECT_EQ(selected(), (std::vector<Ref<CueValue>>{made[0]}));
    // Onto a media cue: it takes the first path and is the one selected.
    Value one = Value::array();
    one.push_back(Value("/tmp/three.mov"));
    pb->setPropertyList(one, CuesPlugin::kLibraryDragType);
    EXPECT_TRUE(p_->acceptDrop(*pb, made[1], 0, false));
    EXPECT_EQ(made[1]->filePath(), "/tmp/three.mov");
    EXPECT_EQ(selected(), (std::vector<Ref<CueValue>>{made[1]}));
    EXPECT_EQ(p_->cues().size(), 2u);
    pb->setPropertyList(Value::array(), CuesPlugin::kLibraryDragType);
    EXPECT_FALSE(p_->acceptDrop(*pb, nullptr, 0, false)) << "no paths";
}

// A dragged cue carries a receiver whose kind follows the cue's type, with index sharing the float
// kind and event the boolean one. Media cues and cues without a target give no drag data.
TEST_F(CueCellsTest, AControlDragGivesAReceiverOfTheCuesDataSource) {
    struct Case {
        int64_t type;
        const char* kind;  // nullptr: no drag
    } cases[] = {
        {kCueTypeFloat, "FloatNodeReceiver"},   {kCueTypeIndex, "FloatNodeReceiver"},
        {kCueTypeBool, "BoolNodeReceiver"},     {kCueTypeColor, "ColorNodeReceiver"},
        {kCueTypeString, "StringNodeReceiver"}, {kCueTypeEvent, "BoolNodeReceiver"},
        {kCueTypeMediaTrigger, nullptr},
    };
    for (const auto& cs : cases) {
        // The test makes no data source called "Fader", so the address has to come from the
        // plugin's name and the cue's target name.
        auto c = cue(1, "Fader", cs.type);
        auto data = p_->dataSourceDragData(c);
        ASSERT_EQ(data.has_value(), cs.kind != nullptr) << cs.type;
        if (!data) continue;
        auto drag = dragpayloads::decodeDataSource(*data);
        ASSERT_TRUE(drag) << cs.type;
        EXPECT_EQ(drag->className, cs.kind);
        EXPECT_EQ(drag->snapshot["src"].toString(), "/" + p_->pluginName() + "/Fader");
    }
    auto untargeted = cue(2, "", kCueTypeFloat);
    untargeted->setTargetName(std::nullopt);
    EXPECT_FALSE(p_->dataSourceDragData(untargeted));
}

// Works through the clip menu of one media cue: choosing an item sets its path, "<Eject>" clears
// it, and a locked cue refuses both the change and the clearing until it is unlocked.
TEST_F(CueCellsTest, TheClipMenuOfAMediaCueSetsOrEjectsItsItem) {
    auto media = cue(70, "Layer 1", kCueTypeMediaTrigger);
    media->setFilePath(std::string("/tmp/one.mov"));
    auto outline = p_->outlineView();
    ASSERT_TRUE(outline);
    outline->reloadData();
    const long row = outline->rowForItem(media);
    EXPECT_FALSE(p_->makeClipMenu(0)) << "a float cue has no clip menu";
    // The menu must be made before fileMenuUsed is called, because that call gets only a menu item
    // and the cue it acts on comes from the row given here.
    auto menu = p_->makeClipMenu(row);
    ASSERT_TRUE(menu && menu->numberOfItems() >= 1);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "<Eject>");
    // A library item of the menu (its path as represented object), then "<Eject>".
    auto item = ui::MenuItem::initWithTitle("two");
    item->setRepresentedObject(KXFilePathObject::make("/tmp/two.mov"));
    p_->fileMenuUsed(item.get());
    EXPECT_EQ(media->filePath(), "/tmp/two.mov");
    auto header = ui::MenuItem::initWithTitle("Page 1");
    p_->fileMenuUsed(header.get());
    EXPECT_EQ(media->filePath(), "/tmp/two.mov") << "a titled entry without an item does nothing";
    media->setLocked(true);
    menu->itemAtIndex(0)->performAction();
    EXPECT_EQ(media->filePath(), "/tmp/two.mov") << "a locked cue keeps its item";
    media->setLocked(false);
    menu->itemAtIndex(0)->performAction();
    // Ejecting leaves the cue with no path at all, which is not the same as an empty one.
    EXPECT_FALSE(media->filePath());
}
