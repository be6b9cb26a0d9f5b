#pragma once
// The "Recording" section: the folder capture inputs record into and the movie recorder's
// default folder, still-image type, video codec and audio codec. Everything is only stored;
// the recorders read the keys when they start.

#include "app/shell/preferences/PrefsPane.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

class RecordingPrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    struct Item {
        const char* title;
        Value value;
    };
    static const std::vector<Item>& imageTypes();
    static const std::vector<Item>& videoCodecs();
    static const std::vector<Item>& audioCodecs();

    static Ref<RecordingPrefsController> make();
    void awakeFromNib() override;
    void restoreStateFromUserDefaults();

    void popUpButtonUsed(Object* sender);
    void textFieldUsed(Object* sender);
    void browseButtonUsed(Object* sender);
    void browseKXCaptureButtonUsed(Object* sender);

    Ref<ui::TextField> fileOutputDestinationTextField, kxCapDestFolderField;
    Ref<ui::PopUpButton> kxCapImgTypePUB, kxCapVidCodecPUB, kxCapAudCodecPUB;

protected:
    RecordingPrefsController() = default;
    Ref<ui::View> makePane() override;
};
