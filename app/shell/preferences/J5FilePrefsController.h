#pragma once
// The "Files" section: the defaults new library items, clips and media pages take, the
// largest size still images load at, movie preloading, the quantisation tempo and the audio
// outputs of playback. The awake step writes the default of every missing setting. Number
// fields take sizes of 1 up to the largest texture side, rates and tempo above 0 and preload
// counts of 0 or more; anything else restores the field to the stored value.

#include "app/shell/preferences/PrefsPane.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

inline constexpr const char* KXImageFilePrefsChangedNotification = "KXImageFilePrefsChangedNotification";
inline constexpr const char* QTFilePreloadModeChangedNotification = "QTFilePreloadModeChangedNotification";

class J5FilePrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    // The largest texture side sizes are checked against.
    static constexpr int64_t kMaxTextureSide = 16384;

    static Ref<J5FilePrefsController> make();
    void awakeFromNib() override;
    void restoreStateFromUserDefaults();

    void buttonUsed(Object* sender);
    void textFieldUsed(Object* sender);
    void popUpButtonUsed(Object* sender);

    Ref<ui::Button> lockStateButton, defaultRevertStateButton, defaultCustomFXChainStateButton,
        precomputeDurationInMeasuresButton, preloadMoviesByDefaultButton;
    Ref<ui::TextField> baseQuantizationBPMTextField, renderSizeWidthTextField, renderSizeHeightTextField,
        renderFPSTextField, imageSizeMaxTextField, maxPreloadFilesPerPageTextField;
    Ref<ui::PopUpButton> renderSizePopUpButton, imageSizeMaxPopUpButton, preloadMoviesPopUpButton,
        audioOutputsPopUpButton, audioChannelsPopUpButton, audioPreviewOutputsPopUpButton,
        audioPreviewChannelsPopUpButton;

protected:
    J5FilePrefsController() = default;
    Ref<ui::View> makePane() override;

private:
    void showSizeFields();
    bool restoring_ = false;
};
