#pragma once
// A modal alert: message, informative text, up to several buttons (answers 1000, 1001,
// 1002, ... in the order they were added) and an optional suppression check box. The alert
// panels of the basics layer are shown through this class.

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace ui {
inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kAlertSecondButtonReturn = 1001;
inline constexpr int kAlertThirdButtonReturn = 1002;

enum class AlertStyle { Warning, Informational, Critical };

class Alert : public Object {
public:
    static Ref<Alert> make();

    const std::string& messageText() const { return messageText_; }
    void setMessageText(const std::string& t) { messageText_ = t; }
    const std::string& informativeText() const { return informativeText_; }
    void setInformativeText(const std::string& t) { informativeText_ = t; }
    AlertStyle alertStyle() const { return style_; }
    void setAlertStyle(AlertStyle s) { style_ = s; }
    // Answers the button's index.
    int addButtonWithTitle(const std::string& title);
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    bool showsSuppressionButton() const { return showsSuppression_; }
    void setShowsSuppressionButton(bool on) { showsSuppression_ = on; }
    const std::string& suppressionButtonTitle() const { return suppressionTitle_; }
    void setSuppressionButtonTitle(const std::string& t) { suppressionTitle_ = t; }
    bool suppressionButtonState() const { return suppressed_; }
    void setSuppressionButtonState(bool on) { suppressed_ = on; }

    // Shows the alert and waits (main thread): kAlertFirstButtonReturn + the chosen index. An
    // alert without buttons gets "OK". Under the test suite, without a test handler, it is not
    // shown and answers the first button.
    int runModal();

    // Answers alerts instead of showing them (tests): returns the response and may set the
    // suppression state. An empty function removes it.
    using TestHandler = std::function<int(Alert& alert)>;
    static void setTestHandler(TestHandler handler);

protected:
    Alert() = default;
    friend struct ::ObjectFactory;

private:
    std::string messageText_, informativeText_;
    AlertStyle style_ = AlertStyle::Warning;
    std::vector<std::string> buttons_;
    bool showsSuppression_ = false;
    std::string suppressionTitle_ = "Do not show this message again";
    bool suppressed_ = false;
};
}  // namespace ui
