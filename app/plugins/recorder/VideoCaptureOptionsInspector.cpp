/*
 * Connects the controls of the recorder inspector with one VideoCaptureOptions object. An action
 * reads its control and calls a setter; the change handler then asks for a refresh, and refresh()
 * copies the options back into the controls. Menus work by row number, so fill(), select() and
 * chosen() have to be given the same table for a menu. Controls may be null and are tested before
 * use. The codec also decides whether quality and alpha can be edited, which
 * updateCodecSpecificAttribs() applies both on refresh and right after a codec choice.
 */
#include "app/plugins/recorder/VideoCaptureOptionsInspector.h"

#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/plugins/recorder/VideoCapture.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/OpenPanel.h"

namespace {
// One menu row: the title on screen and the value stored in the options. The row's position in its
// table is the index that the menu actions receive.
struct Item {
    const char* title;
    Value value;
};
// The numbers have to agree with recordingnames::imageExtension(), which turns them into file
// extensions.
const std::vector<Item>& imageTypes() {
    static const std::vector<Item> items = {
        {"JPEG", Value(int64_t(1))}, {"PNG", Value(int64_t(2))}, {"TIFF", Value(int64_t(3))}};
    return items;
}
// These codes are stored in the options and compared as text in codecAllowsQuality() and
// codecAllowsAlpha(). A row added here gets neither quality nor alpha until its code is listed
// there.
const std::vector<Item>& codecs() {
    static const std::vector<Item> items = {{"PJPEG", Value("jpeg")},      {"h.264", Value("avc1")},
                                            {"ProRes 422", Value("apcn")}, {"ProRes 4444", Value("ap4h")},
                                            {"Hap", Value("Hap1")},        {"Hap Alpha", Value("Hap5")},
                                            {"HapQ", Value("HapY")},       {"HapQ Alpha", Value("HapM")}};
    return items;
}
// The constants are widened to int64_t, just as refresh() widens the stored format, so select()
// compares values of the same type.
const std::vector<Item>& audioFormats() {
    static const std::vector<Item> items = {{"Linear PCM", Value(int64_t(VideoCaptureOptions::kLPCM))},
                                            {"AAC", Value(int64_t(VideoCaptureOptions::kAAC))},
                                            {"Apple Lossless", Value(int64_t(VideoCaptureOptions::kALAC))}};
    return items;
}
// Rows are matched by equality, so a stored quality between two steps, such as 0.6, shows no
// selection. The default of 0.76 has its own row, "High".
const std::vector<Item>& qualities() {
    static const std::vector<Item> items = {
        {"Min", Value(0.0)}, {"Low", Value(0.25)}, {"Normal", Value(0.5)}, {"High", Value(0.76)}, {"Max", Value(1.0)}};
    return items;
}

// Rebuilt, keeping the chosen title, only when the titles differ (its items keep their receivers).
void fill(KXPopUpButton& p, const std::vector<Item>& items) {
    std::vector<std::string> titles;
    for (const Item& i : items) titles.push_back(i.title);
    if (p.allItemNames() == titles) return;
    // Read before the items are removed, since the selection goes with them. With nothing selected
    // the title stays empty and no row is selected again.
    const std::string chosen = p.selectedItemIndex() >= 0 ? p.titleOfSelectedItem() : std::string();
    p.removeAllItems();
    p.addItemsWithTitles(titles);
    if (!chosen.empty()) p.selectItemWithTitle(chosen, false);
}

// Selected without output; none for a value no item has.
void select(KXPopUpButton& p, const std::vector<Item>& items, const Value& value) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].value == value) return p.selectItemAtIndex(int32_t(i), false);
    // Clearing the selection keeps an unknown stored value from being shown as whichever row was
    // selected before.
    p.selectItemAtIndex(-1, false);
}

