/*
 * Builds the pane's controls and keeps them in step with the user defaults. makePane creates the
 * controls, and awakeFromNib fills the source lists, restores the stored values and then listens
 * for canvas changes. Two static tables tie check boxes and number fields to their keys, fallbacks
 * and ranges, so restoring and editing walk the same rows. A restored setting that is missing or
 * out of range is shown with its fallback and passed to the same handler a user's edit reaches,
 * which stores it. Rebuilding the audio menus only reads the defaults; a choice made in them is
 * stored by popUpButtonUsed. Notification handlers that touch controls move to the main thread and
 * hold the controller weakly.
 */
#include "app/shell/preferences/J5FilePrefsController.h"

#include <cmath>
#include <limits>

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/players/sources/movie/MovieAudioRouting.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// One check box setting. The button is a pointer to member, so the table can be a constant shared
// by all controllers and is resolved with this->*c.button on use. The fallback applies when the
// stored value is not a number.
struct Check {
    Ref<ui::Button> J5FilePrefsController::*button;
    const char* key;
    int64_t fallback;
};
// restoreStateFromUserDefaults reads these rows and buttonUsed writes them, so a new check box
// needs a row here as well as its line in makePane. A button without a row would neither be
// restored nor stored.
const Check kChecks[] = {
    {&J5FilePrefsController::lockStateButton, "FileDefaultLockState", 0},
    {&J5FilePrefsController::defaultRevertStateButton, "FileDefaultRevertState", 1},
    {&J5FilePrefsController::defaultCustomFXChainStateButton, "FileDefaultCustomFXState", 0},
    {&J5FilePrefsController::preloadMoviesByDefaultButton, "MediaBinPreloadDefault", 0},
    {&J5FilePrefsController::precomputeDurationInMeasuresButton, "FileDefaultPrecomputeDurInMeasures", 0},
};

// The limits a number field accepts. Count admits 0, Positive does not, and Size runs from 1 to
// the largest texture side.
enum class Range { Count, Positive, Size };
// One number field setting. Its range is checked both on the stored value at restore and on typed
// text, so the fallback must itself lie within the range, or it would be refused when restore
// passes it to textFieldUsed.
struct Field {
    Ref<ui::TextField> J5FilePrefsController::*field;
    const char* key;
    int64_t fallback;
    Range range;
};
// The image size field is not in this table: textFieldUsed handles it apart, because it clamps a
// number that is out of range where these fields refuse it.
const Field kFields[] = {
    {&J5FilePrefsController::maxPreloadFilesPerPageTextField, "MaxFilePreloadPerPage", 20, Range::Count},
    {&J5FilePrefsController::baseQuantizationBPMTextField, "BaseQuantizationBPM", 120, Range::Positive},
    {&J5FilePrefsController::renderSizeWidthTextField, "FileDefaultSizeWidth", 1280, Range::Size},
    {&J5FilePrefsController::renderSizeHeightTextField, "FileDefaultSizeHeight", 720, Range::Size},
    {&J5FilePrefsController::renderFPSTextField, "FileDefaultFPS", 30, Range::Positive},
};

// Both ends of Count and Size are included: for Size, 16384 passes and 16385 does not. The upper
// limit of 1e6 also keeps the later conversions to int within range.
bool inRange(double v, Range r) {
    if (!std::isfinite(v)) return false;
    switch (r) {
        case Range::Count: return v >= 0 && v <= 1e6;
        case Range::Positive: return v > 0 && v <= 1e6;
        case Range::Size: return v >= 1 && v <= double(J5FilePrefsController::kMaxTextureSide);
    }
    // Reached only by a value outside the enumeration, which is refused.
    return false;
}

