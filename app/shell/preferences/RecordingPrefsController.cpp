/*
 * Stores two destination folders and three export formats in the user defaults, without touching a
 * running recorder. One table ties each pop-up to its defaults key, its item list and its
 * fallback, and the building, restoring and saving code all walk it. The folder fields share one
 * handler that tells them apart by sender, and the Browse buttons end in that handler too. The
 * controls exist only once the pane is built, so restoring has to come after that.
 */
#include "app/shell/preferences/RecordingPrefsController.h"

#include <iterator>

#include "app/shell/preferences/PrefsSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/TextField.h"

namespace {
// Packs four characters with the first in the highest byte: "lpcm" becomes 0x6C70636D. The casts
// to uint8_t keep a character above 127 from being sign-extended over the other bytes. The
// parameter type admits only literals of exactly four characters, hence the trailing space in "aac
// ".
constexpr int64_t fourCC(const char (&s)[5]) {
    return (int64_t(uint8_t(s[0])) << 24) | (int64_t(uint8_t(s[1])) << 16) | (int64_t(uint8_t(s[2])) << 8) |
           int64_t(uint8_t(s[3]));
}

// The pop-up is a pointer to member, so one constant table serves any controller instance. The
// fallback is an index into the item list, not a stored value, and must be updated if that list is
// reordered.
struct Menu {
    Ref<ui::PopUpButton> RecordingPrefsController::*popUp;
    const char* key;
    const std::vector<RecordingPrefsController::Item>& (*items)();
    size_t fallback;
};
// The order has to match the titles array in makePane, which is indexed in parallel.
const Menu kMenus[] = {
    {&RecordingPrefsController::kxCapImgTypePUB, "KXAVFExportDefaultImgTypeIdentifier",
     &RecordingPrefsController::imageTypes, 2},
    {&RecordingPrefsController::kxCapVidCodecPUB, "KXAVFExportDefaultVideoCodecIdentifier",
     &RecordingPrefsController::videoCodecs, 0},
    {&RecordingPrefsController::kxCapAudCodecPUB, "KXAVFExportDefaultAudioCodecIdentifier",
     &RecordingPrefsController::audioCodecs, 0},
};
}  // namespace

// The title is what the menu shows and the value is what gets stored. Because values rather than
// positions are saved, inserting an item does not change the meaning of a setting already stored.
const std::vector<RecordingPrefsController::Item>& RecordingPrefsController::imageTypes() {
    static const std::vector<Item> items = {
        {"JPEG", Value(int64_t(1))}, {"PNG", Value(int64_t(2))}, {"TIFF", Value(int64_t(3))}};
    return items;
}

const std::vector<RecordingPrefsController::Item>& RecordingPrefsController::videoCodecs() {
    static const std::vector<Item> items = {{"PJPEG", Value("jpeg")},      {"h.264", Value("avc1")},
                                            {"ProRes 422", Value("apcn")}, {"ProRes 4444", Value("ap4h")},
                                            {"Hap", Value("Hap1")},        {"Hap Alpha", Value("Hap5")},
                                            {"HapQ", Value("HapY")},       {"HapQ Alpha", Value("HapM")}};
    return items;
}

const std::vector<RecordingPrefsController::Item>& RecordingPrefsController::audioCodecs() {
    static const std::vector<Item> items = {{"Linear PCM", Value(fourCC("lpcm"))},
                                            {"AAC", Value(fourCC("aac "))},
                                            {"Apple Lossless", Value(fourCC("alac"))}};
    return items;
}

Ref<RecordingPrefsController> RecordingPrefsController::make() { return makeObject<RecordingPrefsController>(); }

