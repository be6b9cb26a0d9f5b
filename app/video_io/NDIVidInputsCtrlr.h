#pragma once
// The NDI® list of the "Vid In" section: one input per source the finder announces (made and
// dropped on the main thread, matched by source name, so an input whose in-app name was made
// unique is still found), sorted by name, in a table of name and running switch. Selecting a
// row shows the input's tab in its inspector and its picture in the shared preview. Extra
// addresses to look at come from the user default "ndiExtIPs". Main thread, but the finder's
// notifications, which arrive on its thread.

#include "app/video_io/VidInputsListCtrlr.h"

inline constexpr const char* kNDIInputDevicesReloadedNotification = "NDIInputDevicesReloaded";

class NDIVidInputsCtrlr : public VidInputsListCtrlr {
    friend struct ::ObjectFactory;

public:
    static Ref<NDIVidInputsCtrlr> make();
    static std::vector<std::string> allServerNames();

    void serverAdded(const std::string& sourceName);
    void serverRemoved(const std::string& sourceName);
    void serversChanged();
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void prepareToBeDeleted() override;

protected:
    NDIVidInputsCtrlr() : VidInputsListCtrlr(LiveInputKind::NDI) {}

private:
    std::vector<NotificationToken> finderTokens_;
};