// An output pop-up with its channel pop-up and the keys they store under.
struct AudioOutput {
    // The channel menu depends on the item selected in the output menu, so the two are kept as a
    // pair and refreshed in that order.
    Ref<ui::PopUpButton> J5FilePrefsController::*outputs;
    Ref<ui::PopUpButton> J5FilePrefsController::*channels;
    const char* deviceKey;
    const char* channelKey;
};
// The order is fixed: playback is row 0 and preview row 1, and the code picks a row with preview ?
// 1 : 0.
const AudioOutput kAudioOutputs[] = {
    {&J5FilePrefsController::audioOutputsPopUpButton, &J5FilePrefsController::audioChannelsPopUpButton,
     kQTAudioDefaultDevice, kQTAudioDefaultChannel},
    {&J5FilePrefsController::audioPreviewOutputsPopUpButton, &J5FilePrefsController::audioPreviewChannelsPopUpButton,
     kQTAudioPreviewDevice, kQTAudioPreviewChannel},
};
// Shared by makePane and updateOutputsMenu, so the first item reads the same before and after the
// first rebuild.
constexpr const char* kSystemDefaultOutputTitle = "<System Default Output>";

// The output node an output item stands for: by its unique ID, or by its title when the ID was
// not yet known at the rebuild (a node is listed before its device has described it). None for
// the system default.
Ref<KXAudioOutputNode> outputNodeOf(const Ref<ui::MenuItem>& item) {
    // A null represented value marks the system default, while an empty string marks a node whose
    // ID was unknown. The two must stay distinct, or such a node could not be looked up by its
    // title.
    if (!item || item->isSeparatorItem() || item->representedValue().isNull()) return nullptr;
    const std::string uid = item->representedValue().toString();
    return KXAudioOutputNode::findOutputNamed(uid.empty() ? item->title() : uid);
}

// Returns the stored number as it is, without a limit; textFieldUsed clamps it before storing it
// again.
int64_t storedImageSize() {
    const Value v = UserDefaults::standard().objectForKey("FileMaxImageSize");
    return v.isNumber() ? v.toInt() : 4096;
}
}  // namespace

Ref<J5FilePrefsController> J5FilePrefsController::make() { return makeObject<J5FilePrefsController>(); }

// Lays the controls out from top to bottom with a running row number. The helpers check, field and
// popUp each take one row and step on, while sizeField and unitLabel stay on the current row so
// that several controls can share it; there the row is advanced by hand.
Ref<ui::View> J5FilePrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 560, 540));
    auto self = selfRef<J5FilePrefsController>();
    double row = 0;
    auto check = [&](const char* title) {
        auto b = ui::Button::checkboxWithTitle(title, ui::Action::bind(self, &J5FilePrefsController::buttonUsed));
        prefsupport::place(pane, b, 10, row++, 300);
        return b;
    };
    auto field = [&](const char* label) {
        auto f = prefsupport::editField(80, ui::Action::bind(self, &J5FilePrefsController::textFieldUsed));
        prefsupport::placeLabelled(pane, label, f, row++, 80);
        return f;
    };
    auto popUp = [&](const char* label, const std::vector<std::string>& items) {
        auto p = ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, 220, 24));
        p->addItemsWithTitles(items);
        p->setAction(ui::Action::bind(self, &J5FilePrefsController::popUpButtonUsed));
        prefsupport::placeLabelled(pane, label, p, row++, 220);
        return p;
    };
    lockStateButton = check("New files start locked");
    clearRecentPlacesButton = ui::Button::buttonWithTitle(
        "Clear Recent Places", ui::Action::bind(self, &J5FilePrefsController::clearRecentPlacesButtonUsed));
    // Sits on row 0 beside the lock check box, which ends at x 310, and so takes no row of its
    // own.
    prefsupport::place(pane, clearRecentPlacesButton, 340, 0, 200);
    defaultRevertStateButton = check("New files revert on eject");
    defaultCustomFXChainStateButton = check("New clips use their own effect chain");
    precomputeDurationInMeasuresButton = check("Durations in measures");
    preloadMoviesByDefaultButton = check("Preload movies in media bins");
    textStylePopUpButton = popUp("Text source", {});
    imageStylePopUpButton = popUp("Image source", {});
    baseQuantizationBPMTextField = field("Quantisation tempo (BPM)");
    maxPreloadFilesPerPageTextField = field("Preloads per page");
    // The position of an item is what gets stored, and showSizeFields tests for position 2, the
    // custom size. Reordering the items would change the meaning of settings already saved.
    renderSizePopUpButton = popUp("Render size", {"Canvas size", "Native size", "Custom size"});
    // The custom size as "width x height" and "rate fps", the fixed image size as "size pixels":
    // fields and labels hide together while their pop-up shows another item.
    auto sizeField = [&](double x) {
        auto f = prefsupport::editField(80, ui::Action::bind(self, &J5FilePrefsController::textFieldUsed));
        prefsupport::place(pane, f, x, row, 80);
        return f;
    };
    auto unitLabel = [&](const char* text, double x, double width) {
        auto l = ui::TextField::labelWithString(text);
        prefsupport::place(pane, l, x, row, width);
        return l;
    };
    // The render size pop-up took row 9, so width, x and height share row 10 and the rate goes on
    // row 11.
    renderSizeWidthTextField = sizeField(220);
    xTextField = unitLabel("x", 305, 14);
    renderSizeHeightTextField = sizeField(322);
    ++row;
    renderFPSTextField = sizeField(220);
    fpsLabelTextField = unitLabel("fps", 305, 40);
    ++row;
    // Position 1, the fixed size, is tested by number in showSizeFields and
    // canvasSizeChangedNotification and is the fallback at restore, so it must stay in second
    // place.
    imageSizeMaxPopUpButton = popUp("Largest image size", {"Canvas size", "Fixed size", "GPU limit"});
    imageSizeMaxTextField = sizeField(220);
    pixelsLabelTextField = unitLabel("pixels", 305, 60);
    ++row;
    preloadMoviesPopUpButton = popUp("Movie preloading", {"Default", "Preload", "Don't preload"});
    audioOutputsPopUpButton = popUp("Audio output", {kSystemDefaultOutputTitle});
    audioChannelsPopUpButton = popUp("Channels", {});
    audioPreviewOutputsPopUpButton = popUp("Preview output", {kSystemDefaultOutputTitle});
    audioPreviewChannelsPopUpButton = popUp("Preview channels", {});
    return pane;
}

