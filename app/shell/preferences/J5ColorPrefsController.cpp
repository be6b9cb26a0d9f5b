/*
 * Edits, saves, reverts and exchanges the interface's colours as one set made of named sections.
 * Each entry of parts_ ties a section key to functions that read the live colours, merge stored
 * ones into them and fetch the editor. Saving collects the live sections into an archive under the
 * "colors" default; reverting reads that default back, merges it into the parts and posts the
 * redraw notifications. Themes use the same route: applying one stores its bytes and reverts,
 * while exporting saves and then writes the stored bytes to a file.
 */
#include "app/shell/preferences/J5ColorPrefsController.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/assets/AssetLibraryFile.h"
#include "app/elements/inspectors/ButtonColorManager.h"
#include "app/elements/inspectors/SliderColorManager.h"
#include "app/foundation/additions/DictionaryAdditions.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "app/foundation/windows/SimpleLevelView.h"
#include "app/plugins/audioanalysis/AAFFTGLView.h"
#include "app/plugins/looper/DataLooperColors.h"
#include "app/plugins/mediabin/MBColorManager.h"
#include "app/plugins/utility/StickyPlugin.h"
#include "app/render/quads/CompositeeQuad.h"
#include "app/render/quads/CompositeeQuadColorManager.h"
#include "app/shell/application/TheApplication.h"
#include "app/shell/preferences/ColorThemes.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "app/uiobjects/slider/SliderColorTheme.h"
#include "app/uiviews/curves/WaveformColors.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UTF8.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"

namespace {
// Builds a part for a section kept in a shared ColorDict. The closures share ownership of that
// dictionary, so reads and merges work on the object the rest of the interface uses, not on a
// private copy.
J5ColorPrefsController::Part dictPart(const std::string& key, Ref<ColorDict> dict,
                                      std::function<Ref<ColorManagerProtocol>()> editor) {
    return {key, [dict] { return dict->copyValue(); }, [dict](const Value& stored) { dict->mergeStoredTheme(stored); },
            std::move(editor)};
}

// Reads the saved colours in either of two forms and gives a null Value when there is no usable
// dictionary; callers test isDictionary() before using it.
Value storedColorSet() {
    const Value stored = UserDefaults::standard().objectForKey("colors");
    if (stored.isData()) {
        if (auto set = colorthemes::decodeColorSet(stored.asData())) return *set;
        // Data that fails the strict decoder ends here and is not tried with the other reader
        // below.
        return {};
    }
    auto set = keyedarchive::unarchiveStored(stored);
    return set && set->isDictionary() ? *set : Value();
}
}  // namespace

const std::vector<std::string>& J5ColorPrefsController::sectionKeys() {
    // The order follows the section pop-up, whose first item "-" has no key: item 1 "Buttons" is
    // keys[0] and item 12 "Data Looper" is keys[11]. Adding or moving a key means doing the same
    // to the titles in makePane().
    static const std::vector<std::string> keys = {
        "buttonColorDict",   "inspectorObjectColorDict", "objectChainColorDict", "windowColorDict",
        "sliderColorDict",   "waveformColorDict",        "levelViewColorDict",   "aaColorDict",
        "mediaBinColorDict", "stickyColorDict",          "compQuadColorDict",    "dlColorDict"};
    return keys;
}

const std::vector<const char*>& J5ColorPrefsController::redrawNotifications() {
    static const std::vector<const char*> names = {
        "KXRedrawButtonsNotification", "KXRedrawInspectorsNotification", "KXRedrawObjectChainsNotification",
        "KXRedrawWindowsNotification", "KXRedrawSlidersNotification",    "KXRedrawTablesNotification",
        "KXRedrawLabelsNotification",  "KXRedrawWorkspaceNotification",  "KXRedrawBeziersNotification",
        "KXRedrawLevelsNotification",  "KXRedrawAANotification",         "KXRedrawMBNotification",
        "KXRedrawStickyNotification",  "KXRedrawStepSeqNotification",    "KXRedrawCompQuadNotification",
        "KXRedrawWaveformNotification"};
    return names;
}