// No selection, or an index past the end, gives an empty result, and the menu actions then leave
// the option as it was.
std::optional<Value> chosen(long index, const std::vector<Item>& items) {
    if (index < 0 || size_t(index) >= items.size()) return std::nullopt;
    return items[size_t(index)].value;
}

// A missing button reads as off.
bool on(const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; }
// A disabled toggle is drawn off whatever the option holds. The option itself is untouched, so its
// real state shows again once the toggle is enabled.
void show(const Ref<ui::Button>& b, bool value, bool enabled = true) {
    if (!b) return;
    b->setEnabled(enabled);
    b->setState(value && enabled ? ui::ControlState::On : ui::ControlState::Off);
}
}  // namespace

VideoCaptureOptionsInspector::VideoCaptureOptionsInspector() {
    setName("Movie Recorder Inspector");
    setWorkspaceInspector(true);
}

Ref<VideoCaptureOptionsInspector> VideoCaptureOptionsInspector::make() {
    return makeElement<VideoCaptureOptionsInspector>();
}

// The static is initialized once, on the first call, which also registers the inspector with the
// chain manager. An inspector obtained from make() alone is not registered.
const Ref<VideoCaptureOptionsInspector>& VideoCaptureOptionsInspector::instance() {
    static const Ref<VideoCaptureOptionsInspector> inspector = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }();
    return inspector;
}

// Null when nothing is inspected or the first object is of another type, which is why the actions
// test the result before using it.
Ref<VideoCaptureOptions> VideoCaptureOptionsInspector::inspectedOptions() const {
    return std::dynamic_pointer_cast<VideoCaptureOptions>(firstInspectedObject());
}

// At most one options object stays inspected: others are released before the new one is attached.
// Objects of other types are ignored.
void VideoCaptureOptionsInspector::inspectThisObject(const Ref<Object>& object) {
    auto o = std::dynamic_pointer_cast<VideoCaptureOptions>(object);
    if (deleted() || !o) return;
    // The loop runs over a copy because uninspecting changes the list.
    for (auto& old : inspectedObjects()->lockCreateArrayCopy())
        if (auto x = std::dynamic_pointer_cast<VideoCaptureOptions>(old); x && x != o) {
            x->setInspected(false);
            x->setChangeHandler(nullptr);
            InspectorObject::uninspectThisObject(old);
        }
    o->setInspected(true);
    // The handler is stored inside the options, so it holds the inspector weakly and does not
    // extend its life. It does no more than ask for a refresh, since it runs on whichever thread
    // changed the option.
    WeakRef<VideoCaptureOptionsInspector> weak = instance();
    o->setChangeHandler([weak] {
        if (auto s = weak.lock()) s->setNeedsRefresh(true);
    });
    InspectorObject::inspectThisObject(o);
    setNeedsRefresh(true);
}

// The flag and handler are cleared before the base class drops the object, so later edits to those
// options no longer reach this inspector.
void VideoCaptureOptionsInspector::uninspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    if (auto o = std::dynamic_pointer_cast<VideoCaptureOptions>(object)) {
        o->setInspected(false);
        o->setChangeHandler(nullptr);
    }
    InspectorObject::uninspectThisObject(object);
}

void VideoCaptureOptionsInspector::uninspectAll() {
    if (deleted()) return;
    // Each object goes through the override above so that its flag and handler are cleared; the
    // base call alone would not touch them.
    for (auto& old : inspectedObjects()->lockCreateArrayCopy()) uninspectThisObject(old);
    InspectorObject::uninspectAll();
}

// True for "jpeg" and the four Hap codes; an unset codec gives false. The result decides whether
// the quality menu has any rows.
bool VideoCaptureOptionsInspector::codecAllowsQuality(const std::optional<std::string>& codec) {
    return codec && (*codec == "jpeg" || *codec == "Hap1" || *codec == "Hap5" || *codec == "HapY" || *codec == "HapM");
}

