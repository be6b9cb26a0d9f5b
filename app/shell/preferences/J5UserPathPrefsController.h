#pragma once
// The "User Paths" section: the user folder that holds the resource folders (always a folder
// named "JEXO" inside the chosen one), the folder video from live inputs is recorded into,
// and the Flash plug-in path (stored and shown only).

#include "app/shell/preferences/PrefsPane.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

inline constexpr const char* KXUserPathChangedNotification = "KXUserPathChangedNotification";

class J5UserPathPrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    static Ref<J5UserPathPrefsController> make();
    // The user folder a typed or chosen path stands for: "~" expanded, one trailing "/"
    // dropped, "/JEXO" appended unless it is the last component, a leading "/" put in front.
    // "" for an empty path.
    static std::string userFolderForPath(const std::string& typed);
    void awakeFromNib() override;

    void directoryFieldUpdated(Object* sender);
    void resourcesChooseNewFolderPressed(Object* sender);
    void recordingFieldUpdated(Object* sender);
    void recChooseNewFolderPressed(Object* sender);
    // Reveal the user folder or the recording folder in the desktop's file manager.
    void resourcesShowInFinderPressed(Object* sender);
    void recShowInFinderPressed(Object* sender);
    void flashFieldUsed(Object* sender);
    void browseForFlashUsed(Object* sender);
    void changeUserPathTo(const std::string& path);
    void refreshResources();

    Ref<ui::TextField> directoryField, recordingField, flashField;
    Ref<ui::Button> resourcesShowButton, recShowButton;

protected:
    J5UserPathPrefsController() = default;
    Ref<ui::View> makePane() override;

private:
    void changeRecordingPathTo(const std::string& path);
};
