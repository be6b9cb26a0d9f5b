// The shared button colours: the stored "colors" default merged over the defaults with its
// entries checked, the colour set a button draws with, and edits while buttons read them.

#include <thread>
#include <utility>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/button/ButtonColors.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/uiobjects/ButtonTestSupport.h"

namespace {
using namespace uitest;
using keyedarchive::colorValue;

// Tests the colours the buttons share: how a stored archive is merged over the defaults, which set
// a button picks, and what readers see during edits. The merge is tested on a separate dictionary
// and a defaults file for each case. The other tests use the process-wide dictionary, and those
// that change it put the old contents back. kStored stands for the user's colour.
const ui::Color kStored = ui::Color::deviceRGB(0.1, 0.2, 0.3);

// A keyed archive of {"buttonColorDict": section}; classNamed renames the archived colours'
// class, as another program's archive could.
Value::Data archiveOf(const Value& section, const std::string& classNamed = "") {
    // Colours are stored as a keyed archive inside the defaults, so the section is archived first
    // and the class name changed afterwards in the property list.
    Value::Data data = *keyedarchive::archive(Value::dictionary({{"buttonColorDict", section}}));
    if (classNamed.empty()) return data;
    Value plist = *plist::parse(data);
    Value::Array objects = plist["$objects"].asArray();
    // In a keyed archive the class descriptions lie in the same $objects list as the values; only
    // entries naming NSColor are renamed.
    for (auto& object : objects)
        if (object.isDictionary() && std::as_const(object)["$classname"] == Value("NSColor"))
            object.set("$classname", classNamed);
    plist.set("$objects", Value(objects));
    return *plist::serialize(plist, plist::Format::Binary);
}

TEST(ButtonLooksTest, StoredColoursAreCheckedBeforeTheyReplaceTheDefaults) {
    const Value defaults = ButtonUIObject::_generateDefaultColorDict();
    struct Case {
        const char* what;
        Value section;
        std::string foreignClass;
        // Null means that no "colorVersion" is stored at all, which counts as older than version
        // 1.
        Value version;
        ColorDict::Path path;
        Value expected;
        // Whether an error line is expected. Malformed entries are logged, while the reset of sync
        // colours from older versions is silent.
        bool logged;
    } cases[] = {
        {"stored unsync colour wins",
         Value::dictionary(
             {{"unselected",
               Value::dictionary({{"unsync", Value::dictionary({{"offFillColor", colorValue(kStored)}})}})}}),
         "",
         Value(1.0),
         {"unselected", "unsync", "offFillColor"},
         colorValue(kStored),
         false},
        {"stored sync colour wins from version 1",
         Value::dictionary(
             {{"selected", Value::dictionary({{"sync", Value::dictionary({{"onFillColor", colorValue(kStored)}})}})}}),
         "",
         Value(1.0),
         {"selected", "sync", "onFillColor"},
         colorValue(kStored),
         false},
        {"older versions reset sync colours",
         Value::dictionary(
             {{"selected", Value::dictionary({{"sync", Value::dictionary({{"onFillColor", colorValue(kStored)}})}})}}),
         "",
         Value(),
         {"selected", "sync", "onFillColor"},
         defaults["selected"]["sync"]["onFillColor"],
         false},
        {"a radius that is text",
         Value::dictionary({{"unselected", Value::dictionary({{"unsync", Value::dictionary({{"radius", "x"}})}})}}),
         "",
         Value(1.0),
         {"unselected", "unsync", "radius"},
         Value(2.0),
         true},
        {"text attributes without a colour",
         Value::dictionary(
             {{"unselected",
               Value::dictionary(
                   {{"unsync", Value::dictionary({{"onFontAttribs", Value::dictionary({{"NSColor", 3}})}})}})}}),
         "",
         Value(1.0),
         {"unselected", "unsync", "onFontAttribs"},
         defaults["unselected"]["unsync"]["onFontAttribs"],
         true},
        {"a colour of a foreign class",
         Value::dictionary(
             {{"unselected",
               Value::dictionary({{"unsync", Value::dictionary({{"offFillColor", colorValue(kStored)}})}})}}),
         "NSURLSession",
         Value(1.0),
         {"unselected", "unsync", "offFillColor"},
         defaults["unselected"]["unsync"]["offFillColor"],
         true},
        {"a set that is a number",
         Value::dictionary({{"unselected", Value::dictionary({{"unsync", 4}})}}),
         "",
         Value(1.0),
         {"unselected", "unsync", "offFillColor"},
         defaults["unselected"]["unsync"]["offFillColor"],
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has its own file, button-colors-1.plist and so on, so no case reads what
        // another stored.
        auto store = UserDefaults::openAt(::testing::TempDir() + "/button-colors-" + std::to_string(++n) + ".plist");
        store->setObject("colors", Value(archiveOf(c.section, c.foreignClass)));
        if (!c.version.isNull()) store->setObject("colorVersion", c.version);
        // Starts from the full defaults, so an entry that is refused leaves the default in place.
        auto dict = ColorDict::make(defaults);
        // Begins after the store has been filled, so the count covers only the loading.
        logging::Capture log;
        buttoncolors::loadStoredColors(*store, *dict);
        EXPECT_EQ(dict->valueAt(c.path), c.expected) << c.what;
        EXPECT_EQ(log.count("err:") > 0, c.logged) << c.what;
        // No case stores anything under "selected"/"unsync", so a change here would mean the merge
        // reached past its entry.
        EXPECT_EQ(dict->valueAt({"selected", "unsync", "strokeWidth"}), Value(1.0)) << "no other value changes";
    }
}

TEST(ButtonLooksTest, AButtonDrawsWithTheSetOfItsInspectionAndReceiverUse) {
    auto b = ButtonUIObject::make();
    const Value dict = ButtonUIObject::_buttonColorDict()->copyValue();
    // Not inspected and without a receiver.
    EXPECT_EQ(b->getRelevantColorDict(), dict["unselected"]["unsync"]);
    auto r = b->createNewReceiver();
    r->setSrcString(uniquePath("/OSC/looks"));
    // The enabled receiver moves the button from "unsync" to "sync"; inspection moves it from
    // "unselected" to "selected".
    r->setEnabled(true);
    b->setInspected(true);
    // The partial set stops at the selection and still holds both sync states.
    EXPECT_EQ(b->getPartialRelevantColorDict(), dict["selected"]);
    EXPECT_EQ(b->getRelevantColorDict(), dict["selected"]["sync"]);
    b->setInspected(false);
    b->prepareToBeDeleted();
}

// The drawing caches key on the set's pointer: a theme that lacks the set gives one empty set,
// not a new one per call.
TEST(ButtonLooksTest, ButtonsAndPopUpsShareTheSetAndOneEmptySetWhenTheThemeLacksIt) {
    auto button = ButtonUIObject::make();
    auto popUp = PopUpButtonUIObject::make();
    Ref<ColorDict> dict = ButtonUIObject::_buttonColorDict();
    EXPECT_EQ(*button->relevantColorSet(), dict->copyValue()["unselected"]["unsync"]);
    // Compares pointers, not contents: buttons and pop-ups must be given the same object.
    EXPECT_EQ(button->relevantColorSet(), popUp->relevantColorSet());
    const Value saved = dict->copyValue();
    // Leaves "unselected" without its "unsync" set, the one both items ask for.
    dict->setContents(Value::dictionary({{"unselected", Value::dictionary()}}));
    auto expectOneEmptySet = [](const auto& item) {
        const std::shared_ptr<const Value> set = item->relevantColorSet();
        // Holding the pointer keeps the set alive, so its address cannot be used again and equal
        // pointers below mean the same set.
        ASSERT_TRUE(set && set->isDictionary());
        EXPECT_EQ(set->size(), 0u);
        EXPECT_EQ(item->relevantColorSet(), set) << "the same empty set each time";
    };
    expectOneEmptySet(button);
    expectOneEmptySet(popUp);
    EXPECT_EQ(button->relevantColorSet(), popUp->relevantColorSet());
    // Restored before the items are torn down, so nothing after this meets the bare theme.
    dict->setContents(saved);
    button->prepareToBeDeleted();
    popUp->prepareToBeDeleted();
}

TEST(ButtonLooksTest, ColoursChangeWhileButtonsReadThem) {
    std::vector<Ref<ButtonUIObject>> buttons;
    for (int i = 0; i < 100; ++i) buttons.push_back(ButtonUIObject::make());
    Ref<ColorDict> dict = ButtonUIObject::_buttonColorDict();
    const Value original = dict->valueAt({"unselected", "unsync", "offFillColor"});
    std::atomic<bool> done{false};
    std::thread editor([&] {
        // Writes 200 greys, from 0 to 0.995, into the entry the readers look at.
        for (int i = 0; i < 200; ++i)
            dict->setValueAt({"unselected", "unsync", "offFillColor"}, colorValue(ui::Color::white(i / 200.0)));
        done = true;
    });
    size_t reads = 0;
    // The count guarantees at least one full pass over the 100 buttons, even when the editor has
    // finished before the first read.
    while (!done || reads < 100) {
        for (const auto& b : buttons) {
            const Value set = b->getRelevantColorDict();
            // Each read must find a complete colour, whichever grey it is; a missing or
            // half-written entry fails.
            ASSERT_TRUE(keyedarchive::isColorValue(set["offFillColor"]));
            ++reads;
        }
    }
    // The editor has to end first, or a late grey could overwrite the original colour.
    editor.join();
    dict->setValueAt({"unselected", "unsync", "offFillColor"}, original);
}

}  // namespace