Ref<ui::View> RecordingPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 560, 240));
    auto self = selfRef<RecordingPrefsController>();
    constexpr double kControlX = 170;
    auto label = [&](const char* text, double row) {
        // The label runs from x = 10 to 164, which leaves a gap of 6 before the control at 170.
        prefsupport::place(pane, ui::TextField::labelWithString(text), 10, row, kControlX - 16);
    };
    auto field = [&](const char* title, double row, void (RecordingPrefsController::*browse)(Object*)) {
        label(title, row);
        auto f = prefsupport::editField(270, ui::Action::bind(self, &RecordingPrefsController::textFieldUsed));
        prefsupport::place(pane, f, kControlX, row, 270);
        prefsupport::place(pane, ui::Button::buttonWithTitle("Browse...", ui::Action::bind(self, browse)), 450, row,
                           100);
        return f;
    };
    fileOutputDestinationTextField = field("Capture input folder", 0, &RecordingPrefsController::browseButtonUsed);
    kxCapDestFolderField = field("Recorder folder", 1, &RecordingPrefsController::browseKXCaptureButtonUsed);
    const char* titles[] = {"Recorder image type", "Recorder video codec", "Recorder audio codec"};
    double row = 2;
    for (size_t i = 0; i < std::size(kMenus); ++i) {
        const Menu& m = kMenus[i];
        label(titles[i], row);
        auto p = ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, 200, 24));
        p->setAction(ui::Action::bind(self, &RecordingPrefsController::popUpButtonUsed));
        // Items are added in list order, so the pop-up's selected index can be used directly as an
        // index into m.items().
        for (const Item& item : m.items()) p->addItemWithTitle(item.title);
        prefsupport::place(pane, p, kControlX, row++, 200);
        // Assigns the pop-up to the controller's own member named by the table entry.
        this->*m.popUp = p;
    }
    return pane;
}

void RecordingPrefsController::awakeFromNib() { restoreStateFromUserDefaults(); }

void RecordingPrefsController::restoreStateFromUserDefaults() {
    UserDefaults& d = UserDefaults::standard();
    for (auto [field, key] : {std::pair{fileOutputDestinationTextField, "FileOutputDestinationDefault"},
                              std::pair{kxCapDestFolderField, "KXCaptureDefaultDestination"}}) {
        const std::string stored = d.stringForKey(key);
        field->setStringValue(stored.empty() ? "~/Movies" : stored);
        // The folder shown as a fallback is also written at once, so the key holds a path even if
        // the user never edits the field. The handler recognises the field by its pointer, so the
        // field itself is passed as sender.
        if (stored.empty()) textFieldUsed(field.get());
    }
    for (const Menu& m : kMenus) {
        const Value stored = d.objectForKey(m.key);
        const auto& items = m.items();
        // A missing or unknown stored value leaves the fallback selected; it is only shown here,
        // not written back.
        size_t index = m.fallback;
        for (size_t i = 0; i < items.size(); ++i)
            if (!stored.isNull() && items[i].value == stored) index = i;
        (this->*m.popUp)->selectItemAtIndex(long(index));
    }
}

void RecordingPrefsController::popUpButtonUsed(Object* sender) {
    for (const Menu& m : kMenus) {
        const auto& p = this->*m.popUp;
        const long i = p->indexOfSelectedItem();
        // indexOfSelectedItem can be negative when nothing is selected, so the index is checked
        // before it is converted to size_t and used.
        if (p.get() == sender && i >= 0 && size_t(i) < m.items().size()) {
            UserDefaults::standard().setObject(m.key, m.items()[size_t(i)].value);
            UserDefaults::standard().synchronize();
        }
    }
}

// The text is stored as typed, with a leading "~" left unexpanded. An emptied field stores an
// empty string, which the next restore replaces with "~/Movies".
void RecordingPrefsController::textFieldUsed(Object* sender) {
    UserDefaults& d = UserDefaults::standard();
    if (sender == fileOutputDestinationTextField.get())
        d.setObject("FileOutputDestinationDefault", Value(fileOutputDestinationTextField->stringValue()));
    else if (sender == kxCapDestFolderField.get())
        d.setObject("KXCaptureDefaultDestination", Value(kxCapDestFolderField->stringValue()));
    d.synchronize();
}

namespace {
void browseInto(const Ref<ui::TextField>& field, RecordingPrefsController& self) {
    auto panel = ui::OpenPanel::openPanel();
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(false);
    // Cancelling, or a panel without a path, leaves both the field and the stored folder as they
    // were.
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    field->setStringValue(panel->path());
    // Goes through the handler used for typed text, so a chosen folder is saved under the key that
    // belongs to its field.
    self.textFieldUsed(field.get());
}
}  // namespace

void RecordingPrefsController::browseButtonUsed(Object*) { browseInto(fileOutputDestinationTextField, *this); }
void RecordingPrefsController::browseKXCaptureButtonUsed(Object*) { browseInto(kxCapDestFolderField, *this); }
