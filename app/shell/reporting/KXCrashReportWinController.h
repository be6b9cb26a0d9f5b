#pragma once
// The window that asks, after a crash, for the user's e-mail address and a description of what
// happened. Its handler gets 1 (Send) or 0 (Cancel, or the window closed). The e-mail field
// holds at most 550 characters and the description takes pastes shorter than 551 characters.

#include <functional>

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
    Ref<ui::TextField> emailField, privacyPolicyField;
    Ref<ui::TextView> descriptionField;
    Ref<ui::Button> replyButton;

protected:
    KXCrashReportWinController() = default;

private:
    void build();
    void finish(int code);

    Ref<ui::Window> window_;
    std::function<void(int)> completionHandler_;
};
