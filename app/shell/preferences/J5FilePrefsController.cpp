#include "app/shell/preferences/J5FilePrefsController.h"

#include <cmath>
#include <limits>

#include "app/render/canvas/Canvas.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {
struct Check {
    Ref<ui::Button> J5FilePrefsController::*button;
    const char* key;
    int64_t fallback;
};
const Check kChecks[] = {
    {&J5FilePrefsController::lockStateButton, "FileDefaultLockState", 0},
    {&J5FilePrefsController::defaultRevertStateButton, "FileDefaultRevertState", 1},
    {&J5FilePrefsController::defaultCustomFXChainStateButton, "FileDefaultCustomFXState", 0},
    {&J5FilePrefsController::preloadMoviesByDefaultButton, "MediaBinPreloadDefault", 0},
    {&J5FilePrefsController::precomputeDurationInMeasuresButton, "FileDefaultPrecomputeDurInMeasures", 0},
};

enum class Range { Count, Positive, Size };
struct Field {
    Ref<ui::TextField> J5FilePrefsController::*field;
    const char* key;
    int64_t fallback;
    Range range;
};
const Field kFields[] = {
    {&J5FilePrefsController::maxPreloadFilesPerPageTextField, "MaxFilePreloadPerPage", 20, Range::Count},
    {&J5FilePrefsController::baseQuantizationBPMTextField, "BaseQuantizationBPM", 120, Range::Positive},
    {&J5FilePrefsController::renderSizeWidthTextField, "FileDefaultSizeWidth", 1280, Range::Size},
    {&J5FilePrefsController::renderSizeHeightTextField, "FileDefaultSizeHeight", 720, Range::Size},
    {&J5FilePrefsController::renderFPSTextField, "FileDefaultFPS", 30, Range::Positive},
};

bool inRange(double v, Range r) {
    if (!std::isfinite(v)) return false;
    switch (r) {
        case Range::Count: return v >= 0 && v <= 1e6;
        case Range::Positive: return v > 0 && v <= 1e6;
        case Range::Size: return v >= 1 && v <= double(J5FilePrefsController::kMaxTextureSide);
    }
    return false;
}

int64_t storedImageSize() {
    const Value v = UserDefaults::standard().objectForKey("FileMaxImageSize");
    return v.isNumber() ? v.toInt() : 4096;
}
}  // namespace

Ref<J5FilePrefsController> J5FilePrefsController::make() { return makeObject<J5FilePrefsController>(); }

Ref<ui::View> J5FilePrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 560, 460));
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
    defaultRevertStateButton = check("New files revert on eject");
    defaultCustomFXChainStateButton = check("New clips use their own effect chain");
    precomputeDurationInMeasuresButton = check("Durations in measures");
    preloadMoviesByDefaultButton = check("Preload movies in media bins");
    baseQuantizationBPMTextField = field("Quantisation tempo (BPM)");
    maxPreloadFilesPerPageTextField = field("Preloads per page");
    renderSizePopUpButton = popUp("Render size", {"Canvas size", "Native size", "Custom size"});
    renderSizeWidthTextField = field("Width");
    renderSizeHeightTextField = field("Height");
    renderFPSTextField = field("Frame rate");
    imageSizeMaxPopUpButton = popUp("Largest image size", {"Canvas size", "Fixed size", "GPU limit"});
    imageSizeMaxTextField = field("Pixels");
    preloadMoviesPopUpButton = popUp("Movie preloading", {"Default", "Preload", "Don't preload"});
    audioOutputsPopUpButton = popUp("Audio output", {"<System Default Output>"});
    audioChannelsPopUpButton = popUp("Channels", {});
    audioPreviewOutputsPopUpButton = popUp("Preview output", {"<System Default Output>"});
    audioPreviewChannelsPopUpButton = popUp("Preview channels", {});
    return pane;
}

void J5FilePrefsController::awakeFromNib() { restoreStateFromUserDefaults(); }

void J5FilePrefsController::showSizeFields() {
    const bool custom = renderSizePopUpButton->indexOfSelectedItem() == 2;
    renderSizeWidthTextField->setHidden(!custom);
    renderSizeHeightTextField->setHidden(!custom);
    renderFPSTextField->setHidden(!custom);
    imageSizeMaxTextField->setHidden(imageSizeMaxPopUpButton->indexOfSelectedItem() != 1);
}

