#pragma once
// The window that tells, after a crash, that a crash record was written, lets the user read it
// and save a copy, and asks for the user's e-mail address and a description of what happened.
// Nothing is sent from here: its handler gets 1 (Send) or 0 (Don't Send, or the window closed).
// The e-mail field holds at most 550 characters and the description takes pastes shorter than
// 551 characters.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

class KXCrashReportWinController : public Object, public ui::WindowDelegate, public ui::TextFieldDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kMaxEmailLength = 550;
    static constexpr size_t kMaxPasteLength = 550;

    static Ref<KXCrashReportWinController> make();
    void prepareToBeDeleted() override;

    void openWithCompletionHandler(std::function<void(int)> handler);
    void sendClicked(Object* sender);
    void cancelClicked(Object* sender);
    // The records the window offers (their files); without any (the report went already), Show
    // and Save are hidden.
    void setRecordPaths(const std::vector<std::string>& paths);
    // What Show Report shows and Save Report writes: the records' text, one after the other.
    std::string recordText() const;
    // A window of its own with the records' text, read-only.
    void showReportClicked(Object* sender);
    // A save panel, then the records' text written where the user chose.
    void saveReportClicked(Object* sender);
    // Send stays off, with a line that says so, while no endpoint is set.
    void setSendingPossible(bool possible);
    bool windowShouldClose(ui::Window* window) override;
    void controlTextDidChange(ui::TextField* field) override;
    // A paste into the description; false (with an alert) when the text is too long.
    bool pasteIntoDescription(const std::string& text);

    std::string emailFieldStringValue() const;
    void setEmailFieldStringValue(const std::string& s);
    std::string descriptionFieldStringValue() const;
    void setDescriptionFieldStringValue(const std::string& s);
    bool wantsReply() const;
    void setWantsReply(bool on);

    const Ref<ui::Window>& window() const { return window_; }
    const Ref<ui::Window>& reportWindow() const { return reportWindow_; }
    Ref<ui::TextField> messageField, noticeField, emailLabel, emailField, descriptionLabel, privacyPolicyField,
        noEndpointField;
    Ref<ui::TextView> descriptionField, reportView;
    Ref<ui::Button> replyButton, showReportButton, saveReportButton, sendButton, cancelButton;

protected:
    KXCrashReportWinController() = default;

private:
    void build();
    void finish(int code);

    Ref<ui::Window> window_, reportWindow_;
    std::function<void(int)> completionHandler_;
    std::vector<std::string> recordPaths_;
};