Ref<J5ColorPrefsController> J5ColorPrefsController::make() { return makeObject<J5ColorPrefsController>(); }

J5ColorPrefsController::J5ColorPrefsController() {
    // The order of the parts is free, because they are looked up by key; here the level meters
    // come before the waveforms, the reverse of sectionKeys(). The editor functions run only when
    // colorManagerForIndex() finds their part, so constructing the controller fetches no colour
    // manager.
    parts_ = {
        dictPart("buttonColorDict", buttontheme::colorDict(),
                 [] { return std::static_pointer_cast<ColorManagerProtocol>(ButtonColorManager::shared()); }),
        dictPart("inspectorObjectColorDict", InspectorObjectView::_inspectorObjectColorDict(),
                 [] {
                     return std::static_pointer_cast<ColorManagerProtocol>(
                         InspectorObjectView::_inspectorObjectColorManager());
                 }),
        dictPart("objectChainColorDict", ObjectChainObjectView::_objectChainColorDict(),
                 [] {
                     return std::static_pointer_cast<ColorManagerProtocol>(
                         ObjectChainObjectView::_objectChainColorManager());
                 }),
        dictPart("windowColorDict", ModularWindowContentView::_windowColorDict(),
                 [] {
                     return std::static_pointer_cast<ColorManagerProtocol>(
                         ModularWindowContentView::_modWinColorManager());
                 }),
        {"sliderColorDict", [] { return *slidercolors::current(); },
         [](const Value& stored) {
             // The slider colours are read through current() and replaced through publish(), so
             // the stored section is merged into a local Value and the finished theme is published
             // in one step.
             Value theme = *slidercolors::current();
             dicts::recursivelyAddThisDict(theme, stored);
             slidercolors::publish(theme);
         },
         [] { return std::static_pointer_cast<ColorManagerProtocol>(SliderColorManager::shared()); }},
        dictPart(
            "levelViewColorDict", SimpleLevelView::_levelViewColorDict(),
            [] { return std::static_pointer_cast<ColorManagerProtocol>(SimpleLevelView::_levelViewColorManager()); }),
        dictPart("waveformColorDict", waveformcolors::dict(),
                 [] { return std::static_pointer_cast<ColorManagerProtocol>(waveformcolors::manager()); }),
        dictPart("aaColorDict", AAFFTGLView::_aaColorDict(),
                 [] { return std::static_pointer_cast<ColorManagerProtocol>(AAFFTGLView::_aaColorManager()); }),
        dictPart("mediaBinColorDict", MBColorManager::mediaBinColorDict(),
                 [] { return std::static_pointer_cast<ColorManagerProtocol>(MBColorManager::shared()); }),
        dictPart("stickyColorDict", StickyPlugin::_stickyColorDict(),
                 [] { return std::static_pointer_cast<ColorManagerProtocol>(StickyPlugin::_stickyColorManager()); }),
        {"compQuadColorDict", [] { return *CompositeeQuad::compQuadColorDict(); },
         [](const Value& stored) { CompositeeQuad::mergeStoredCompQuadColors(stored); },
         [] {
             return std::static_pointer_cast<ColorManagerProtocol>(CompositeeQuadColorManager::_compQuadColorManager());
         }},
        dictPart("dlColorDict", dlcolors::colorDict(),
                 [] { return std::static_pointer_cast<ColorManagerProtocol>(dlcolors::colorManager()); }),
    };
    // Called for its side effect: the themes folder exists from construction on, before the user
    // saves or looks for a theme.
    colorthemes::themesFolderIn(TheApplication::customUserPath(), true);
}

std::string J5ColorPrefsController::userThemesFolder() {
    return colorthemes::themesFolderIn(TheApplication::customUserPath(), true);
}

std::vector<std::string> J5ColorPrefsController::sharedThemesFolders() {
    std::vector<std::string> out;
    // Shared folders are only named, not created, so a path in this list may not exist.
    for (const auto& folder : paths::systemFolders()) out.push_back(colorthemes::themesFolderIn(folder, false));
    return out;
}