// Handles each list on its own: a path that yields no file collection is skipped and the other is
// still cleared. The read-only state is lifted just for the removal and is back to its earlier
// value before the list is written.
void J5FilePrefsController::clearRecentPlacesButtonUsed(Object*) {
    for (const char* path : {"jexo:/Recent Places", "jexo:/Recent Files"}) {
        auto list = std::dynamic_pointer_cast<KXFileCollection>(KXFileManager::fileAtPath(path));
        if (!list) continue;
        const bool readOnly = list->isReadOnly();
        list->setIsReadOnly(false);
        list->removeFilesFromIndex(0);
        list->setIsReadOnly(readOnly);
        list->writeToDisk();
    }
}

void J5FilePrefsController::awakeFromNib() {
    // The observers hold a weak reference, so a registration does not keep the controller alive.
    WeakRef<J5FilePrefsController> weak = selfRef<J5FilePrefsController>();
    devicesToken_ = NotificationCenter::defaultCenter().addObserver(KXAudioOutputNodeArrayChangedNotification, nullptr,
                                                                    [weak](const Notification& note) {
                                                                        if (auto s = weak.lock())
                                                                            s->audioDevicesChangedNotification(note);
                                                                    });
    sourcesToken_ = NotificationCenter::defaultCenter().addObserver(kTXTIMGListChangedNotification, nullptr,
                                                                    [weak](const Notification&) {
                                                                        // The controls may only be touched on the main
                                                                        // thread. The reference is locked again inside the
                                                                        // block, and objectDeleted is tested, because the
                                                                        // controller can be torn down between the
                                                                        // notification and the block.
                                                                        dispatch::asyncMainOrNow([weak] {
                                                                            auto s = weak.lock();
                                                                            if (!s || s->objectDeleted()) return;
                                                                            s->updateImageStylePopUpButton();
                                                                            s->updateTextStylePopUpButton();
                                                                        });
                                                                    });
    // Both source lists are filled before the restore, since a stored title can only be selected
    // once its item exists.
    updateImageStylePopUpButton();
    updateTextStylePopUpButton();
    restoreStateFromUserDefaults();
    // Registered after the restore, so the handler finds the image size pop-up already showing its
    // stored mode.
    canvasToken_ = NotificationCenter::defaultCenter().addObserver(kCanvasSizeChangedNotification, nullptr,
                                                                   [weak](const Notification& note) {
                                                                       if (auto s = weak.lock())
                                                                           s->canvasSizeChangedNotification(note);
                                                                   });
}

