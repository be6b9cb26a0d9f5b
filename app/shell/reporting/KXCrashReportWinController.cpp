/*
 * Lays out the post-crash window in code and runs it as a dialog with one answer. make() builds
 * the controls; the owner then hands over the record paths and a completion handler. Send, Don't
 * Send and closing the window meet in finish(), which hides the windows and passes a code to the
 * handler once. Record files are read again whenever the report is shown or saved, so the paths
 * are the stored state, not the text. What the user typed stays in the controls and is read back
 * through the accessors.
 */
#include "app/shell/reporting/KXCrashReportWinController.h"

#include <fstream>

#include "app/shell/reporting/ReportingSettings.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/crash/CrashRecord.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/SavePanel.h"

// The layout is a second step because build() binds the buttons and delegates to a reference to
// this object, which has to be owned by then.
Ref<KXCrashReportWinController> KXCrashReportWinController::make() {
    auto c = makeObject<KXCrashReportWinController>();
    c->build();
    return c;
}

// Frames count from the bottom-left corner: the message at y 368 is the top row of the 400-high
// content, and Send at y 14 is on the bottom row. A new row needs its own gap, since nothing here
// is laid out automatically.
void KXCrashReportWinController::build() {
    auto self = selfRef<KXCrashReportWinController>();
    window_ =
        ui::Window::initWithContentRect(gfx::Rect(300, 300, 520, 400), ui::kTitledWindowMask | ui::kClosableWindowMask);
    window_->setTitle("JEXO5 quit unexpectedly");
    window_->setDelegate(std::static_pointer_cast<ui::WindowDelegate>(self));
    auto content = ui::View::initWithFrame(gfx::Rect(0, 0, 520, 400));
    messageField = ui::TextField::labelWithString("JEXO5 quit unexpectedly last time and wrote a crash record.");
    messageField->setFrame(gfx::Rect(16, 368, 488, 20));
    content->addSubview(messageField);
    noticeField = ui::TextField::labelWithString("");
    noticeField->setFrame(gfx::Rect(16, 348, 488, 20));
    content->addSubview(noticeField);
    showReportButton = ui::Button::buttonWithTitle(
        "Show Report", ui::Action::bind(self, &KXCrashReportWinController::showReportClicked));
    showReportButton->setFrame(gfx::Rect(16, 314, 130, 26));
    content->addSubview(showReportButton);
    saveReportButton = ui::Button::buttonWithTitle(
        "Save Report...", ui::Action::bind(self, &KXCrashReportWinController::saveReportClicked));
    saveReportButton->setFrame(gfx::Rect(154, 314, 130, 26));
    content->addSubview(saveReportButton);
    emailLabel = ui::TextField::labelWithString("E-mail (optional):");
    emailLabel->setFrame(gfx::Rect(16, 280, 130, 20));
    content->addSubview(emailLabel);
    emailField = ui::TextField::initWithFrame(gfx::Rect(150, 278, 354, 22));
    emailField->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
    content->addSubview(emailField);
    descriptionLabel = ui::TextField::labelWithString("What happened:");
    descriptionLabel->setFrame(gfx::Rect(16, 250, 488, 20));
    content->addSubview(descriptionLabel);
    descriptionField = ui::TextView::initWithFrame(gfx::Rect(16, 100, 488, 146));
    content->addSubview(descriptionField);
    replyButton = ui::Button::checkboxWithTitle("I'd like a reply");
    replyButton->setFrame(gfx::Rect(16, 70, 200, 22));
    content->addSubview(replyButton);
    noEndpointField = ui::TextField::labelWithString("No crash-report address is set: save the report to pass it on.");
    noEndpointField->setFrame(gfx::Rect(16, 44, 488, 20));
    noEndpointField->setHidden(true);
    content->addSubview(noEndpointField);
    privacyPolicyField = ui::TextField::labelWithString("JEXO5 Privacy Policy");
    privacyPolicyField->setToolTip(reporting::privacyPolicyURL());
    privacyPolicyField->setFrame(gfx::Rect(16, 16, 200, 20));
    content->addSubview(privacyPolicyField);
    sendButton = ui::Button::buttonWithTitle("Send", ui::Action::bind(self, &KXCrashReportWinController::sendClicked));
    sendButton->setFrame(gfx::Rect(424, 14, 80, 26));
    content->addSubview(sendButton);
    cancelButton =
        ui::Button::buttonWithTitle("Don't Send", ui::Action::bind(self, &KXCrashReportWinController::cancelClicked));
    cancelButton->setFrame(gfx::Rect(316, 14, 100, 26));
    content->addSubview(cancelButton);
    window_->setContentView(content);
    // Puts the window in its state without records, so the buttons and the notice agree before the
    // owner has called setRecordPaths().
    setRecordPaths({});
}