Ref<ui::View> J5ColorPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 600, 520));
    auto self = selfRef<J5ColorPrefsController>();
    popUpButton = ui::PopUpButton::initWithFrame(gfx::Rect(10, 486, 260, 24));
    // Twelve sections follow the "-" item, in the order of sectionKeys(); the selected index is
    // passed straight to colorManagerForIndex().
    popUpButton->addItemsWithTitles({"-", "Buttons", "Inspectors", "Object Chains", "Windows", "Sliders", "Waveforms",
                                     "Level Meters", "Audio Analysis", "Media Bin", "Sticky Notes", "Composition Quads",
                                     "Data Looper"});
    popUpButton->setAction(ui::Action::bind(self, &J5ColorPrefsController::popUpButtonUsed));
    pane->addSubview(popUpButton);
    themePopUpButton = ui::PopUpButton::initWithFrame(gfx::Rect(280, 486, 200, 24));
    themePopUpButton->setAction(ui::Action::bind(self, &J5ColorPrefsController::themePopUpButtonUsed));
    pane->addSubview(themePopUpButton);
    holderView = ui::View::initWithFrame(gfx::Rect(10, 40, 580, 440));
    pane->addSubview(holderView);
    // Takes the handler as a member pointer, so the buttons in the bottom row differ only in
    // title, handler and x position.
    auto button = [&](const char* title, void (J5ColorPrefsController::*h)(Object*), double x) {
        auto b = ui::Button::buttonWithTitle(title, ui::Action::bind(self, h));
        b->setFrame(gfx::Rect(x, 8, 90, 24));
        pane->addSubview(b);
    };
    button("Revert", &J5ColorPrefsController::revertColorsUsed, 10);
    button("Save", &J5ColorPrefsController::saveColorsUsed, 104);
    button("Dump", &J5ColorPrefsController::dumpSourceUsed, 198);
    themeExportField = ui::TextField::initWithFrame(gfx::Rect(300, 10, 180, 22));
    pane->addSubview(themeExportField);
    button("Export", &J5ColorPrefsController::exportUsed, 490);
    return pane;
}

void J5ColorPrefsController::awakeFromNib() {
    populateThemePopUpButton();
    popUpButton->selectItemAtIndex(1);
    // The editor is shown by a direct call, with the same index as the selection made above.
    showEditor(1);
    upgradeStoredColors();
}

// Turns a pop-up index into the editor of that section by way of its key. Index 6 gives
// sectionKeys()[5], "waveformColorDict", and then the part with that key; index 0, a negative
// index or one past the last key gives null.
Ref<ColorManagerProtocol> J5ColorPrefsController::colorManagerForIndex(long index) const {
    if (index < 1 || index > long(sectionKeys().size())) return nullptr;
    const std::string& key = sectionKeys()[size_t(index - 1)];
    for (const auto& p : parts_)
        if (p.key == key) return p.editor();
    return nullptr;
}

namespace {
template <class... A>
std::string printed(const char* format, A... args) {
    // The buffer bounds one printed line: snprintf cuts longer text at 511 characters and still
    // terminates it.
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}
}  // namespace

