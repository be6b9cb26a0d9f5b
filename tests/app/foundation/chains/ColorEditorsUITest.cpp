// The colour editors of the chain, inspector and window families: loading one shows the
// family's values, a well edit reaches the family dictionary and posts the family's
// notification, a size slider edit updates the font and its size label.

#include <gtest/gtest.h>

#include <functional>

#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Font.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

namespace {
// One row per colour family. The manager and the dictionary are given as functions, so nothing is
// fetched when the table is built at static initialisation, and each call asks for the current
// one.
struct Family {
    const char* name;
    const char* interfaceName;
    std::function<Ref<ThemeColorManager>()> manager;
    std::function<Ref<ColorDict>()> dict;  // the set the editor edits
    const char* notification;
    const char* well;
    // Both paths start at what dict() returns. For windows that is already the "unlocked" subset,
    // so the path holds the colour key alone, without the name of the set.
    ColorDict::Path wellPath;
    const char *nameField, *sizeSlider, *sizeLabel;
    ColorDict::Path attribsPath;
};

// The windows row has to stay third: SetUp and the locked button case pick it as kFamilies[2]. Its
// dict() takes a subset on each call, and the cases write through that result and read it back
// through another call, so they rely on the subset sharing its contents with the full dictionary.
const Family kFamilies[] = {
    {"chains",
     "ObjectChainColorManager",
     &ObjectChainObjectView::_objectChainColorManager,
     &ObjectChainObjectView::_objectChainColorDict,
     kRedrawObjectChainsNotification,
     "tableSelection",
     {"tableAttribs", "selection"},
     "labelTextFont",
     "labelTextFontSize",
     "labelTextFontSizeLabel",
     {"textLabelAttribs"}},
    {"inspectors",
     "InspectorObjectColorManager",
     &InspectorObjectView::_inspectorObjectColorManager,
     &InspectorObjectView::_inspectorObjectColorDict,
     kRedrawInspectorsNotification,
     "titleBar",
     {"titleBar"},
     "tableTextFont",
     "tableTextFontSize",
     "tableTextFontSizeLabel",
     {"tableAttribs", "textAttribs"}},
    {"windows",
     "ModularWindowColorManager",
     &ModularWindowContentView::_modWinColorManager,
     [] { return ModularWindowContentView::_windowColorDict()->subset("unlocked"); },
     kRedrawWindowsNotification,
     "bg",
     {"ModWindowColorBG"},
     "fontNameField",
     "fontSizeSlider",
     "fontSizeField",
     {"ModWindowColorTitleAttribs"}},
};

// The families' dictionaries and editors are process-wide: each case starts with the window
// editor on the unlocked set and leaves every family's dictionary, the values its editor was
// shown, and so its controls, as it found them.
class ColorEditors : public ::testing::Test {
protected:
    // The application object is requested before any manager, because fetching a manager also
    // loads its interface.
    void SetUp() override {
        ui::Application::sharedApplication();
        for (const Family& f : kFamilies) {
            // The contents are taken as a copy, so edits made by a case do not reach the saved
            // value.
            Saved s{f.manager(), f.manager()->colorDict()->copyValue(), {}};
            // The same outlet names are saved for each family, "lockedButton" included, though
            // just the windows cases switch it.
            for (const char* outlet : {f.well, f.nameField, f.sizeSlider, f.sizeLabel, "lockedButton"})
                s.shown.emplace_back(outlet, s.manager->shownValue(outlet));
            saved_.push_back(std::move(s));
        }
        // Runs after the saving loop, so TearDown brings back the button state found at the start
        // and not this 0. The push then reloads the controls from the unlocked set.
        Ref<ThemeColorManager> windows = kFamilies[2].manager();
        windows->setShownValue("lockedButton", Value(0));
        windows->pushColorsToUI();
    }
    void TearDown() override {
        // The order matters: the shown values go back first, then the dictionary entries, and the
        // push comes last so that the controls are filled from restored data.
        for (const Saved& s : saved_) {
            for (const auto& [outlet, value] : s.shown) s.manager->setShownValue(outlet, value);
            Ref<ColorDict> dict = s.manager->colorDict();
            // Restores one top-level key at a time, nested dictionaries going back whole as the
            // value of their key.
            for (const auto& [key, value] : s.contents.asDictionary()) dict->setValueAt({key}, value);
            s.manager->pushColorsToUI();
        }
    }
    // Gives null when there is no manager or when its view is not a colour editor, so callers
    // assert the result before using it.
    static Ref<ColorEditorView> editorOf(const Family& f) {
        Ref<ThemeColorManager> m = f.manager();
        return m ? std::dynamic_pointer_cast<ColorEditorView>(m->view()) : nullptr;
    }

private:
    // What one family looked like before the case: its manager, a copy of its dictionary, and
    // pairs of outlet name and shown value.
    struct Saved {
        Ref<ThemeColorManager> manager;
        Value contents;
        std::vector<std::pair<std::string, Value>> shown;
    };
    std::vector<Saved> saved_;
};
}  // namespace