// A narrower set than for quality: "HapY" has a quality but no alpha, while "ap4h" has alpha but
// no quality.
bool VideoCaptureOptionsInspector::codecAllowsAlpha(const std::optional<std::string>& codec) {
    return codec && (*codec == "ap4h" || *codec == "Hap5" || *codec == "HapM");
}

std::optional<double> VideoCaptureOptionsInspector::parseNumber(const std::string& text) {
    std::string t = text;
    // A decimal comma is accepted, so "29,97" reads as 29.97. Commas do not group digits:
    // "1,024.5" turns into "1.024.5" and is refused.
    for (char& c : t)
        if (c == ',') c = '.';
    const size_t begin = t.find_first_not_of(' '), end = t.find_last_not_of(' ');
    if (begin == std::string::npos) return std::nullopt;
    t = t.substr(begin, end - begin + 1);
    char* stop = nullptr;
    const double v = std::strtod(t.c_str(), &stop);
    // The whole text has to be a number, so "30fps" fails at the "f". strtod also understands
    // "inf" and "nan", which the finite test turns away.
    if (!stop || *stop != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Not only a display step: besides adapting the quality menu and alpha toggle to the codec, it can
// write the alpha option.
void VideoCaptureOptionsInspector::updateCodecSpecificAttribs(VideoCaptureOptions& o) {
    const auto codec = o.vidCodecIdentifier();
    if (qualityPUB) {
        const bool quality = codecAllowsQuality(codec);
        static const std::vector<Item> none;
        // A codec without quality gets an empty menu, not just a disabled one; refresh() looks at
        // the item count before selecting a row.
        fill(*qualityPUB, quality ? qualities() : none);
        qualityPUB->setEnabled(quality);
    }
    if (codecAllowsAlpha(codec)) {
        if (alphaToggle) {
            alphaToggle->setEnabled(true);
            o.setAlpha(on(alphaToggle) || o.alpha());
        }
    } else {
        if (alphaToggle) alphaToggle->setEnabled(false);
        // Without alpha support the stored flag is set to true although the disabled toggle is
        // shown off. Switching to a codec with alpha therefore starts with alpha on.
        o.setAlpha(true);
    }
}

// Returns the result of the base class alone; updating the controls does not alter it. Without
// inspected options the controls keep what they show.
bool VideoCaptureOptionsInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (!o) return changed;
    Ref<VideoCapture> plugin = std::dynamic_pointer_cast<VideoCapture>(o->plugin());
    // The options hold the recorder weakly, so the header reads "()" when it is gone.
    headerText_ = "(" + (plugin ? plugin->pluginName() : std::string()) + ")";
    if (imgFileTypePUB) {
        fill(*imgFileTypePUB, imageTypes());
        select(*imgFileTypePUB, imageTypes(), Value(o->imgCapFileType()));
    }
    if (codecPUB) {
        fill(*codecPUB, codecs());
        // An unset codec is passed as an empty Value, which equals no row, so nothing is selected.
        select(*codecPUB, codecs(), o->vidCodecIdentifier() ? Value(*o->vidCodecIdentifier()) : Value());
    }
    if (audioCodecPUB) {
        // A disabled pop-up takes no choice: it shows the format first, then takes its state.
        fill(*audioCodecPUB, audioFormats());
        audioCodecPUB->setEnabled(true);
        select(*audioCodecPUB, audioFormats(), Value(int64_t(o->audioFormat())));
        audioCodecPUB->setEnabled(o->audio());
    }
    show(audioToggle, o->audio());
    // Has to come before the next two steps: it enables or disables the alpha toggle and fills or
    // empties the quality menu, and both steps read that state.
    updateCodecSpecificAttribs(*o);
    if (alphaToggle)
        alphaToggle->setState(alphaToggle->isEnabled() && o->alpha() ? ui::ControlState::On : ui::ControlState::Off);
    // An empty menu means that the codec has no quality, and the rows of the table do not exist in
    // it.
    if (qualityPUB && qualityPUB->menuItemCount() > 0) select(*qualityPUB, qualities(), Value(o->vidQuality()));
    show(fpsToggle, o->throttleFPS());
    if (fpsField) {
        fpsField->setEnabled(o->throttleFPS());
        char buf[32];
        // %g shows six significant digits, so a stored 59.94006 appears as 59.9401. The option
        // keeps its full value unless the field is sent again.
        std::snprintf(buf, sizeof buf, "%g", o->fps());
        fpsField->setStringValue(buf);
    }
    show(resToggle, o->nativeRes());
    const gfx::Size res = o->res();
    for (auto [field, v] : {std::pair{widthField, res.width}, {heightField, res.height}})
        if (field) {
            // The cast loses nothing, since the options store sizes rounded down to whole numbers
            // no larger than kMaxSize.
            field->setStringValue(std::to_string(int(v)));
            field->setEnabled(!o->nativeRes());
        }
    show(addToPageToggle, o->addToPage());
    // This toggle and the next one depend on adding to the page, so they are disabled and drawn
    // off without it.
    show(addEmptyToggle, o->addEmptyFXChain(), o->addToPage());
    show(addQuantizedToggle, o->addQuantized(), o->addToPage());
    show(ignoreWorkspacePresetsToggle, o->ignoreWorkspacePresets());
    show(customExportDirToggle, o->doCustomExport());
    if (customExportDirField) {
        // The field is blank while custom export is off, but the stored folder is kept for when it
        // is switched on again.
        customExportDirField->setStringValue(o->doCustomExport() ? o->customExportDir().value_or("") : "");
        customExportDirField->setEnabled(o->doCustomExport());
    }
    if (customExportChooseButton) customExportChooseButton->setHidden(!o->doCustomExport());
    return changed;
}

// ---- actions

void VideoCaptureOptionsInspector::imgFileTypeChosen(long index) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    if (auto v = chosen(index, imageTypes())) o->setImgCapFileType(v->toInt());
}

