#include "app/shell/reporting/KXCrashReportWinController.h"

#include "app/shell/reporting/ReportingSettings.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"

Ref<KXCrashReportWinController> KXCrashReportWinController::make() {
    auto c = makeObject<KXCrashReportWinController>();
    c->build();
    return c;
}

void KXCrashReportWinController::build() {
    auto self = selfRef<KXCrashReportWinController>();
    window_ =
        ui::Window::initWithContentRect(gfx::Rect(300, 300, 480, 320), ui::kTitledWindowMask | ui::kClosableWindowMask);
    window_->setTitle("JEXO5 quit unexpectedly");
    window_->setDelegate(std::static_pointer_cast<ui::WindowDelegate>(self));
    auto content = ui::View::initWithFrame(gfx::Rect(0, 0, 480, 320));
    auto label = ui::TextField::labelWithString("JEXO5 crashed the last time it ran. Tell us what happened:");
    label->setFrame(gfx::Rect(16, 286, 448, 20));
    content->addSubview(label);
    emailField = ui::TextField::initWithFrame(gfx::Rect(16, 252, 448, 22));
    emailField->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
    content->addSubview(emailField);
    descriptionField = ui::TextView::initWithFrame(gfx::Rect(16, 90, 448, 150));
    content->addSubview(descriptionField);
    replyButton = ui::Button::checkboxWithTitle("I'd like a reply");
    replyButton->setFrame(gfx::Rect(16, 60, 200, 22));
    content->addSubview(replyButton);
    privacyPolicyField = ui::TextField::labelWithString("JEXO5 Privacy Policy");
    privacyPolicyField->setToolTip(reporting::privacyPolicyURL());
    privacyPolicyField->setFrame(gfx::Rect(16, 16, 200, 20));
    content->addSubview(privacyPolicyField);
    auto send = ui::Button::buttonWithTitle("Send", ui::Action::bind(self, &KXCrashReportWinController::sendClicked));
    send->setFrame(gfx::Rect(384, 14, 80, 26));
    content->addSubview(send);
    auto cancel =
        ui::Button::buttonWithTitle("Cancel", ui::Action::bind(self, &KXCrashReportWinController::cancelClicked));
    cancel->setFrame(gfx::Rect(296, 14, 80, 26));
    content->addSubview(cancel);
    window_->setContentView(content);
}

void KXCrashReportWinController::prepareToBeDeleted() {
    if (window_) window_->setDelegate({});
    completionHandler_ = nullptr;
    Object::prepareToBeDeleted();
}

void KXCrashReportWinController::openWithCompletionHandler(std::function<void(int)> handler) {
    completionHandler_ = std::move(handler);
    window_->makeKeyAndOrderFront();
}

void KXCrashReportWinController::finish(int code) {
    auto handler = std::move(completionHandler_);
    completionHandler_ = nullptr;
    window_->orderOut();
    if (handler) handler(code);
}

void KXCrashReportWinController::sendClicked(Object*) {
    if (wantsReply() && emailFieldStringValue().empty()) {
        KXRunAlertPanel("Need an email address!",
                        "If you'd like a reply, we need your email address so we know where to send it!", "OK");
        return;
    }
    finish(1);
}

void KXCrashReportWinController::cancelClicked(Object*) { finish(0); }

bool KXCrashReportWinController::windowShouldClose(ui::Window*) {
    if (completionHandler_) finish(0);
    return true;
}

void KXCrashReportWinController::controlTextDidChange(ui::TextField* field) {
    if (field != emailField.get() || field->stringValue().size() <= kMaxEmailLength) return;
    KXRunAlertPanel("Hang on a second....",
                    "I don't think your email address is that long- this field is for your email address, and ONLY "
                    "your email address...",
                    "OK");
    field->setStringValue("");
}

bool KXCrashReportWinController::pasteIntoDescription(const std::string& text) {
    if (text.size() > kMaxPasteLength) {
        KXRunAlertPanel(
            "Hang on a second....",
            "You can't paste that much text in here.  Please enter a SHORT description of your setup and/or "
            "what you were doing when the crash occurred.  Please do NOT paste things like crash or console "
            "logs in here.",
            "OK");
        return false;
    }
    descriptionField->setString(descriptionField->string() + text);
    return true;
}

std::string KXCrashReportWinController::emailFieldStringValue() const { return emailField->stringValue(); }
void KXCrashReportWinController::setEmailFieldStringValue(const std::string& s) { emailField->setStringValue(s); }
std::string KXCrashReportWinController::descriptionFieldStringValue() const { return descriptionField->string(); }
void KXCrashReportWinController::setDescriptionFieldStringValue(const std::string& s) {
    descriptionField->setString(s);
}
bool KXCrashReportWinController::wantsReply() const { return replyButton->state() == ui::ControlState::On; }
void KXCrashReportWinController::setWantsReply(bool on) {
    replyButton->setState(on ? ui::ControlState::On : ui::ControlState::Off);
}
