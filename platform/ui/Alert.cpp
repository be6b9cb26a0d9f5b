/*
 * Shows a modal alert through a Qt message box and turns the button that closed it into 1000 plus
 * its index. A handler in one process-wide slot can answer first, before the code decides whether
 * a box can be shown at all. The presenter installed at the end builds an alert from a panel
 * request, runs it the same way, and translates the index back into the panel's own answer codes.
 */
#include "platform/ui/Alert.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/private/AlertPresenter.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/TestHook.h"

namespace ui {
using namespace detail;

namespace {
TestHook<Alert::TestHandler>& testHook() {
    static TestHook<Alert::TestHandler> hook;
    return hook;
}
}  // namespace

Ref<Alert> Alert::make() { return makeObject<Alert>(); }

int Alert::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return int(buttons_.size()) - 1;
}

void Alert::setTestHandler(TestHandler handler) { testHook().set(std::move(handler)); }

int Alert::runModal() {
    // The added title stays in the alert, so a test handler sees it in buttonTitles() and
    // qbuttons.front() below has an element.
    if (buttons_.empty()) buttons_.push_back("OK");
    // A local copy, so a handler that replaces or removes itself while running does not destroy
    // the function being called.
    TestHandler handler = testHook().get();
    // The box runs a nested event loop in which the caller's last reference may go; the members
    // are still read after it.
    Ref<Object> keep = shared_from_this();
    if (handler) return handler(*this);
    if (paths::underTest() || !haveGuiApplication() || !dispatch::isMainThread()) {
        KXLog("alert \"%s\": \"%s\" not shown, answered %d", messageText_.c_str(), informativeText_.c_str(),
              kAlertFirstButtonReturn);
        return kAlertFirstButtonReturn;
    }
    QMessageBox box;
    box.setText(qs(messageText_));
    box.setInformativeText(qs(informativeText_));
    box.setIcon(style_ == AlertStyle::Critical        ? QMessageBox::Critical
                : style_ == AlertStyle::Informational ? QMessageBox::Information
                                                      : QMessageBox::Warning);
    std::vector<QAbstractButton*> qbuttons;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // Three titles get accept, reject and action in that order. Qt may arrange buttons by
        // role, so qbuttons records the order they were added in.
        QMessageBox::ButtonRole role = i == 0   ? QMessageBox::AcceptRole
                                       : i == 1 ? QMessageBox::RejectRole
                                                : QMessageBox::ActionRole;
        qbuttons.push_back(box.addButton(qs(buttons_[i]), role));
    }
    box.setDefaultButton(static_cast<QPushButton*>(qbuttons.front()));
    // Escape then picks the second button and gives 1001.
    if (buttons_.size() > 1) box.setEscapeButton(qbuttons[1]);
    QCheckBox* check = nullptr;
    if (showsSuppression_) {
        check = new QCheckBox(qs(suppressionTitle_));
        check->setChecked(suppressed_);
        // The box takes ownership of the check box, so it is not deleted here and can be read
        // until the box goes out of scope.
        box.setCheckBox(check);
    }
    box.exec();
    // Stored whichever button closed the box, cancel included.
    if (check) suppressed_ = check->isChecked();
    QAbstractButton* clicked = box.clickedButton();
    for (size_t i = 0; i < qbuttons.size(); ++i)
        if (qbuttons[i] == clicked) return kAlertFirstButtonReturn + int(i);
    // Closed without a button: the cancel-like answer when there is one.
    return buttons_.size() > 1 ? kAlertSecondButtonReturn : kAlertFirstButtonReturn;
}

namespace detail {
void installAlertPresenter() {
    alertpanel::presenter.install([](const KXAlertRequest& request) {
        Ref<Alert> alert = Alert::make();
        alert->setMessageText(request.title);
        alert->setInformativeText(request.message);
        // The panel's answers: default 1000, alternate 1001, other 1002, whatever buttons are missing.
        std::vector<int> answers;
        // Missing buttons are skipped, so answers runs parallel to the alert's buttons. With
        // default and other set but no alternate, answers is {1000, 1002}: the second button
        // returns 1001 from runModal, index 1, which becomes 1002.
        for (auto [title, answer] : {std::pair{&request.defaultButton, kAlertDefaultReturn},
                                     std::pair{&request.alternateButton, kAlertAlternateReturn},
                                     std::pair{&request.otherButton, kAlertOtherReturn}}) {
            if (title->empty()) continue;
            alert->addButtonWithTitle(*title);
            answers.push_back(answer);
        }
        if (answers.empty()) {
            alert->addButtonWithTitle("OK");
            answers.push_back(kAlertDefaultReturn);
        }
        alert->setShowsSuppressionButton(request.showsSuppressionButton);
        // An empty text keeps the alert's default title.
        if (!request.suppressionText.empty()) alert->setSuppressionButtonTitle(request.suppressionText);
        int index = alert->runModal() - kAlertFirstButtonReturn;
        KXAlertAnswer answer;
        // A test handler may return any number; 0 gives index -1000, which falls back to the first
        // answer. The list has at least one entry by now.
        answer.button = index >= 0 && size_t(index) < answers.size() ? answers[size_t(index)] : answers.front();
        answer.suppressed = alert->suppressionButtonState();
        return answer;
    });
}

void removeAlertPresenter() { alertpanel::presenter.reset(); }
}  // namespace detail
}  // namespace ui