// Removing the observers stops new notifications but does not withdraw blocks already queued on
// the main thread; that is why those blocks test objectDeleted themselves. The observers go before
// the base class tears down the rest.
void J5FilePrefsController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    NotificationCenter::defaultCenter().removeObserver(devicesToken_);
    devicesToken_.reset();
    NotificationCenter::defaultCenter().removeObserver(sourcesToken_);
    sourcesToken_.reset();
    NotificationCenter::defaultCenter().removeObserver(canvasToken_);
    canvasToken_.reset();
    PrefsPane::prepareToBeDeleted();
}

void J5FilePrefsController::audioDevicesChangedNotification(const Notification&) {
    // Always queued, also on the main thread: the list changes while a device is still
    // describing its node (its ID and channels follow the notification).
    WeakRef<J5FilePrefsController> weak = selfRef<J5FilePrefsController>();
    dispatch::main()->async([weak] {
        auto s = weak.lock();
        if (!s || s->objectDeleted()) return;
        s->updateAudioOutputsMenu();
        s->updateAudioPreviewOutputsMenu();
    });
}

void J5FilePrefsController::canvasSizeChangedNotification(const Notification&) {
    // The selected item is read inside the block, on the main thread. Position 1 means a fixed
    // size, which a new canvas does not affect; the other two modes both post.
    dispatch::asyncMainOrNow([weak = WeakRef<J5FilePrefsController>(selfRef<J5FilePrefsController>())] {
        auto s = weak.lock();
        if (!s || s->objectDeleted() || s->imageSizeMaxPopUpButton->indexOfSelectedItem() == 1) return;
        NotificationCenter::defaultCenter().post(KXImageFilePrefsChangedNotification);
    });
}

void J5FilePrefsController::updateAudioOutputsMenu() { updateOutputsMenu(false); }
void J5FilePrefsController::updateAudioPreviewOutputsMenu() { updateOutputsMenu(true); }
void J5FilePrefsController::updateAudioChannelsMenu() { updateChannelsMenu(false); }
void J5FilePrefsController::updateAudioPreviewChannelsMenu() { updateChannelsMenu(true); }

// Builds a complete new menu, sets it on the pop-up and then selects the stored device. A call
// from another thread queues itself on the main thread with the same argument and returns at once,
// so the caller can't count on the menu being rebuilt yet.
void J5FilePrefsController::updateOutputsMenu(bool preview) {
    if (!dispatch::isMainThread()) {
        dispatch::main()->async([weak = WeakRef<J5FilePrefsController>(selfRef<J5FilePrefsController>()), preview] {
            if (auto s = weak.lock()) s->updateOutputsMenu(preview);
        });
        return;
    }
    const AudioOutput& a = kAudioOutputs[preview ? 1 : 0];
    const Ref<ui::PopUpButton>& outputs = this->*a.outputs;
    if (!outputs) return;
    auto menu = ui::Menu::initWithTitle();
    menu->addItem(ui::MenuItem::initWithTitle(kSystemDefaultOutputTitle));
    menu->addItem(ui::MenuItem::separatorItem());
    const std::string stored = UserDefaults::standard().stringForKey(a.deviceKey);
    // Position 0 is the system default and stays selected unless a listed node carries the stored
    // ID.
    long selected = 0;
    for (const Ref<KXAudioOutputNode>& node : KXAudioOutputNode::outputNodesMatchingType(1)) {
        auto item = ui::MenuItem::initWithTitle(node->name());
        const std::string uid = node->UIDString();
        // Set even when the ID is empty, so that outputNodeOf can tell this item from the system
        // default and fall back to its title.
        item->setRepresentedValue(Value(uid));
        // The item count before adding is the position the item will get: with the default and the
        // separator in place, the first node gets 2. An empty ID is never compared, as it would
        // match an empty stored string.
        if (!uid.empty() && uid == stored) selected = menu->numberOfItems();
        menu->addItem(item);
    }
    outputs->setMenu(menu);
    // A stored device that is gone shows the system default, where its sound now goes; the
    // stored choice stays, so the device is selected again when it comes back.
    outputs->selectItemAtIndex(selected);
    // Comes last, because the channel list is read from the output selected just above.
    updateChannelsMenu(preview);
}