void VideoCaptureOptionsInspector::codecChosen(long index) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    if (auto v = chosen(index, codecs())) o->setVidCodecIdentifier(v->toString());
    // Called directly so that the quality menu and alpha follow the new codec at once, without
    // waiting for the refresh that the setter requested.
    updateCodecSpecificAttribs(*o);
}

void VideoCaptureOptionsInspector::qualityChosen(long index) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    if (auto v = chosen(index, qualities())) o->setVidQuality(v->toDouble());
}

void VideoCaptureOptionsInspector::audioFormatChosen(long index) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    if (auto v = chosen(index, audioFormats())) o->setAudioFormat(uint32_t(v->toInt()));
}

void VideoCaptureOptionsInspector::videoItemUsed(Object* sender) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    if (sender == alphaToggle.get()) o->setAlpha(on(alphaToggle));
}

void VideoCaptureOptionsInspector::fpsItemUsed(Object* sender) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    if (sender == fpsToggle.get()) {
        o->setThrottleFPS(on(fpsToggle));
    } else if (sender == fpsField.get() && fpsField) {
        const std::string text = fpsField->stringValue();
        if (auto v = parseNumber(text))
            o->setFPS(*v);
        else
            KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[VideoCaptureOptionsInspector fpsItemUsed:]",
                  text.c_str());
    }
    // Also needed when the text was refused: nothing changed in that case, so no handler ran, and
    // this puts the stored rate back in the field.
    setNeedsRefresh(true);
}

void VideoCaptureOptionsInspector::resItemUsed(Object* sender) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    if (sender == resToggle.get()) {
        o->setNativeRes(on(resToggle));
    } else if (widthField && heightField) {
        // Both fields are read whichever one was edited, because the size is set as a pair. If
        // either fails to parse, neither is applied.
        const std::string w = widthField->stringValue(), h = heightField->stringValue();
        const auto pw = parseNumber(w), ph = parseNumber(h);
        if (!pw || !ph)
            KXLog("\t\terr: %s, parsing string %s, bailing", "-[VideoCaptureOptionsInspector resItemUsed:]",
                  (!pw ? w : h).c_str());
        else
            o->setRes({*pw, *ph});
    }
    // Brings back the stored size after refused text and shows the rounding, so a typed 640.7
    // turns into 640.
    setNeedsRefresh(true);
}