void J5FilePrefsController::restoreStateFromUserDefaults() {
    UserDefaults& d = UserDefaults::standard();
    restoring_ = true;
    for (const Field& f : kFields) {
        const Value v = d.objectForKey(f.key);
        if (v.isNumber() && inRange(v.toDouble(), f.range)) {
            (this->*f.field)->setIntValue(int(v.toInt()));
        } else {
            (this->*f.field)->setIntValue(int(f.fallback));
            textFieldUsed((this->*f.field).get());
        }
    }
    for (const Check& c : kChecks) {
        const Value v = d.objectForKey(c.key);
        const bool on = v.isNumber() ? v.toInt() != 0 : c.fallback != 0;
        (this->*c.button)->setState(on ? ui::ControlState::On : ui::ControlState::Off);
        if (!v.isNumber()) buttonUsed((this->*c.button).get());
    }
    for (auto [popUp, key] : {std::pair{renderSizePopUpButton, "FileDefaultSizeMode"},
                              std::pair{imageSizeMaxPopUpButton, "FileMaxImageSizeMode"},
                              std::pair{preloadMoviesPopUpButton, "QTFilePreloadMode"}}) {
        const Value v = d.objectForKey(key);
        if (v.isNumber() && v.toInt() >= 0 && v.toInt() < popUp->numberOfItems()) {
            popUp->selectItemAtIndex(long(v.toInt()));
        } else {
            popUp->selectItemAtIndex(popUp == imageSizeMaxPopUpButton ? 1 : 0);
            popUpButtonUsed(popUp.get());
        }
    }
    imageSizeMaxTextField->setIntValue(int(d.objectForKey("FileMaxImageSize").isNumber() ? storedImageSize() : 2048));
    audioOutputsPopUpButton->selectItemAtIndex(0);
    audioPreviewOutputsPopUpButton->selectItemAtIndex(0);
    showSizeFields();
    restoring_ = false;
}

void J5FilePrefsController::buttonUsed(Object* sender) {
    for (const Check& c : kChecks)
        if ((this->*c.button).get() == sender)
            prefsupport::store(c.key, Value(int64_t((this->*c.button)->state() == ui::ControlState::On ? 1 : 0)));
}

void J5FilePrefsController::textFieldUsed(Object* sender) {
    UserDefaults& d = UserDefaults::standard();
    if (sender == imageSizeMaxTextField.get()) {
        const int64_t previous = storedImageSize();
        auto typed = prefsupport::wholeNumber(imageSizeMaxTextField->stringValue());
        int64_t size = typed && *typed != 0 ? *typed : previous;
        size = std::clamp<int64_t>(size, 1, kMaxTextureSide);
        prefsupport::store("FileMaxImageSize", Value(size));
        if (imageSizeMaxTextField->stringValue() != std::to_string(size)) imageSizeMaxTextField->setIntValue(int(size));
        if (size != previous) NotificationCenter::defaultCenter().post(KXImageFilePrefsChangedNotification);
        return;
    }
    for (const Field& f : kFields) {
        const Ref<ui::TextField>& field = this->*f.field;
        if (field.get() != sender) continue;
        auto typed = prefsupport::finiteNumber(field->stringValue());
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

void J5FilePrefsController::popUpButtonUsed(Object* sender) {
    UserDefaults& d = UserDefaults::standard();
    if (sender == renderSizePopUpButton.get()) {
        prefsupport::store("FileDefaultSizeMode", Value(int64_t(renderSizePopUpButton->indexOfSelectedItem())));
    } else if (sender == imageSizeMaxPopUpButton.get()) {
        prefsupport::store("FileMaxImageSizeMode", Value(int64_t(imageSizeMaxPopUpButton->indexOfSelectedItem())));
        NotificationCenter::defaultCenter().post(KXImageFilePrefsChangedNotification);
    } else if (sender == preloadMoviesPopUpButton.get()) {
        const bool hadValue = !d.objectForKey("QTFilePreloadMode").isNull();
        prefsupport::store("QTFilePreloadMode", Value(int64_t(preloadMoviesPopUpButton->indexOfSelectedItem())));
        if (hadValue && !restoring_ && !Canvas::willFullscreenHideAModal())
            KXRunAlertPanel("Warning!", "You may need to restart JEXO for changes to this setting to take effect.",
                            "Thanks for the tip");
        NotificationCenter::defaultCenter().post(QTFilePreloadModeChangedNotification, selfRef<Object>());
    } else if (sender == audioOutputsPopUpButton.get() || sender == audioPreviewOutputsPopUpButton.get()) {
        const bool preview = sender == audioPreviewOutputsPopUpButton.get();
        prefsupport::store(preview ? "QTAudioPreviewDevice" : "QTAudioDefaultDevice", Value("DefaultOutput"));
        auto& channels = preview ? audioPreviewChannelsPopUpButton : audioChannelsPopUpButton;
        prefsupport::store(preview ? "QTAudioPreviewChannel" : "QTAudioDefaultChannel",
                           Value(int64_t(channels->numberOfItems() ? channels->indexOfSelectedItem() : -1)));
    } else if (sender == audioChannelsPopUpButton.get() || sender == audioPreviewChannelsPopUpButton.get()) {
        auto* p = static_cast<ui::PopUpButton*>(sender);
        prefsupport::store(sender == audioChannelsPopUpButton.get() ? "QTAudioDefaultChannel" : "QTAudioPreviewChannel",
                           Value(int64_t(p->numberOfItems() ? p->indexOfSelectedItem() : -1)));
    }
    showSizeFields();
}