// Empties the list before looking up the node, so the system default, or a node that can't be
// found, leaves no channel items behind from the previous device.
void J5FilePrefsController::updateChannelsMenu(bool preview) {
    const AudioOutput& a = kAudioOutputs[preview ? 1 : 0];
    const Ref<ui::PopUpButton>& channels = this->*a.channels;
    if (!channels) return;
    channels->removeAllItems();
    const Ref<KXAudioOutputNode> node = outputNodeOf((this->*a.outputs)->selectedItem());
    if (!node) return;
    channels->addItemsWithTitles(channelPairTitles(node->audioStreamBasicDescription().mChannelsPerFrame));
    const Value stored = UserDefaults::standard().objectForKey(a.channelKey);
    const int64_t index = stored.isNumber() ? stored.toInt() : 0;
    // A stored pair the device does not have shows the first one: index 3 on a device with two
    // pairs gives 0. The stored index is left alone, so it applies again if a larger device
    // returns.
    channels->selectItemAtIndex(index >= 0 && index < channels->numberOfItems() ? long(index) : 0);
}

void J5FilePrefsController::updateTextStylePopUpButton() { fillSourcePopUp(true); }
void J5FilePrefsController::updateImageStylePopUpButton() { fillSourcePopUp(false); }

// Refills one pop-up from the source library, then restores the selection, which emptying the list
// has lost. Without a library the old items stay.
void J5FilePrefsController::fillSourcePopUp(bool text) {
    Ref<AssetMgrTXTIMG> library = AssetMgrTXTIMG::mainInstance();
    const Ref<ui::PopUpButton>& popUp = text ? textStylePopUpButton : imageStylePopUpButton;
    if (!popUp || !library) return;
    popUp->removeAllItems();
    popUp->addItemsWithTitles(
        (text ? library->createMenuRepForTXTAssets() : library->createMenuRepForIMGAssets())->allItemNames());
    restoreSourcePopUps();
}

void J5FilePrefsController::restoreSourcePopUps() {
    // The stored title is shown; without it (or with a source gone) the first item, which the
    // text pop-up also stores once the sources are all read (before, the stored one may be
    // among those still to come). The image source is only shown here.
    const Ref<AssetMgrTXTIMG> library = AssetMgrTXTIMG::existingInstance();
    const bool complete = library && library->scanned();
    // The flag is saved and put back, not simply cleared, because this also runs in the middle of
    // restoreStateFromUserDefaults, which still needs it set afterwards.
    const bool wasRestoring = restoring_;
    restoring_ = true;
    for (auto [popUp, key] : {std::pair{textStylePopUpButton, "FileDefaultTextStyle"},
                              std::pair{imageStylePopUpButton, "FileDefaultImageStyle"}}) {
        if (!popUp) continue;
        // Both pop-ups are visited even if just one was refilled. During the awake step the text
        // list is still empty when the image list is filled, and the item count keeps position 0
        // from being selected in it.
        if (!popUp->selectItemWithTitle(UserDefaults::standard().stringForKey(key)) && popUp->numberOfItems() > 0) {
            popUp->selectItemAtIndex(0);
            if (complete) popUpButtonUsed(popUp.get());
        }
    }
    restoring_ = wasRestoring;
}

// Only hides or shows the controls. The numbers in hidden fields stay, so going back to the custom
// or fixed size brings the earlier values up again.
void J5FilePrefsController::showSizeFields() {
    const bool custom = renderSizePopUpButton->indexOfSelectedItem() == 2;
    for (const auto& v :
         {renderSizeWidthTextField, xTextField, renderSizeHeightTextField, renderFPSTextField, fpsLabelTextField})
        v->setHidden(!custom);
    const bool fixed = imageSizeMaxPopUpButton->indexOfSelectedItem() == 1;
    imageSizeMaxTextField->setHidden(!fixed);
    pixelsLabelTextField->setHidden(!fixed);
}