void VideoCaptureOptionsInspector::audioItemUsed(Object* sender) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    if (sender == audioToggle.get()) o->setAudio(on(audioToggle));
}

void VideoCaptureOptionsInspector::pageItemUsed(Object* sender) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    if (sender == addToPageToggle.get()) o->setAddToPage(on(addToPageToggle));
    if (sender == addEmptyToggle.get()) o->setAddEmptyFXChain(on(addEmptyToggle));
    if (sender == addQuantizedToggle.get()) o->setAddQuantized(on(addQuantizedToggle));
    // Switching page adding on or off changes whether the two dependent toggles are enabled, which
    // refresh() works out.
    setNeedsRefresh(true);
}

void VideoCaptureOptionsInspector::otherItemUsed(Object*) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    o->setIgnoreWorkspacePresets(on(ignoreWorkspacePresetsToggle));
}

void VideoCaptureOptionsInspector::customExportItemUsed(Object* sender) {
    Ref<VideoCaptureOptions> o = inspectedOptions();
    if (deleted() || !o) return;
    if (sender == customExportDirToggle.get()) {
        // Switching this on may fill in the default recording folder as the custom one, and the
        // refresh below then shows it in the field.
        o->setDoCustomExport(on(customExportDirToggle));
    } else if (sender == customExportDirField.get() && customExportDirField) {
        const std::string typed = customExportDirField->stringValue();
        const std::string path = paths::expandTilde(typed);
        struct stat st {};
        // The expanded path is tested but the form with "~" is stored; exportDir() and
        // dirIsUsable() expand it again. Only existence and type are tested here, while write
        // permission is left to customExportDirIsUsable(). Empty text fails the stat and keeps the
        // old folder.
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            o->setCustomExportDir(paths::abbreviateWithTilde(path));
        else
            KXLog("\t\terr: path %s either doesn't exist or isn't dir, %s", typed.c_str(),
                  "-[VideoCaptureOptionsInspector customExportItemUsed:]");
    }
    setNeedsRefresh(true);
}

void VideoCaptureOptionsInspector::customExportChooseButtonUsed(Object*) {
    if (deleted() || !inspectedOptions()) return;
    auto panel = ui::OpenPanel::openPanel();
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(false);
    panel->setMessage("Select a custom export directory");
    panel->setTitle("Choose Export Directory");
    // The options are looked up again after the modal panel closes, because the inspected object
    // may have changed while it was open. Cancelling leaves the folder as it was.
    if (panel->runModal() == ui::kModalResponseOK && !panel->paths().empty())
        if (auto target = inspectedOptions()) target->setCustomExportDir(paths::abbreviateWithTilde(panel->paths()[0]));
    setNeedsRefresh(true);
}

void VideoCaptureOptionsInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    // Read back after the base class has stored it, so the menus build on the inspector's
    // resulting description. Each menu appends its own suffix, while the choose button gets the
    // description unchanged.
    const std::string d = uiItemDescription();
    for (const auto& [popUp, text] :
         {std::pair{imgFileTypePUB, " -> Img File Type"}, std::pair{codecPUB, " -> Video Codec"},
          std::pair{qualityPUB, " -> Quality"}, std::pair{audioCodecPUB, " -> Audio Codec"}})
        if (popUp && popUp->popUpButtonUIObject()) popUp->popUpButtonUIObject()->setUIItemDescription(d + text);
    if (customExportChooseButton) customExportChooseButton->setUIItemDescription(d);
}