// Writes a colour dictionary as Objective-C source, calling itself for nested dictionaries with
// one more tab. Values come before their keys and a nil closes the list, as
// dictionaryWithObjectsAndKeys: expects.
std::string J5ColorPrefsController::dumpDict(const Value& dict, int tabDepth) {
    const std::string tabs(size_t(tabDepth + 1), '\t');
    std::string out = "[NSMutableDictionary dictionaryWithObjectsAndKeys:\n";
    std::vector<std::string> names;
    if (dict.isDictionary())
        for (const auto& [name, value] : dict.asDictionary()) names.push_back(name);
    // Sorting without regard to case gives a stable, readable listing that doesn't depend on the
    // dictionary's own order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return utf8::foldedLess(a, b); });
    for (const std::string& name : names) {
        const Value& value = dict[name];
        out += tabs;
        // Colours and fonts are tested before plain dictionaries: a font value has its own
        // "$fontName" and "$fontSize" entries and should print as one NSFont line, not as a nested
        // dictionary.
        if (auto color = keyedarchive::colorFromValue(value)) {
            out += printed("[NSColor colorWithDeviceRed:%f green:%f blue:%f alpha:%f],\n", color->red, color->green,
                           color->blue, color->alpha);
        } else if (keyedarchive::isFontValue(value)) {
            out += printed("[NSFont fontWithName:@\"%s\" size:%f],\n", value["$fontName"].toString().c_str(),
                           value["$fontSize"].toDouble(0));
        } else if (value.isDictionary()) {
            out += dumpDict(value, tabDepth + 1) + "\n";
        } else if (value.isNumber()) {
            out += printed("[NSNumber numberWithFloat:%f],\n", value.toDouble(0));
        }
        out += tabs + "@\"" + name + "\",\n";
    }
    return out + tabs + "nil],";
}

void J5ColorPrefsController::dumpSourceUsed(Object*) {
    // Without a pop-up the index is -1, which finds no editor, so nothing is printed.
    const long index = popUpButton ? popUpButton->indexOfSelectedItem() : -1;
    Ref<ColorManagerProtocol> editor = colorManagerForIndex(index);
    Ref<ColorDict> dict = editor ? editor->colorDict() : nullptr;
    if (!dict) return;
    std::fputs(dumpDict(dict->copyValue(), 0).c_str(), stdout);
    std::fflush(stdout);
}

void J5ColorPrefsController::showEditor(long index) {
    // The loop runs over a copy of the subview list, because removing a view changes the list
    // being walked.
    for (auto sub : std::vector<Ref<ui::View>>(holderView->subviews())) sub->removeFromSuperview();
    auto editor = colorManagerForIndex(index);
    // The holder has already been cleared, so choosing "-" leaves it empty.
    if (!editor || !editor->view()) return;
    editor->view()->setFrameOrigin(gfx::Point(0, 0));
    holderView->addSubview(editor->view());
    // The colours may have changed while this editor was hidden, so its controls are refreshed
    // each time it is shown.
    editor->pushColorsToUI();
}

void J5ColorPrefsController::popUpButtonUsed(Object*) { showEditor(popUpButton->indexOfSelectedItem()); }

Value J5ColorPrefsController::currentColorSet() const {
    // Sections this build has no part for keep what was stored.
    Value set = storedColorSet();
    if (!set.isDictionary()) set = Value::dictionary();
    // Live colours replace the stored section of the same key; with nothing usable stored, the set
    // consists of the parts alone.
    for (const auto& p : parts_) set.set(p.key, p.current());
    return set;
}

void J5ColorPrefsController::saveColorsUsed(Object*) {
    auto data = keyedarchive::archive(currentColorSet());
    // A failed encoding returns before the store, so the previously saved colours stay in place.
    if (!data) {
        KXLog("\terr: couldn't encode color data");
        return;
    }
    prefsupport::store("colors", Value(*data));
}

// Brings the stored colours back into the running interface; applyThemeData() also uses it to put
// a newly stored theme into effect. Without a usable stored set nothing is merged or redrawn.
void J5ColorPrefsController::revertColorsUsed(Object*) {
    const Value set = storedColorSet();
    if (!set.isDictionary()) return;
    // A section that is missing from the set or is not a dictionary is skipped, so those colours
    // stay as they are.
    for (const auto& p : parts_)
        if (set[p.key].isDictionary()) p.merge(set[p.key]);
    // Redraws are posted after all the merges, so no view is told to redraw while some sections
    // still hold the old colours.
    for (const char* name : redrawNotifications()) NotificationCenter::defaultCenter().post(name);
    // The visible editor has its own controls, which are refreshed separately from the redraw
    // notifications.
    if (auto editor = colorManagerForIndex(popUpButton ? popUpButton->indexOfSelectedItem() : 0))
        editor->pushColorsToUI();
}