void J5FilePrefsController::restoreStateFromUserDefaults() {
    UserDefaults& d = UserDefaults::standard();
    // Lets popUpButtonUsed tell a value being restored from a choice made by the user, so the
    // restart warning is not shown for the former.
    restoring_ = true;
    for (const Field& f : kFields) {
        const Value v = d.objectForKey(f.key);
        // A number out of range counts as missing. A stored width of 20000 exceeds 16384, so the
        // field shows 1280 and that value replaces the stored one.
        if (v.isNumber() && inRange(v.toDouble(), f.range)) {
            (this->*f.field)->setIntValue(int(v.toInt()));
        } else {
            (this->*f.field)->setIntValue(int(f.fallback));
            // The handler reads the field's text, so the fallback must be set before this call.
            textFieldUsed((this->*f.field).get());
        }
    }
    for (const Check& c : kChecks) {
        const Value v = d.objectForKey(c.key);
        const bool on = v.isNumber() ? v.toInt() != 0 : c.fallback != 0;
        (this->*c.button)->setState(on ? ui::ControlState::On : ui::ControlState::Off);
        // Written only when no number was stored, and after the state is set, since buttonUsed
        // reads it back from the button.
        if (!v.isNumber()) buttonUsed((this->*c.button).get());
    }
    for (auto [popUp, key] : {std::pair{renderSizePopUpButton, "FileDefaultSizeMode"},
                              std::pair{imageSizeMaxPopUpButton, "FileMaxImageSizeMode"},
                              std::pair{preloadMoviesPopUpButton, "QTFilePreloadMode"}}) {
        const Value v = d.objectForKey(key);
        // The position is checked against the items the pop-up really has, so a stored 3 in a list
        // of three falls back like a missing value.
        if (v.isNumber() && v.toInt() >= 0 && v.toInt() < popUp->numberOfItems()) {
            popUp->selectItemAtIndex(long(v.toInt()));
        } else {
            // The image size mode falls back to the fixed size; the other two fall back to their
            // first item.
            popUp->selectItemAtIndex(popUp == imageSizeMaxPopUpButton ? 1 : 0);
            popUpButtonUsed(popUp.get());
        }
    }
    imageSizeMaxTextField->setIntValue(int(d.objectForKey("FileMaxImageSize").isNumber() ? storedImageSize() : 2048));
    restoreSourcePopUps();
    updateAudioOutputsMenu();
    updateAudioPreviewOutputsMenu();
    showSizeFields();
    restoring_ = false;
}

// Finds the setting by comparing the sender with each row's button. A sender that is not in the
// table stores nothing.
void J5FilePrefsController::buttonUsed(Object* sender) {
    for (const Check& c : kChecks)
        if ((this->*c.button).get() == sender)
            prefsupport::store(c.key, Value(int64_t((this->*c.button)->state() == ui::ControlState::On ? 1 : 0)));
}

void J5FilePrefsController::textFieldUsed(Object* sender) {
    UserDefaults& d = UserDefaults::standard();
    if (sender == imageSizeMaxTextField.get()) {
        // Read before the store below, as it serves both as the fallback for unusable text and as
        // the value the change is measured against.
        const int64_t previous = storedImageSize();
        auto typed = prefsupport::wholeNumber(imageSizeMaxTextField->stringValue());
        // Text that is no whole number, or 0, keeps the previous size. Other numbers are clamped:
        // -5 becomes 1 and 20000 becomes 16384.
        int64_t size = typed && *typed != 0 ? *typed : previous;
        size = std::clamp<int64_t>(size, 1, kMaxTextureSide);
        prefsupport::store("FileMaxImageSize", Value(size));
        if (imageSizeMaxTextField->stringValue() != std::to_string(size)) imageSizeMaxTextField->setIntValue(int(size));
        // Posted only for a real change, so confirming the same number again does not tell the
        // images' observers to act.
        if (size != previous) NotificationCenter::defaultCenter().post(KXImageFilePrefsChangedNotification);
        return;
    }
    for (const Field& f : kFields) {
        const Ref<ui::TextField>& field = this->*f.field;
        if (field.get() != sender) continue;
        auto typed = prefsupport::finiteNumber(field->stringValue());
        // Only whole numbers pass: a rate of 29.97 is refused and 30 is taken. The range is
        // checked before the conversion to an integer below, so that can't overflow.
        if (!typed || !inRange(*typed, f.range) || *typed != std::floor(*typed)) {
            // Refused: the field shows the stored value again.
            const Value v = d.objectForKey(f.key);
            KXLog("\t\terr: refused %s for %s", field->stringValue().c_str(), f.key);
            field->setIntValue(int(v.isNumber() && inRange(v.toDouble(), f.range) ? v.toInt() : f.fallback));
            return;
        }
        prefsupport::store(f.key, Value(int64_t(*typed)));
    }
}

