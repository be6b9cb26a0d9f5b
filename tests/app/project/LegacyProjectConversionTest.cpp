/*
 * Converts older project files of two generations and reads the results back. A Python script
 * writes the input files, so the readers face data that this program's own writers did not make.
 * The rule tests call single mapping functions; the others convert a file or a value and then
 * decode the property list and the archives nested in it. Alerts go to a presenter that records
 * them and replies with the fixture's answer, so a test sets that answer before it converts. The
 * two conversions form a chain: what the older generation yields still has no version and goes
 * through the channel conversion next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/assets/AssetMgrVidFX.h"
#include "app/effects/core/VidFXAssetRef.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/project/LegacyProjectConversion.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
// Reads in binary mode, so that comparing a source before and after a conversion covers every
// byte. A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Older project files as another program writes them: Python's plistlib, the keyed archive
// built by hand with its UIDs in a binary property list.
void writeFixtures(const std::string& folder) {
    const std::string script = folder + "/make.py";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python runs it. Show.jexo5 and Kinds.jexo are written as XML, Tour.jexo as binary.
    // UIDs exist in binary property lists alone, so the small archives are dumped as binary and
    // embedded as data.
    std::ofstream(script) << R"PY(import plistlib, sys
folder = sys.argv[1]
archive = plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000,
    "$top": {"root": plistlib.UID(1)},
    "$objects": ["$null",
        {"NS.keys": [plistlib.UID(2)], "NS.objects": [plistlib.UID(3)], "$class": plistlib.UID(4)},
        "src", "/MIDI/Pad/ch. 4/note 60",
        {"$classname": "NSDictionary", "$classes": ["NSDictionary", "NSObject"]}]},
    fmt=plistlib.FMT_BINARY)
foreign = plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000,
    "$top": {"root": plistlib.UID(1)},
    "$objects": ["$null", {"NS.string": "/MIDI/Pad/ch. 4/x", "$class": plistlib.UID(2)},
        {"$classname": "NSTask", "$classes": ["NSTask", "NSObject"]}]},
    fmt=plistlib.FMT_BINARY)
nopvn = {
    "prsts": {"rows": [{"src": "/MIDI/nanoKONTROL2/ch. 0/ctrl [1]"}, {"src": "/MIDI/IAC Bus 1/ch. 2 3/x"}]},
    "projPages": {"type": 12, "contents": []},
    "vidins": [],
    "plugins": [{"kind": "CuesPlugin", "lclPrsts": {"prsts": [
        {"name": "kept", "snap": {"cues": {"lclPrsts": [1], "rows": 2}}},
        {"name": "dropped", "snap": {"other": 1}}]}}],
    "archived": archive, "foreign": foreign, "blob": b"not an archive",
}
plistlib.dump(nopvn, open(folder + "/Show.jexo5", "wb"))
old = {
    "pageControllerSetup": {"pages": [{"name": "Page A", "uniqueFileId": 7, "contents": [
        0,
        {"uniqueFileId": 12, "fullPath": "/media/a.mov", "name": "a.mov", "kxFileType": 0,
         "movieProps": {"allowLiveUpdating": False}},
        {"uniqueFileId": 13, "fullPath": "/media/t.txt", "name": "Words", "kxFileType": 3,
         "movieProps": {"storeStringWithSetFileFlag": True, "myString": "Hello"}},
        "junk"]}]},
    "presets": [{"KXPMNameKey": "Intro", "compositorSnapshot": {"layerSnapArray": [
        {"layerName": "Layer 1", "groupFlag": False, "sourceDict": {"sourceFileID": 12},
         "movieSourceDict": {"speedSlider": {"behaviorFlag": 0, "value": 0.5},
                             "playOnceButton": {"buttonValue": 0}, "rLoopButton": {"buttonValue": 1},
                             "pauseToggleControl": {"buttonValue": 1}},
         "sizeController": {"layerPosMode": 2, "layerSizeMode": 7}, "dFactor": 771,
         "alphaSlider": {"behaviorFlag": 0, "value": 0.25},
         "fxChainSnapshot": [{"fxNameString": "CIColorInvert", "collapsedFlag": True},
                             {"fxNameString": "Comps/Blur.qtz", "attributeLoader": {"attributeDicts": []}}]},
        {"layerName": "Group", "groupFlag": True, "layerArray": [{"layerName": "Inner"}]}]},
     "PMSnapshot": [
        {"superSnap": {"name": "Sticky", "windowTitle": "Notes"}, "componentArray": [{"stickyString": "hi"}]},
        {"superSnap": {"name": "Gizmo", "windowTitle": "Old"}},
        {"superSnap": {"name": "Sticky"}}]}, 5],
    "layerChainManagerSnapshot": [{"KXPMNameKey": "Glow", "snapshot": [{"fxNameString": "CIBloom"}]},
                                  {"snapshot": []}],
}
plistlib.dump(old, open(folder + "/Tour.jexo", "wb"), fmt=plistlib.FMT_BINARY)
key = lambda k: {"triggerMode": 0, "syncArray": ["Keyboard", k]}
slider = lambda v: {"behaviorFlag": 0, "value": v}
def plugin(kind, components=(), **keys):
    return dict(superSnap={"name": kind, "windowTitle": kind + " 1"},
                componentArray=[dict(c, restore=1) for c in components], **keys)
kinds = {
    "pageControllerSetup": {"pages": [{"name": "P", "uniqueFileId": 1, "contents": [
        {"uniqueFileId": 2, "fullPath": "/m/t.txt", "kxFileType": 3, "movieProps": {"useStyle": 1,
         "styleName": "Bold", "QCAttributeSnapshot": {"Bold": {"attributeDicts": {"size": slider(0.3)}}}}},
        {"uniqueFileId": 3, "fullPath": "/m/i.png", "kxFileType": 6, "movieProps": {"useStyle": 1, "styleName": "Frame"}},
        {"uniqueFileId": 4, "fullPath": "/m/c.qtz", "kxFileType": 1,
         "movieProps": {"useStyle": 1, "QCAttributeSnapshot": {"attributeDicts": {"amount": slider(0.7)}}}}]}]},
    "presets": [{"KXPMNameKey": "Kinds", "compositorSnapshot": {"layerSnapArray": [{"layerName": "L",
        "fxChainSnapshot": [{"fxNameString": "/Library/Comps/Blur.qtz",
                             "attributeLoader": {"attributeDicts": {"radius": slider(0.2)}}},
                            {"fxNameString": "Comps/Gone.qtz", "attributeLoader": {"attributeDicts": {}}},
                            {"fxNameString": "CIBloom", "attributeLoader": {"intensity": slider(0.9)}}],
        "localPresetView": {"readWriteButton": {"buttonValue": 0}, "itemArray": [
            {"superSnap": {"title": "Soft"}, "storedSnapshot": {"chain": [{"fxNameString": "CIBloom"}], "x": 1}}]}}]},
     "PMSnapshot": [
        plugin("PreviewWindow", [{"componentName": "previewed layer", "lastSelectedName": "Layer 2"},
                                 {"componentName": "jog/scratch button", "jogScratchButton": 0}]),
        plugin("TwoChannelMixer", [{"componentName": "Auto-Fade?", "autoFadeButton": 1},
                                   {"componentName": "Fade curves", "leftSpline": {"splineSnapsArray": []}}],
               sourceLayers={"leftMenuController": {"lastSelectedName": "A"},
                             "rightMenuController": {"lastSelectedName": "B"}}),
        plugin("AudioAnalysis", [{"componentName": "input settings", "inputDeviceName": "Mic"},
                                 {"componentName": "output settings", "passThruAudio": False, "outputDeviceName": "Out"},
                                 {"componentName": "analysis bands", "viewSlices": [{"bqFreq": 880}, {}]}]),
        plugin("WiiMote", detectButton={"buttonValue": 1}, nunPitchInvert=True, wiiYawOffset=0.25,
               leds={"led1": 1, "led3": 1}),
        plugin("Waveform", [{"componentName": "wave settings", "waveType": 2},
                            {"componentName": "slider settings", "frequencySlider": slider(0.0)}]),
        plugin("Waveform", [{"componentName": "wave settings"}]),
        plugin("Oscillator", [{"componentName": "wave settings", "theSpline": {}}],
               loopModeStopButton={"buttonValue": 1}, loopModeLoopButton={"buttonValue": 0}),
        plugin("StepSequencer", localPreset={"numberRows": 4, "stepValues": [{"val": 0.5, "enabled": True}]},
               localPresetView={"readWriteButton": {"buttonValue": 0}, "itemArray": [
                   {"superSnap": {"title": "S"}, "storedSnapshot": {"stepValues": [{"val": 1.0}],
                                                                    "transportControls": {}}}]}),
        plugin("MediaBin", gridView={"numberOfColumns": 6, "showFileNamesButton": 1},
               triggerListenersController={"itemArray": [{"syncArray": ["Keyboard", "q"]}],
                                           "nextPageButton": key("n")},
               layerController={"nextTriggerRow": 1, "layerQueueArray": [
                   {"layerName": "One", "active": True, "superSnap": key("1")},
                   {"layerName": "Two", "active": False}]},
               pageSettingsDict={"PageVisible-9": False, "PageVisible-8": True, "Other": False},
               currentPageId=5,
               pageTabsView={"pageTabsArray": [{"pageId": 5, "superSnap": dict(key("p"), title="Fives")}]})]}],
}
plistlib.dump(kinds, open(folder + "/Kinds.jexo", "wb"))
)PY";
    // Needs python3 on the path. The quotes let the folder contain spaces. A failed assertion
    // returns from this helper only; because it happens during SetUp, gtest then skips the test
    // body.
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + folder + "'").c_str()), 0);
}

// Gives each test the written files, a list of the alerts shown and a settable reply to them.
class LegacyProjectConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::makeTempFolder("legacy");
        writeFixtures(folder);
        // The presenter captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed. The answer is read when an alert appears, so a change in mid-test holds from
        // the next alert on.
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            // Keeps the title and the first 40 characters of the message. The tests therefore
            // compare the beginning of the text and not the whole.
            alerts.push_back(r.title + ": " + r.message.substr(0, 40));
            return KXAlertAnswer{answer};
        });
    }
    void TearDown() override { alertpanel::presenter.reset(); }
    std::string folder;
    std::vector<std::string> alerts;
    int answer = kAlertDefaultReturn;
};
}  // namespace

TEST(LegacyProjectConversionRulesTest, TheChannelComponentOfAMidiSourceGoesOneUp) {
    struct Case {
        const char* src;
        std::optional<std::string> converted;
    } cases[] = {
        {"/MIDI/nanoKONTROL2/ch. 0/ctrl [1]", "/MIDI/nanoKONTROL2/ch. 1/ctrl [1]"},
        {"/MIDI/IAC Bus 1/ch. 9/note 60", "/MIDI/IAC Bus 1/ch. 10/note 60"},
        {"/midi/Pad/ch. 15/ctrl", "/midi/Pad/ch. 16/ctrl"},
        {"/MIDI/Pad/ch. 099/x", "/MIDI/Pad/ch. 100/x"},
        {"/MIDI/IAC Bus 1/ch. 2 3/x", std::nullopt},  // two runs of digits
        {"/MIDI/Pad/ch./x", std::nullopt},            // none
        {"/MIDI/ch. 0", std::nullopt},                // fewer than four components
        {"/OSC/Pad/ch. 0/x", std::nullopt},
        {"/MIDI/Pad 2/ctrl 7", std::nullopt},  // no channel component
        {"MIDI/Pad/ch. 0/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(legacyproject::midiSourceOneChannelUp(c.src), c.converted) << c.src;
}

TEST(LegacyProjectConversionRulesTest, OldSpeedsAndCompositionModesMapAsBefore) {
    struct Speed {
        double old, rate;
    } speeds[] = {{0.5, 0.5}, {0, 0}, {1, 1}, {0.75, 0.5 + 0.5 * std::log(1 + (std::sqrt(11.0) - 1)) / std::log(6.0)}};
    // Speeds of 0, 0.5 and 1 keep their value. Between 0.5 and 1 the rate follows a logarithm: for
    // 0.75 it is 0.5 + 0.5 * ln(3.3166) / ln(6), about 0.8346. The tolerance allows for rounding
    // in the logarithms.
    for (const Speed& s : speeds) EXPECT_NEAR(legacyproject::rateFromOldSpeed(s.old), s.rate, 1e-6) << s.old;
    struct Mode {
        Value mode, factor, kind, qc, ci;
        const char* name;
    } modes[] = {
        {Value(), Value(), Value(), Value(), Value(), "OpenGL- Add"},
        {Value(1), Value(772), Value(), Value(), Value(), "OpenGL- Add"},
        {Value(1), Value(771), Value(), Value(), Value(), "OpenGL- Over"},
        {Value(0), Value(), Value(), Value("Q"), Value("C"), "OpenGL- Add"},
        {Value(0), Value(), Value(1), Value("Glow"), Value("C"), "Glow"},
        {Value(0), Value(), Value(0), Value("Q"), Value("CIMultiply"), "CIMultiply"},
        {Value(0), Value(), Value(0), Value("Q"), Value(), "OpenGL- Add"},
        {Value(3), Value(771), Value(), Value(), Value(), "OpenGL- Add"},
    };
    // Mode 1 goes by the factor: 771 gives Over, 772 gives Add. Mode 0 goes by the kind: 1 takes
    // the qc name, 0 the ci name. A missing kind, a missing name or another mode such as 3 falls
    // back to Add, even when the factor is 771.
    for (const Mode& m : modes)
        EXPECT_EQ(legacyproject::compositionModeName(m.mode, m.factor, m.kind, m.qc, m.ci), m.name) << m.name;
}

TEST_F(LegacyProjectConversionTest, AFileWithoutAVersionOpensAsAnUpdatedCopyBesideIt) {
    const std::string source = folder + "/Show.jexo5";
    const std::string before = readAll(source);
    const std::string copy = legacyproject::convertMidiChannelFile(source);
    // The suffix goes before the extension, and the copy lies in the folder of its source.
    ASSERT_EQ(copy, folder + "/Show-updated.jexo5");
    // Nothing lies at the copy's path yet, so there is nothing to ask.
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(readAll(source), before);
    std::optional<Value> d = plist::readFile(copy);
    ASSERT_TRUE(d);
    // The copy now carries a version, which the source lacked.
    EXPECT_EQ((*d)["pvn"], Value(1));
    // These top-level keys are now spelled with a leading underscore. The "prsts" inside a
    // plug-in's "lclPrsts" keeps its name, as the cue list below shows.
    for (const char* gone : {"prsts", "vidins", "projPages"}) EXPECT_FALSE(d->has(gone)) << gone;
    EXPECT_TRUE((*d)["_vidins"].isArray());
    EXPECT_EQ((*d)["_projPages"]["type"], Value(12));
    const Value& rows = (*d)["_prsts"]["rows"];
    EXPECT_EQ(rows.at(0)["src"], Value("/MIDI/nanoKONTROL2/ch. 1/ctrl [1]"));
    // Two runs of digits leave the channel unclear, so the rule yields no value and the source
    // string stays as it was.
    EXPECT_EQ(rows.at(1)["src"], Value("/MIDI/IAC Bus 1/ch. 2 3/x"));
    // The cue list keeps only presets holding cues, without the cues' own presets.
    const Value& presets = (*d)["plugins"].at(0)["lclPrsts"]["prsts"];
    // Of the two stored presets, "dropped" has no "cues" in its snapshot and is removed.
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets.at(0)["name"], Value("kept"));
    EXPECT_EQ(presets.at(0)["snap"]["cues"], Value::dictionary({{"rows", 2}}));
    // Archives are converted inside; data naming other classes, or no archive, stays as it was.
    std::optional<Value> inner = keyedarchive::unarchive((*d)["archived"].asData());
    ASSERT_TRUE(inner);
    // Channel 4 became 5 inside the archive, which means it was decoded, converted and archived
    // again.
    EXPECT_EQ((*inner)["src"], Value("/MIDI/Pad/ch. 5/note 60"));
    std::optional<Value> original = plist::readFile(source);
    // This data holds "/MIDI/Pad/ch. 4/x", which would count as a channel source if it were
    // decoded. Its class is NSTask, so the bytes have to come through unchanged.
    EXPECT_EQ((*d)["foreign"], (*original)["foreign"]);
    EXPECT_EQ((*d)["blob"], (*original)["blob"]);

    // A copy already there is replaced only when the user agrees.
    std::ofstream(copy) << "mine";
    answer = kAlertAlternateReturn;
    // A refusal returns an empty path, the same result as a failed conversion, and leaves the
    // existing file alone.
    EXPECT_EQ(legacyproject::convertMidiChannelFile(source), "");
    EXPECT_EQ(readAll(copy), "mine");
    answer = kAlertDefaultReturn;
    EXPECT_EQ(legacyproject::convertMidiChannelFile(source), copy);
    EXPECT_TRUE(plist::readFile(copy));
    // The first conversion found no copy and asked nothing; the refused and the agreed one asked
    // once each.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].rfind("Project Conversion Warning: JEXO wants to convert", 0), 0u) << alerts[0];
}

TEST_F(LegacyProjectConversionTest, APreviousGenerationFileGivesPagesAndPresets) {
    const std::string source = folder + "/Tour.jexo";
    const std::string before = readAll(source);
    const std::string copy = legacyproject::convertOlderFile(source);
    // This conversion adds its own suffix and also changes the extension to that of the newer
    // generation.
    ASSERT_EQ(copy, folder + "/Tour-b8.jexo5");
    EXPECT_EQ(readAll(source), before);
    std::optional<Value> d = plist::readFile(copy);
    ASSERT_TRUE(d);
    // Nothing but pages and presets reaches the file. The saved layer chains have no place in it;
    // they can go to the effects library instead.
    EXPECT_EQ(d->keys(), (std::vector<std::string>{"projPages", "prsts"}));

    const Value& pages = (*d)["projPages"];
    EXPECT_EQ(pages["type"], Value(12));
    const Value& page = pages["contents"].at(0);
    EXPECT_EQ(page["name"], Value("Page A"));
    EXPECT_EQ(page["uniqueID"], Value(7));
    const Value& clips = page["contents"];
    ASSERT_EQ(clips.size(), 3u);  // the string entry is no clip
    // The 0 in the page stands for an empty slot. It becomes a clip of its own, so the clips after
    // it keep their positions.
    EXPECT_EQ(clips.at(0)["name"], Value("<empty>"));
    // The path is built from the clip's id, not from its file name. The layer below, whose
    // sourceFileID is 12, gets the same path and so still finds its clip.
    EXPECT_EQ(clips.at(1)["path"], Value("KXFileClip:/12"));
    EXPECT_EQ(clips.at(1)["mediaSnap"], Value::dictionary({{"type", 1}, {"path", "/media/a.mov"}}));
    // The fixture sets allowLiveUpdating to False, and the clip comes out locked.
    EXPECT_EQ(clips.at(1)["lock"], Value(true));
    EXPECT_EQ(clips.at(2)["mediaPath"], Value("jexo:/Text/New Text"));
    // The text itself is not in the clip's dictionary but in an archive stored under "attribs".
    std::optional<Value> text = keyedarchive::unarchive(clips.at(2)["attribs"].asData());
    ASSERT_TRUE(text);
    EXPECT_EQ((*text)["TXTString"], Value("Hello"));

    const Value& presets = (*d)["prsts"]["prsts"];
    ASSERT_EQ(presets.size(), 1u);  // the number is no preset
    EXPECT_EQ(presets.at(0)["name"], Value("Intro"));
    std::optional<Value> canvas = keyedarchive::unarchive(presets.at(0)["_layersSnapData"].asData());
    // The old layer array becomes the content of a canvas entry, which is archived inside the
    // preset.
    ASSERT_TRUE(canvas);
    EXPECT_EQ((*canvas)["name"], Value("Canvas/Main Output"));
    const Value& layers = (*canvas)["lyrs"];
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers.at(0)["SRCCtrlr"]["filePlayerSnap"]["path"], Value("KXFileClip:/12"));
    // The old groupFlag is a boolean and the new "grp" a number; the group's layerArray becomes a
    // nested "lyrs".
    EXPECT_EQ(layers.at(1)["grp"], Value(1));
    EXPECT_EQ(layers.at(1)["lyrs"].at(0)["name"], Value("Inner"));
    // The layer's movie controls, composition and Core Image effects; the composition effect
    // has no asset to name and is left out.
    const Value& movie = layers.at(0)["SRCCtrlr"]["filePlayerSnap"]["srcQT"]["qtSourceController"];
    // An old speed of 0.5 is also 0.5 as a rate, so this value alone cannot show that the speed
    // curve was applied; the rule test covers the curve.
    EXPECT_EQ(movie["rateSlider"]["val"], Value(0.5));
    EXPECT_EQ(movie["rateSlider"]["sliderMode"], Value(1));
    // The two old buttons become one menu: play-once is off and the reversing loop is on.
    EXPECT_EQ(movie["loopMode"]["selectedItemName"], Value("Reversing Loop"));
    EXPECT_EQ(movie["loopMode"]["menuItemArray"].size(), 2u);
    // The sense is reversed: the old control was on for paused, the new button is on for playing.
    EXPECT_EQ(movie["playPauseButton"]["val"], Value(false));
    const Value& composition = layers.at(0)["CmpCtrlr"];
    EXPECT_EQ(composition["posMode"]["selectedItemName"], Value("Onscreen"));
    // A layerSizeMode of 7 yields no menu at all, whereas the layerPosMode of 2 beside it yields a
    // named choice.
    EXPECT_FALSE(composition.has("sizeMode"));
    // The fixture layer gives dFactor 771 and no mode, and the factor alone is enough to select
    // Over.
    EXPECT_EQ(composition["compMode"]["selectedItemName"], Value("OpenGL- Over"));
    EXPECT_EQ(composition["opacity"]["val"], Value(0.25));
    const Value& effects = layers.at(0)["FXCtrlr"]["fxChainSnap"]["itemArray"];
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects.at(0)["resourcePath"], Value("CIColorInvert"));
    EXPECT_EQ(effects.at(0)["className"], Value("CIFXObject"));
    EXPECT_EQ(effects.at(0)["colps"], Value(true));
    // Group settings are written for group layers alone, as the next check shows for the second
    // layer.
    EXPECT_FALSE(layers.at(0).has("GrpCtrlr"));
    EXPECT_TRUE(layers.at(1).has("GrpCtrlr"));

    // The plug-ins: a known kind with its contents, an unknown one with its flags only, one
    // without a title left out; then the clock and the note.
    std::optional<Value> plugins = keyedarchive::unarchive(presets.at(0)["_pluginsSnapData"].asData());
    ASSERT_TRUE(plugins);
    const Value& list = (*plugins)["snapArray"];
    ASSERT_EQ(list.size(), 4u);
    // Compares the whole dictionary, so an extra key would fail as well as a missing one.
    EXPECT_EQ(list.at(0), Value::dictionary({{"RestContent", true},
                                             {"RestWin", true},
                                             {"kind", "StickyPlugin"},
                                             {"name", "Notes"},
                                             {"isEditable", true},
                                             {"string", "hi"}}));
    // The unknown kind keeps its place in the list but has neither a kind nor a name.
    EXPECT_EQ(list.at(1), Value::dictionary({{"RestContent", true}, {"RestWin", true}}));
    EXPECT_EQ(list.at(2)["name"], Value("Clock 1"));
    EXPECT_EQ(list.at(3)["name"], Value("B7 -> B8 preset conversion complete!"));
    // The added note is locked against editing, unlike the converted one at the head of the list.
    EXPECT_EQ(list.at(3)["isEditable"], Value(false));

    // Its copy has no version yet: it is converted once more.
    EXPECT_EQ(legacyproject::convertMidiChannelFile(copy), folder + "/Tour-b8-updated.jexo5");
}

// Asked first; agreed twice, the saved chains become one asset each, listed once.
TEST_F(LegacyProjectConversionTest, SavedLayerChainsBecomeChainAssetsWhenTheUserAgrees) {
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath(folder + "/SavedVidFXChains");
    ASSERT_TRUE(library);
    const std::string source = folder + "/Tour.jexo";
    // The same button means different things in the two questions: the default return declines
    // here, but agrees when the question is whether to replace a copy.
    answer = kAlertDefaultReturn;  // "No"
    ASSERT_FALSE(legacyproject::convertOlderFile(source, library.get()).empty());
    EXPECT_FALSE(library->assetWithName("Glow"));
    // No copy existed before this run, so the question about the chains is the only one.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Convert Layer Chains to Assets?: ", 0), 0u) << alerts[0];
    // "Yes" to replacing the copy, "Convert them!" to the chains.
    alertpanel::presenter.install([](const KXAlertRequest& r) {
        // Answers by title, because agreeing to both questions takes two different buttons. It
        // also stops recording, so the fixture's list of alerts stays as it is from here on.
        return KXAlertAnswer{r.title == "Project Conversion Warning" ? kAlertDefaultReturn : kAlertAlternateReturn};
    });
    // The second round meets both the copy and the "Glow" asset left by the first, so it shows
    // that a repeat adds no duplicate.
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(legacyproject::convertOlderFile(source, library.get()).empty());
    Ref<AssetRefVidFXChain> glow = library->assetWithName("Glow");
    ASSERT_TRUE(glow);
    EXPECT_TRUE(glow->deletable());
    // The asset stores its effects in the newer form: the old fxNameString is now a resourcePath
    // inside "itemArray".
    EXPECT_EQ(glow->assetSnapDict()["itemArray"].at(0)["resourcePath"], Value("CIBloom"));
    auto favorite = library->favoriteNamed(legacyproject::kConvertedChainsFavorite);
    ASSERT_TRUE(favorite);
    // One entry after two rounds. The fixture's second chain has no name and is not listed either.
    EXPECT_EQ(favorite->lockCount(), 1u);
    // The library is also written to disk, not just changed in memory.
    EXPECT_TRUE(fs::exists(library->libraryPath()));
}

// A file with no saved chains is converted without the question.
TEST_F(LegacyProjectConversionTest, AFileWithoutSavedChainsIsNotAskedAboutThem) {
    ASSERT_FALSE(legacyproject::convertOlderFile(folder + "/Kinds.jexo").empty());
    // gtest evaluates the streamed message on failure alone, so alerts[0] is not touched while the
    // list is empty.
    EXPECT_TRUE(alerts.empty()) << alerts[0];
}

TEST_F(LegacyProjectConversionTest, AFolderOrACopyThatCannotBeWrittenKeepsEverything) {
    // The copy's place is taken by a folder: the write fails, with an alert, and nothing changes.
    const std::string source = folder + "/Show.jexo5";
    // A folder with something in it cannot be replaced by a file, which makes the write fail
    // whatever rights the user running the test has.
    fs::create_directories(folder + "/Show-updated.jexo5/inside");
    EXPECT_EQ(legacyproject::convertMidiChannelFile(source), "");
    EXPECT_TRUE(fs::is_directory(folder + "/Show-updated.jexo5/inside"));
    // The first alert asks about replacing what is there and is agreed to; the second reports the
    // failed write.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].rfind("Project Conversion Warning: JEXO could not write", 0), 0u) << alerts[1];
    // A source that is no property list gives nothing, without an alert.
    std::ofstream(folder + "/Bad.jexo5") << "not a property list";
    // Cleared so that the check below speaks for the unreadable source alone.
    alerts.clear();
    EXPECT_EQ(legacyproject::convertMidiChannelFile(folder + "/Bad.jexo5"), "");
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(fs::exists(folder + "/Bad-updated.jexo5"));
    // A folder that cannot be written (here: none).
    EXPECT_EQ(legacyproject::convertOlderFile(folder + "/gone/Tour.jexo"), "");
    // A folder that does not exist does raise an alert, unlike a source that cannot be parsed.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Project Conversion Warning: JEXO can't write", 0), 0u) << alerts[0];
}

// Clip attributes, effects looked up in the library, local presets and every plug-in kind with
// contents of its own.
TEST_F(LegacyProjectConversionTest, StylesEffectsPresetsAndPluginKindsComeAlong) {
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath(folder + "/SavedVidFXChains");
    ASSERT_TRUE(library);
    // The asset stands for a composition that the user already has. The old file names it by the
    // path "/Library/Comps/Blur.qtz"; the last part of that path equals this asset's name, while
    // the resource name differs on purpose to show which of the two is written out.
    Ref<AssetRefVidFXChain> blur = AssetRefVidFXChain::createWithType(VidFXAssetRef::kQuartzComposer);
    blur->setName(std::string("Blur.qtz"));
    blur->setResourceName(std::string("/fx/Blur.qtz"));
    library->rawAssets()->lockAddObject(blur);
    std::optional<Value> old = plist::readFile(folder + "/Kinds.jexo");
    ASSERT_TRUE(old);
    // Converts the value in memory, so the result is inspected directly and no copy is read back
    // from disk.
    const Value d = legacyproject::convertOlderProject(*old, library.get());

    // Decodes the attributes of one clip. An archive that does not decode gives a null Value, so
    // the checks that follow report a plain mismatch.
    auto attributes = [&](size_t i) {
        return keyedarchive::unarchive(d["projPages"]["contents"].at(0)["contents"].at(i)["attribs"].asData())
            .value_or(Value());
    };
    const Value text = attributes(0), image = attributes(1), composition = attributes(2);
    EXPECT_EQ(text["TXTStyleControl"]["selectedItemName"], Value("Bold"));
    // The text clip stores its settings per style: "Bold" selects the dictionary from which the
    // size is taken.
    EXPECT_EQ(text["uiBuilderQC"]["items"]["size"]["slider"]["val"], Value(0.3));
    EXPECT_EQ(image["IMGStyleControl"]["PUB"]["selectedItemName"], Value("Frame"));
    // The image names a style but has no stored settings, so no controls are written.
    EXPECT_FALSE(image.has("uiBuilderQC"));
    // Without a style name the settings lie directly in the snapshot, one level higher than for
    // the text clip.
    EXPECT_EQ(composition["uiBuilderQC"]["items"]["amount"]["slider"]["val"], Value(0.7));
    EXPECT_FALSE(composition.has("TXTStyleControl"));

    const Value& presets = d["prsts"]["prsts"];
    const Value canvas = keyedarchive::unarchive(presets.at(0)["_layersSnapData"].asData()).value_or(Value());
    const Value& fx = canvas["lyrs"].at(0)["FXCtrlr"];
    // The composition found in the library, the missing one left out, the filter kept.
    const Value& effects = fx["fxChainSnap"]["itemArray"];
    // Three effects went in. Gone.qtz matches no asset, and a composition without an asset has no
    // path to point to.
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects.at(0)["className"], Value("QCFXObject"));
    EXPECT_EQ(effects.at(0)["resourcePath"], Value("/fx/Blur.qtz"));
    EXPECT_EQ(effects.at(0)["uiBuilder"]["items"]["radius"]["slider"]["val"], Value(0.2));
    // The filter keeps its sliders directly in "attributeLoader", while the composition has them
    // one level deeper in "attributeDicts". Both forms end up in the same "items".
    EXPECT_EQ(effects.at(1)["uiBuilder"]["items"]["intensity"]["slider"]["val"], Value(0.9));
    const Value& snap = fx["lclPrsts"]["prsts"].at(0)["snap"];
    // "chain" is converted and renamed, while a key the conversion does not know, here "x", is
    // carried along.
    EXPECT_EQ(snap.keys(), (std::vector<std::string>{"fxChain", "x"}));
    EXPECT_EQ(snap["fxChain"]["fxChainSnap"]["itemArray"].at(0)["resourcePath"], Value("CIBloom"));

    const Value plugins = keyedarchive::unarchive(presets.at(0)["_pluginsSnapData"].asData()).value_or(Value());
    const Value& list = plugins["snapArray"];
    // Nine plug-ins from the fixture, then the added clock and note. The checks below use the
    // positions, so the fixture's order matters.
    ASSERT_EQ(list.size(), 11u);
    const Value& preview = list.at(0)["previewView"];
    EXPECT_EQ(preview["preview"], Value::dictionary({{"name", "Layer 2"}}));
    EXPECT_EQ(preview["sendJogMsgs"], Value(false));
    // The fixture gives no web or frame rate setting; true here and "10" below are the defaults.
    EXPECT_EQ(preview["sendWebMsgs"], Value(true));
    EXPECT_EQ(preview["fpsButtonSnap"]["selectedItemName"], Value("10"));
    const Value& mixer = list.at(1);
    EXPECT_EQ(mixer["LT"]["name"], Value("A"));
    EXPECT_EQ(mixer["RT"]["name"], Value("B"));
    EXPECT_EQ(mixer["autox"], Value(1));
    EXPECT_EQ(mixer["left"]["pointsArray"].size(), 0u);
    // The old mixer stored a left curve, though without points, and no right one. An empty curve
    // is kept as an empty list, a missing one adds no key.
    EXPECT_FALSE(mixer.has("right"));
    const Value& audio = list.at(2);
    EXPECT_EQ(audio["deviceID"], Value("Mic"));
    // With pass-through off, the stored output device "Out" gives way to the fixed choice.
    EXPECT_EQ(audio["outputDeviceID"], Value("No Play-Thru"));
    ASSERT_EQ(audio["filtersArray"].size(), 2u);
    EXPECT_EQ(audio["filtersArray"].at(0)["frequency"], Value(880));
    // The second band was empty in the file and shows the full set of defaults. The first gave a
    // frequency alone, and 880 replaces the 200.
    EXPECT_EQ(audio["filtersArray"].at(1),
              Value::dictionary(
                  {{"width", 150}, {"frequency", 200}, {"nodeName", "tmpName"}, {"smoothing", 0.1}, {"gain", 1.0}}));
    const Value& wii = list.at(3);
    EXPECT_EQ(wii["detect"]["val"], Value(true));
    // Each option is written only if the file has it, and is sorted by device: the nunchuk's pitch
    // here, the remote's yaw offset below.
    EXPECT_EQ(wii["chukOptions"], Value::dictionary({{"pitchInvert", true}}));
    EXPECT_EQ(wii["wiiOptions"], Value::dictionary({{"yawOffset", 0.25}}));
    // The lamps form a bit mask: led1 adds 1 and led3 adds 4, so the sum is 5.
    EXPECT_EQ(wii["LED"], Value(5));
    // Wave type 2 is a triangle; none is a sine; the oscillator's spline a Bezier curve.
    EXPECT_EQ(list.at(4)["waveformsArray"].at(0)["nodeName"], Value("Triangle"));
    EXPECT_EQ(list.at(4)["waveformsArray"].at(0)["pointsArray"].at(0)["waveformType"], Value(6));
    // The old frequency slider stood at 0.0 and the rate comes out as 0.5, so the value is mapped
    // and not copied.
    EXPECT_EQ(list.at(4)["rateSlider"]["val"], Value(0.5));
    EXPECT_EQ(list.at(5)["waveformsArray"].at(0)["nodeName"], Value("Sine"));
    EXPECT_EQ(list.at(6)["waveformsArray"].at(0)["nodeName"], Value("Bezier"));
    // The stored spline was empty, yet the curve gets two points.
    EXPECT_EQ(list.at(6)["waveformsArray"].at(0)["pointsArray"].size(), 2u);
    // The old stop button was on and the loop button off, which together mean a single pass.
    EXPECT_EQ(list.at(6)["loopModeButton"]["selectedItemName"], Value("Once"));
    const Value& sequencer = list.at(7);
    EXPECT_EQ(sequencer["sequencerController"]["numberOfSteps"], Value(1));
    // Step values are scaled by the number of rows: 0.5 with four rows gives 2.0.
    EXPECT_EQ(sequencer["sequencerController"]["tracks"].at(0)["steps"].at(0)["value"], Value(2.0));
    // The name is that of the clock the conversion itself adds to the list, so the sequencer has
    // one to follow.
    EXPECT_EQ(sequencer["transportControls"]["desiredClockReceiverName"], Value("Clock 1"));
    EXPECT_EQ(sequencer["transportControls"]["quantizeButton"], Value::dictionary({{"val", true}}));
    const Value& sequencerPreset = sequencer["lclPrsts"]["prsts"].at(0)["snap"];
    EXPECT_FALSE(sequencerPreset.has("transportControls"));
    // The stored preset gives no row count of its own. Its 1.0 becomes 5.0, not the 4.0 that the
    // plug-in's four rows would give.
    EXPECT_EQ(sequencerPreset["seq"]["sequencerController"]["tracks"].at(0)["steps"].at(0)["value"], Value(5.0));
    // The media bin: its layers pop-up lists only layers, its pages pop-up only page tabs.
    const Value& bin = list.at(8);
    const Value& view = bin["triggerView"];
    EXPECT_EQ(view["columns"], Value(6));
    EXPECT_EQ(view["autoSize"], Value(false));
    EXPECT_EQ(view["displayMode"], Value(2));
    // The old pair of device and key is joined into one source path.
    EXPECT_EQ(view["triggerRowReceivers"].at(0)["src"], Value("/Keyboard/q"));
    EXPECT_EQ(view["layersArray"].size(), 2u);
    // Page 9 is listed because it was hidden, page 5 because it is the current one. Page 8 was
    // visible and needs no entry, and "Other" is no page key.
    EXPECT_EQ(view["pagesArray"], Value::array({Value::dictionary({{"active", false}, {"uniqueID", 9}}),
                                                Value::dictionary({{"active", true}, {"uniqueID", 5}})}));
    // The stored row counts from 0, so 1 selects the second layer.
    EXPECT_EQ(bin["layersButton"]["selectedItemName"], Value("Two"));
    ASSERT_EQ(bin["layersButton"]["menuItemArray"].size(), 1u);
    EXPECT_EQ(bin["layersButton"]["menuItemArray"].at(0)["title"], Value("One"));
    // The current page is stored by id alone; the title comes from the tab whose pageId is 5.
    EXPECT_EQ(bin["pagesButton"]["selectedItemName"], Value("Fives"));
    ASSERT_EQ(bin["pagesButton"]["menuItemArray"].size(), 1u);
    EXPECT_EQ(bin["pagesButton"]["menuItemArray"].at(0)["receiver"]["src"], Value("/Keyboard/p"));
    // The old trigger for the next page now moves the pop-up's selection down.
    EXPECT_EQ(bin["pagesButton"]["moveDownReceiver"]["src"], Value("/Keyboard/n"));
}
