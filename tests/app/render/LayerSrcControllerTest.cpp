// The source tab's render size and rate: typed texts, intervals and snapshots that are zero,
// negative, huge or not finite never reach the player.

#include <cmath>
#include <limits>

#include "RenderTestSupport.h"

namespace {
using namespace rendertest;

// A player that records what it is given.
class RecordingSource : public Object, public LayerFrameSource {
public:
    static Ref<RecordingSource> make() { return makeObject<RecordingSource>(); }
    // No frame is needed, since these tests look only at the values handed to the player.
    Ref<KXFrame> allocAndRenderFrame() override { return nullptr; }
    gfx::Size playerSize() const override { return size; }
    void setPlayerSize(gfx::Size s) override { size = s; }
    double playerFPS() const override { return fps; }
    void setPlayerFPS(double f) override { fps = f; }
    int sourceTypeNumber() const override { return type; }
    std::string currentFileName() const override { return file; }
    void setUIItemDescription(const std::string& d) override { description = d; }
    // Only counts the call and leaves size and rate alone, so a rate seen after a reset was set by
    // the controller.
    void resetToDefault() override { ++resets; }
    int resets = 0;
    // The starting size and rate differ from those the tests load, so a load that did nothing
    // would show.
    gfx::Size size{640, 480};
    double fps = 30;
    int type = 0;
    std::string file, description;
};

TEST(LayerSrcControllerFields, SizesAndRatesAreClampedOrRefused) {
    // The controller works without a layer; size and rate go to the player attached next.
    Ref<LayerSrcController> src = LayerSrcController::initWithLayer(nullptr);
    Ref<RecordingSource> player = RecordingSource::make();
    src->setFilePlayer(player);

    struct SizeCase {
        const char* width;
        const char* height;
        gfx::Size expected;
    };
    // Typed sides follow the rules of the group's fields: expressions are worked out, the result
    // is kept within 1 to 16384, and text without a number gives 1.
    const SizeCase sizes[] = {
        {"1920/2", "540", {960, 540}},
        {"0", "-5", {1, 1}},
        {"99999*99999", "720", {16384, 720}},
        {"12px", "nonsense", {12, 1}},
    };
    for (const auto& test : sizes) {
        src->sizeFieldsUsed(test.width, test.height);
        EXPECT_EQ(player->size, test.expected) << test.width << " x " << test.height;
    }

    struct RateCase {
        const char* text;
        bool taken;
        // The rate the player has afterwards. For a refused text that is the rate of the row
        // before, so the order of the rows matters.
        double fps;
    };
    // Unlike the canvas's field, this one takes 0. The next three rows are refused and leave that
    // 0 in place; 120/4 then sets 30, which "inf" leaves alone.
    const RateCase rates[] = {
        {"60", true, 60},  {"0", true, 0},      {"-1", false, 0},   {"1e30", false, 0},
        {"nan", false, 0}, {"120/4", true, 30}, {"inf", false, 30},
    };
    for (const auto& test : rates) {
        EXPECT_EQ(src->rateFieldUsed(test.text), test.taken) << test.text;
        EXPECT_EQ(player->fps, test.fps) << test.text;
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rate would be one divided by the interval, so 1e-30 would ask for 1e30 frames a second.
    // An interval of 0 is not in this list because it is accepted, as the snapshot test shows.
    for (double interval : {-1.0, 1e-30, nan, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(src->_setRenderInterval(interval)) << interval;
    EXPECT_TRUE(src->_setRenderInterval(0.04));
    EXPECT_DOUBLE_EQ(player->fps, 25);
}

TEST(LayerSrcControllerFields, SnapshotsRoundTripAndBadValuesKeepTheCurrent) {
    Ref<LayerSrcController> src = LayerSrcController::initWithLayer(nullptr);
    Ref<RecordingSource> player = RecordingSource::make();
    src->setFilePlayer(player);
    // Set on the player directly, so the snapshot has to read the player's present values: a rate
    // of 50 is stored as the interval 0.02.
    player->size = {800, 600};
    player->fps = 50;
    const Value snap = src->createSnapshot();
    EXPECT_EQ(snap["wide"], Value(int64_t(800)));
    EXPECT_DOUBLE_EQ(snap["RndInt"].toDouble(), 0.02);

    // A second controller and player, still at 640 by 480 and 30, so the values found afterwards
    // must come from the load.
    Ref<LayerSrcController> restored = LayerSrcController::initWithLayer(nullptr);
    Ref<RecordingSource> other = RecordingSource::make();
    restored->setFilePlayer(other);
    restored->loadSnapshot(snap);
    EXPECT_EQ(other->size, (gfx::Size{800, 600}));
    EXPECT_DOUBLE_EQ(other->fps, 50);

    // Zero, huge, negative, text and NaN are tried in turn. A tiny positive interval is refused as
    // well as a negative one, since its rate would be out of range.
    const Value bad[] = {
        Value::dictionary({{"wide", 0}, {"high", 600}, {"RndInt", 1e-30}}),
        Value::dictionary({{"wide", 1e12}, {"high", 1e12}, {"RndInt", -0.5}}),
        Value::dictionary({{"wide", "big"}, {"high", std::nan("")}, {"RndInt", "fast"}}),
    };
    // The loads run on one controller without a reset between them, so a bad value let through
    // would show in the checks that follow.
    for (const Value& snapBad : bad) {
        restored->loadSnapshot(snapBad);
        EXPECT_EQ(other->size, (gfx::Size{800, 600}));
        EXPECT_DOUBLE_EQ(other->fps, 50);
    }
    // The group's controller refuses an interval of 0, but here it is a valid value and is not
    // divided by: the player gets a rate of 0. The absent sides bring no size with them.
    restored->loadSnapshot(Value::dictionary({{"RndInt", 0.0}}));
    EXPECT_EQ(other->fps, 0) << "an interval of 0 means no rate";
}

// Each load sets which fields may be edited from the kind of source loaded (web pages keep the
// rate field, unknown kinds keep both) and the title and window title name what plays.
TEST(LayerSrcControllerFields, ALoadSetsTheEditableFieldsAndTitles) {
    Ref<LayerSrcController> src = LayerSrcController::initWithLayer(nullptr);
    Ref<RecordingSource> player = RecordingSource::make();
    src->setFilePlayer(player);
    src->updateUIItemDescriptionsWithLayerName("Intro");
    int refreshed = 0;
    // Counts the refreshes, to check below that each load asks for exactly one.
    src->setPanelRefresher([&] { ++refreshed; });
    using Fields = LayerSrcController::EditableFields;
    struct Case {
        int type;
        Fields expected;
    };
    // The order is part of the test, because some types keep what the load before left. Type 7
    // turns the first field on and keeps the second: after type 1, which leaves both off, it gives
    // true and false; after type 3, which leaves false and true, it gives true and true.
    const Case loads[] = {
        {9, {true, true}},  {1, {false, false}}, {7, {true, false}}, {10, {true, true}},  {7, {true, true}},
        {11, {true, true}}, {3, {false, true}},  {7, {true, true}},  {4, {false, false}}, {12, {false, false}},
        {2, {true, true}},  {0, {false, false}}, {5, {true, true}},  {6, {true, true}},   {8, {true, true}},
    };
    for (const Case& load : loads) {
        player->type = load.type;
        player->file = "clip.mov";
        src->filePlayerLoadedNewFile(*player);
        EXPECT_EQ(src->editableFields(), load.expected) << load.type;
    }
    EXPECT_EQ(refreshed, int(std::size(loads)));
    EXPECT_EQ(src->controllerTabTitle(), "Intro Src");
    // The window title adds the file name without its extension to the tab title.
    EXPECT_EQ(src->controllerWindowTitle(), "Intro Src: clip");
    player->file = "archive.tar.gz";
    // Only the last extension is dropped. No load was reported for this file, so the title is
    // built from the player's current name when asked for.
    EXPECT_EQ(src->controllerWindowTitle(), "Intro Src: archive.tar");
    player->file.clear();
    // With no file left, the ending changes from "Src" to "Source" and the window title has no
    // file part.
    src->filePlayerUserEjectedFile();
    EXPECT_EQ(src->controllerTabTitle(), "Intro Source");
    EXPECT_EQ(src->controllerWindowTitle(), "Intro Source");
    src->updateUIItemDescriptionsWithLayerName("");
    src->updateControllerTabTitle();
    EXPECT_EQ(src->controllerTabTitle(), "??? Source");
    // A source without an analysis and a withdrawn controller give none.
    EXPECT_TRUE(src->synopsisMetadataKeys().isNull());
    // Comes last because the controller is finished with after it; a later request for data must
    // still give null and not fail.
    src->prepareToBeDeleted();
    EXPECT_TRUE(src->allocLastSynopsisDataDict().isNull());
}

// A reset puts the player back and takes the rate of the default canvas rate, 0 without a usable
// one.
TEST(LayerSrcControllerFields, AResetTakesTheDefaultCanvasRate) {
    Ref<LayerSrcController> src = LayerSrcController::initWithLayer(nullptr);
    Ref<RecordingSource> player = RecordingSource::make();
    src->setFilePlayer(player);
    UserDefaults& defaults = UserDefaults::standard();
    // The defaults are shared by the whole process, so the stored rate is kept here and put back
    // at the end for the tests that follow.
    const Value kept = defaults.objectForKey("defaultCanvasFPS");
    const struct {
        Value stored;
        double fps;
    } cases[] = {{Value(24.0), 24}, {Value(), 0}, {Value(-5.0), 0}, {Value(60.0), 60}};
    for (const auto& test : cases) {
        // Set before each reset, so that an expected 0 has to be written by the controller and
        // cannot be left over.
        player->fps = 30;
        defaults.setObject("defaultCanvasFPS", test.stored);
        src->resetToDefault();
        EXPECT_EQ(player->fps, test.fps);
    }
    // One reset for each of the four cases: the player is reset even when the stored rate is
    // unusable.
    EXPECT_EQ(player->resets, 4);
    defaults.setObject("defaultCanvasFPS", kept);
}

// The player's controls are described after the layer, also a player given later and after a
// rename.
TEST(LayerSrcControllerFields, ThePlayersControlsAreNamedAfterTheLayer) {
    Ref<Layer> layer = Layer::create();
    Ref<RecordingSource> first = RecordingSource::make(), second = RecordingSource::make();
    // Attached while the layer has no name yet; the naming that follows must reach the player
    // already there.
    layer->srcController()->setFilePlayer(first);
    layer->setLayerName("Intro");
    EXPECT_EQ(first->description, "Layer 'Intro' Src Controls");
    // No naming follows here, so attaching alone has to pass on the description.
    layer->srcController()->setFilePlayer(second);
    EXPECT_EQ(second->description, "Layer 'Intro' Src Controls");
    layer->setLayerName("Outro");
    EXPECT_EQ(second->description, "Layer 'Outro' Src Controls");
    // Withdraws the layer's taps and nodes, which are found by name across the process and would
    // otherwise keep "Outro" taken.
    layer->prepareToBeDeleted();
}

}  // namespace