// Replaces the earlier list. A report window that is already open keeps its old text until Show
// Report is clicked again.
void KXCrashReportWinController::setRecordPaths(const std::vector<std::string>& paths) {
    recordPaths_ = paths;
    showReportButton->setHidden(paths.empty());
    saveReportButton->setHidden(paths.empty());
    noticeField->setStringValue(paths.empty() ? "The crash report was sent. Anything to add?"
                                              : "Read or save it here; nothing is sent unless you press Send.");
}

void KXCrashReportWinController::setSendingPossible(bool possible) {
    sendButton->setEnabled(possible);
    noEndpointField->setHidden(possible);
}

// A file that cannot be read leaves a line naming its path in place of its text, so the other
// records still come through. Each file is cut at crash::kMaxRecordBytes.
std::string KXCrashReportWinController::recordText() const {
    std::string text;
    for (const std::string& path : recordPaths_) {
        // The separator goes in front of a record once there is text before it, so the result does
        // not begin with an added line break.
        if (!text.empty()) text += "\n";
        text += reporting::readFileStart(path, crash::kMaxRecordBytes)
                    .value_or("(the record " + path + " could not be read)\n");
    }
    return text;
}

void KXCrashReportWinController::showReportClicked(Object*) {
    // The window and its view are made at the first click and reused; the text below is loaded
    // afresh at each click.
    if (!reportWindow_) {
        reportWindow_ = ui::Window::initWithContentRect(
            gfx::Rect(340, 200, 640, 480), ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kResizableWindowMask);
        reportWindow_->setTitle("Crash Report");
        reportWindow_->setClosesOnEscape(true);
        reportView = ui::TextView::initWithFrame(gfx::Rect(0, 0, 640, 480));
        reportView->setEditable(false);
        reportView->setSelectable(true);
        reportWindow_->setContentView(reportView);
    }
    reportView->setString(recordText());
    reportWindow_->makeKeyAndOrderFront();
}

void KXCrashReportWinController::saveReportClicked(Object*) {
    auto panel = ui::SavePanel::savePanel();
    panel->setTitle("Save Crash Report");
    panel->setNameFieldStringValue("JEXO5 crash report.txt");
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    const std::string path = panel->path();
    // The records are read before the output is opened, because opening truncates: a user who
    // picks one of the record files as the target would otherwise save an empty report.
    const std::string text = recordText();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is still buffered, so a full disk may show up only here. The stream is
    // therefore tested after the close, not after the write.
    out.close();
    if (!out) {
        KXLog("\t\terr: the crash report could not be written to %s", path.c_str());
        KXRunAlertPanel("Report Not Saved", "The crash report could not be written to \"" + path + "\".", "OK");
        return;
    }
    KXLog("JEXO5 saved the crash report to %s", path.c_str());
}

// Drops the handler without calling it: deleting the controller is not an answer. The delegate
// goes first, so the window no longer reports to an object on its way out.
void KXCrashReportWinController::prepareToBeDeleted() {
    if (window_) window_->setDelegate({});
    if (reportWindow_) reportWindow_->orderOut();
    completionHandler_ = nullptr;
    Object::prepareToBeDeleted();
}

// A handler still waiting from an earlier call is replaced and gets no answer.
void KXCrashReportWinController::openWithCompletionHandler(std::function<void(int)> handler) {
    completionHandler_ = std::move(handler);
    window_->makeKeyAndOrderFront();
}

void KXCrashReportWinController::finish(int code) {
    // The handler is taken out of the member before it runs, so a close that arrives meanwhile
    // finds none and cannot answer twice, and the handler may open the window again. The explicit
    // null is needed because a moved-from std::function has an unspecified value.
    auto handler = std::move(completionHandler_);
    completionHandler_ = nullptr;
    window_->orderOut();
    if (reportWindow_) reportWindow_->orderOut();
    if (handler) handler(code);
}

// A wish for a reply without an address keeps the window open and the handler waiting. The check
// is for an empty field, not for a well-formed address.
void KXCrashReportWinController::sendClicked(Object*) {
    if (wantsReply() && emailFieldStringValue().empty()) {
        KXRunAlertPanel("Need an email address!",
                        "If you'd like a reply, we need your email address so we know where to send it!", "OK");
        return;
    }
    finish(1);
}

void KXCrashReportWinController::cancelClicked(Object*) { finish(0); }

// The handler doubles as the sign that an answer is still due: after Send or Don't Send it is
// gone, and closing gives no second code.
bool KXCrashReportWinController::windowShouldClose(ui::Window*) {
    if (completionHandler_) finish(0);
    return true;
}

// Text that is too long is cleared whole, not cut: 550 passes, 551 empties the field. The size is
// in bytes, so a character stored in several bytes counts more than once.
void KXCrashReportWinController::controlTextDidChange(ui::TextField* field) {
    if (field != emailField.get() || field->stringValue().size() <= kMaxEmailLength) return;
    KXRunAlertPanel("Hang on a second....",
                    "I don't think your email address is that long- this field is for your email address, and ONLY "
                    "your email address...",
                    "OK");
    field->setStringValue("");
}

// The limit is for one paste, not for the field: two pastes of 550 are both taken and leave 1100.
// The text is added at the end, wherever the caret stands.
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