void J5ColorPrefsController::populateThemePopUpButton() {
    // The folder list is worked out here and captured by value, so the scan itself needs nothing
    // from the controller; the names are applied through the self passed to the second function.
    std::vector<std::string> folders = {userThemesFolder()};
    for (const auto& f : sharedThemesFolders()) folders.push_back(f);
    asset_library_file::listThenApply(
        scanQueue_, weakSelf<J5ColorPrefsController>(), "colour theme", listing_,
        [folders](const std::function<bool()>& stopped) { return colorthemes::listThemes(folders, stopped); },
        [](J5ColorPrefsController& self, std::vector<std::string> names) {
            self.themePopUpButton->removeAllItems();
            self.themePopUpButton->addItemsWithTitles(names);
        });
}

bool J5ColorPrefsController::applyThemeData(const Value::Data& bytes, const std::string& title) {
    // The bytes are checked before anything is stored, so a damaged theme can't replace the saved
    // colours.
    if (!colorthemes::decodeColorSet(bytes)) {
        KXLog("\terr: theme \"%s\" is not a colour set", title.c_str());
        KXRunAlertPanel("Couldn't apply theme",
                        "The theme \"" + title + "\" is damaged or not a colour theme. The current colours were kept.",
                        "OK");
        return false;
    }
    // The title is put in the export field, so exporting straight afterwards uses the same theme
    // name.
    themeExportField->setStringValue(title);
    prefsupport::store("colors", Value(bytes));
    // The revert reads "colors" back from the defaults, which is why the store has to come first.
    revertColorsUsed(nullptr);
    return true;
}

void J5ColorPrefsController::themePopUpButtonUsed(Object*) {
    const std::string title = themePopUpButton->titleOfSelectedItem();
    if (title.empty()) return;
    // The user's folder is tried first and the search stops at the first readable file, so a user
    // theme hides a shared one of the same name.
    std::optional<Value::Data> bytes =
        colorthemes::readFile(userThemesFolder() + "/" + title + colorthemes::kExtension);
    for (const auto& folder : sharedThemesFolders()) {
        if (bytes) break;
        bytes = colorthemes::readFile(folder + "/" + title + colorthemes::kExtension);
    }
    if (bytes) applyThemeData(*bytes, title);
}

void J5ColorPrefsController::exportUsed(Object*) {
    const std::string name = themeExportField->stringValue();
    if (name.empty()) {
        KXRunAlertPanel("didn't enter title", "you need to enter a destination file name before you can export", "OK");
        return;
    }
    if (!colorthemes::isValidExportName(name)) {
        KXRunAlertPanel("Couldn't export theme", "A theme name can't contain \"/\" or begin with \".\".", "OK");
        return;
    }
    // Saving first puts the colours now on screen into the defaults, and the file then receives
    // exactly the bytes stored there.
    saveColorsUsed(nullptr);
    const Value stored = UserDefaults::standard().objectForKey("colors");
    if (!stored.isData()) return;
    std::string error;
    if (!colorthemes::writeTheme(userThemesFolder(), name, stored.asData(), &error)) {
        KXLog("\terr: couldn't export theme %s: %s", name.c_str(), error.c_str());
        KXRunAlertPanel("Couldn't export theme", "The theme couldn't be written (" + error + ").", "OK");
        return;
    }
    // The list is scanned again so that a newly exported theme appears in the pop-up.
    populateThemePopUpButton();
}

// Runs its work once per set of defaults: stored colours are saved again, which writes them as
// archive data with a section for each part, and then the version is recorded.
void J5ColorPrefsController::upgradeStoredColors() {
    UserDefaults& d = UserDefaults::standard();
    const Value version = d.objectForKey("colorVersion");
    if (!version.isNull() && version.toDouble(0) >= 1) return;
    if (!d.objectForKey("colors").isNull()) saveColorsUsed(nullptr);
    // The version is written even when no colours were stored, so later launches return at the
    // check above.
    d.setObject("colorVersion", Value(1.0));
    d.synchronize();
}
