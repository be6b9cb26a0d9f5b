#pragma once
// The "Files" section: the defaults new library items, clips and media pages take, the
// largest size still images load at, movie preloading, the quantisation tempo and the audio
// outputs of playback. The awake step writes the default of every missing setting. Number
// fields take sizes of 1 up to the largest texture side, rates and tempo above 0 and preload
// counts of 0 or more; anything else restores the field to the stored value.

#include "app/shell/preferences/PrefsPane.h"
#include "platform/foundation/NotificationCenter.h"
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
    void prepareToBeDeleted() override;
    void restoreStateFromUserDefaults();
    // The output menus list the system default, a separator, then each hardware output by name,
    // carrying its unique ID; the stored device is selected by that ID when it is present. The
    // channel menus hold one "%d|%d" item per whole pair of the selected device's channels.
    // Rebuilding stores nothing; on another thread it is queued on the main thread.
    void updateAudioOutputsMenu();
    void updateAudioPreviewOutputsMenu();
    void updateAudioChannelsMenu();
    void updateAudioPreviewChannelsMenu();
    // The text and image source pop-ups list the source library's text sources and its image
    // sources (led by "<Direct Playback>"); rebuilt on every change of the library, and the
    // stored choices shown again.
    void updateTextStylePopUpButton();
    void updateImageStylePopUpButton();

    void buttonUsed(Object* sender);
    void textFieldUsed(Object* sender);
    void popUpButtonUsed(Object* sender);
    // Empties the library's "/Recent Places" and "/Recent Files" and writes them to disk.
    void clearRecentPlacesButtonUsed(Object* sender);
    void audioDevicesChangedNotification(const Notification& note);
    // Unless images keep a fixed largest side, a new canvas size makes still images reload.
    void canvasSizeChangedNotification(const Notification& note);

    Ref<ui::Button> clearRecentPlacesButton;
    Ref<ui::Button> lockStateButton, defaultRevertStateButton, defaultCustomFXChainStateButton,
        precomputeDurationInMeasuresButton, preloadMoviesByDefaultButton;
    Ref<ui::TextField> baseQuantizationBPMTextField, renderSizeWidthTextField, renderSizeHeightTextField,
        renderFPSTextField, imageSizeMaxTextField, maxPreloadFilesPerPageTextField;
    // The labels of the custom-size and image-size fields.
    Ref<ui::TextField> xTextField, fpsLabelTextField, pixelsLabelTextField;
    Ref<ui::PopUpButton> textStylePopUpButton, imageStylePopUpButton;
    Ref<ui::PopUpButton> renderSizePopUpButton, imageSizeMaxPopUpButton, preloadMoviesPopUpButton,
        audioOutputsPopUpButton, audioChannelsPopUpButton, audioPreviewOutputsPopUpButton,
        audioPreviewChannelsPopUpButton;

protected:
    J5FilePrefsController() = default;
    Ref<ui::View> makePane() override;

private:
    void updateOutputsMenu(bool preview);
    void updateChannelsMenu(bool preview);
    void showSizeFields();
    void fillSourcePopUp(bool text);
    void restoreSourcePopUps();
    bool restoring_ = false;
    NotificationToken devicesToken_, sourcesToken_, canvasToken_;
};