TEST_F(ColorEditors, LoadingShowsTheFamilysValues) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(editorOf(f)) << "the manager loaded its interface when it was made";
        // A fresh load, so what it shows owes nothing to earlier edits of the family's editor.
        auto objects = ui::InterfaceRegistry::shared().loadInterface(f.interfaceName, f.manager());
        ASSERT_TRUE(objects && objects->size() == 1);
        // Asked for again after the load, since loading with the manager as owner gives it a new
        // view. The next check ties that view to the single object the interface returned.
        Ref<ColorEditorView> editor = editorOf(f);
        ASSERT_TRUE(editor && editor == objects->front()) << "the interface made the manager's view";
        Ref<ui::ColorWell> well = editor->well(f.well);
        ASSERT_TRUE(well);
        auto expected = f.dict()->colorAt(f.wellPath);
        // Stops the case here if the path leads to no colour, as the next comparison dereferences
        // the result.
        ASSERT_TRUE(expected);
        EXPECT_EQ(well->color(), *expected);
        ASSERT_TRUE(editor->textField(f.nameField) && editor->slider(f.sizeSlider) && editor->textField(f.sizeLabel));
        // Attributes can lack a font, and then there is no size or name to compare, so those two
        // checks are left out.
        if (auto attribs = f.dict()->textAttribsAt(f.attribsPath); attribs && attribs->font) {
            EXPECT_DOUBLE_EQ(editor->slider(f.sizeSlider)->value(), attribs->font->pointSize());
            EXPECT_FALSE(editor->textField(f.nameField)->stringValue().empty());
        }
    }
    // An owner that is no colour manager gets nothing.
    auto objects =
        ui::InterfaceRegistry::shared().loadInterface("ObjectChainColorManager", ColorDict::make(Value::dictionary()));
    // The load itself still succeeds: the result is present but holds no objects. The owner used
    // here is a colour dictionary.
    ASSERT_TRUE(objects);
    EXPECT_TRUE(objects->empty());
}

TEST_F(ColorEditors, WellEditReachesTheDictionaryAndPostsTheFamilysNotification) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        Ref<ColorEditorView> editor = editorOf(f);
        ASSERT_TRUE(editor);
        Ref<ui::ColorWell> well = editor->well(f.well);
        const ui::Color before = well->color();
        // Declared inside the loop, so each family counts its own posts from zero. The observer
        // captures it by reference and therefore has to be removed before the iteration ends.
        int posts = 0;
        auto token = NotificationCenter::defaultCenter().addObserver(f.notification, nullptr,
                                                                     [&](const Notification&) { ++posts; });
        const ui::Color picked = ui::Color::deviceRGB(0.25, 0.5, 0.75);
        // Setting the colour and then sending the action plays the part of a user picking it in
        // the well.
        well->setColor(picked);
        EXPECT_TRUE(well->sendAction());
        EXPECT_EQ(f.dict()->colorAt(f.wellPath), picked);
        // Checked before the old colour is sent back below, since that second action is an edit
        // too and would raise the count.
        EXPECT_EQ(posts, 1);
        well->setColor(before);
        well->sendAction();
        NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_EQ(f.dict()->colorAt(f.wellPath), before);

        // A change made to the family elsewhere shows once the manager pushes its colours.
        const ui::Color reverted = ui::Color::deviceRGB(0.1, 0.2, 0.3);
        // Writes to the dictionary directly, past the well and its action, so the push is what
        // carries the colour to the control.
        f.dict()->setValueAt(f.wellPath, keyedarchive::colorValue(reverted));
        f.manager()->pushColorsToUI();
        EXPECT_EQ(well->color(), reverted);
        f.dict()->setValueAt(f.wellPath, keyedarchive::colorValue(before));
        f.manager()->pushColorsToUI();
        EXPECT_EQ(well->color(), before);
    }
}

TEST_F(ColorEditors, SizeSliderUpdatesTheFontAndItsLabel) {
    const ui::Font font = ui::Font::systemFont(13);
    // The editor finds a font by its name, so the case needs one that can be looked up that way. A
    // system font may exist without being reachable by name.
    if (!ui::Font::fontWithName(font.fontName(), 13)) GTEST_SKIP() << "no installed font to edit";
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        Ref<ColorEditorView> editor = editorOf(f);
        ASSERT_TRUE(editor);
        // A family with no attributes dictionary at this path has no font to resize and is passed
        // over.
        if (!f.dict()->valueAt(f.attribsPath).isDictionary()) continue;
        Ref<ui::TextField> name = editor->textField(f.nameField);
        // The name is sent first so that the attributes hold a known font before the slider
        // changes its size.
        name->setStringValue(font.fontName());
        name->sendAction();
        Ref<ui::Slider> slider = editor->slider(f.sizeSlider);
        slider->setValue(18);
        EXPECT_TRUE(slider->sendAction());
        // The label shows the number with six decimals, so 18 reads as "18.000000".
        EXPECT_EQ(editor->textField(f.sizeLabel)->stringValue(), "18.000000");
        auto attribs = f.dict()->textAttribsAt(f.attribsPath);
        ASSERT_TRUE(attribs && attribs->font);
        EXPECT_DOUBLE_EQ(attribs->font->pointSize(), 18);
    }
}

TEST_F(ColorEditors, WindowLockedButtonSwitchesTheEditedSet) {
    const Family& f = kFamilies[2];
    Ref<ColorEditorView> editor = editorOf(f);
    ASSERT_TRUE(editor);
    Ref<ui::Button> locked = editor->button("lockedButton");
    ASSERT_TRUE(locked);
    Ref<ColorDict> all = ModularWindowContentView::_windowColorDict();
    // SetUp left the button at 0, the unlocked set. The first click therefore switches to "locked"
    // and the second back to "unlocked", which fixes the order of this list.
    for (const char* set : {"locked", "unlocked"}) {
        locked->performClick();
        // Here the path begins with the name of the set, because the lookup goes through the full
        // dictionary and not through the subset that dict() returns.
        EXPECT_EQ(editor->well("expand")->color(), all->colorAt({set, "ModWindowColorExpand"})) << set;
    }
}