// Stores the choice of whichever pop-up sent the action. The last branch serves the four audio
// pop-ups, and a sender that matches none of them stores nothing.
void J5FilePrefsController::popUpButtonUsed(Object* sender) {
    UserDefaults& d = UserDefaults::standard();
    if (sender == textStylePopUpButton.get()) {
        if (textStylePopUpButton->indexOfSelectedItem() >= 0)
            prefsupport::store("FileDefaultTextStyle", Value(textStylePopUpButton->titleOfSelectedItem()));
    } else if (sender == imageStylePopUpButton.get()) {
        // Stored by nothing here: the image source is chosen where images are made.
    } else if (sender == renderSizePopUpButton.get()) {
        prefsupport::store("FileDefaultSizeMode", Value(int64_t(renderSizePopUpButton->indexOfSelectedItem())));
    } else if (sender == imageSizeMaxPopUpButton.get()) {
        prefsupport::store("FileMaxImageSizeMode", Value(int64_t(imageSizeMaxPopUpButton->indexOfSelectedItem())));
        NotificationCenter::defaultCenter().post(KXImageFilePrefsChangedNotification);
    } else if (sender == preloadMoviesPopUpButton.get()) {
        // Must be read before the store, after which the key has a value in any case.
        const bool hadValue = !d.objectForKey("QTFilePreloadMode").isNull();
        prefsupport::store("QTFilePreloadMode", Value(int64_t(preloadMoviesPopUpButton->indexOfSelectedItem())));
        // A first default brings no warning because hadValue is false. The restoring_ test covers
        // a stored but invalid mode, such as 7, that the restore replaces.
        if (hadValue && !restoring_ && !RenderContext::willFullscreenHideAModal())
            KXRunAlertPanel("Warning!", "You may need to restart JEXO for changes to this setting to take effect.",
                            "Thanks for the tip");
        NotificationCenter::defaultCenter().post(QTFilePreloadModeChangedNotification, selfRef<Object>());
    } else {
        // The players read these keys when they next route their sound; nothing is posted.
        for (const bool preview : {false, true}) {
            const AudioOutput& a = kAudioOutputs[preview ? 1 : 0];
            const Ref<ui::PopUpButton>& outputs = this->*a.outputs;
            const Ref<ui::PopUpButton>& channels = this->*a.channels;
            if (sender == outputs.get()) {
                const Ref<ui::MenuItem> item = outputs->selectedItem();
                if (!item) break;
                std::string uid = item->representedValue().isNull() ? "" : item->representedValue().toString();
                // The menu may have been built before the device gave its ID. The node is looked
                // up by title now, so that its ID can be stored if it has arrived since; failing
                // that, the default output's ID is stored.
                if (uid.empty())
                    if (const Ref<KXAudioOutputNode> node = outputNodeOf(item)) uid = node->UIDString();
                prefsupport::store(a.deviceKey, Value(uid.empty() ? std::string(kQTAudioDefaultOutputID) : uid));
                updateChannelsMenu(preview);
                // Falls through to the channel branch, so that the pair now shown for the new
                // device is stored along with it.
                sender = channels.get();
            }
            if (sender == channels.get()) {
                // An empty channel list, as for the system default, stores -1. When a device is
                // chosen later, updateChannelsMenu treats -1 as out of range and shows the first
                // pair, which is then stored.
                prefsupport::store(a.channelKey,
                                   Value(int64_t(channels->numberOfItems() ? channels->indexOfSelectedItem() : -1)));
                break;
            }
        }
    }
    showSizeFields();
}
