/*
 * Turns free text into a list of IPv4-style addresses and keeps that list in the user defaults. At
 * wake-up the stored strings are joined with commas into the field; when editing ends, the text is
 * scanned again and the result goes both to the server finder and to the same defaults key. The
 * field is created with the pane, so the view must be built before the wake-up step.
 */
#include "app/shell/preferences/NDIPrefsController.h"

#include "app/shell/preferences/PrefsSupport.h"
#include "platform/foundation/TextNumbers.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ndi/KXNDIKit.h"

std::vector<std::string> NDIPrefsController::addressesInText(const std::string& text) {
    // Each "<digits>.<digits>.<digits>.<digits>", left to right; a run of digits that starts none
    // is passed whole.
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        size_t end = textnumbers::digitsEnd(text, i);
        if (end == i) {
            ++i;
            continue;
        }
        // Kept so that a failed match resumes just after its first number, not after all the parts
        // it consumed.
        const size_t firstEnd = end;
        int parts = 1;
        while (parts < 4 && end < text.size() && text[end] == '.') {
            const size_t next = textnumbers::digitsEnd(text, end + 1);
            if (next == end + 1) break;
            end = next;
            ++parts;
        }
        if (parts == 4) out.push_back(text.substr(i, end - i));
        i = parts == 4 ? end : firstEnd;
    }
    return out;
}

Ref<NDIPrefsController> NDIPrefsController::make() { return makeObject<NDIPrefsController>(); }

Ref<ui::View> NDIPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 520, 100));
    externalIPAddressesField = ui::TextField::initWithFrame(gfx::Rect(0, 0, 480, 22));
    externalIPAddressesField->setSendsActionOnEndEditing(true);
    externalIPAddressesField->setAction(
        ui::Action::bind(selfRef<NDIPrefsController>(), &NDIPrefsController::externalIPAddressesFieldUsed));
    prefsupport::place(pane, ui::TextField::labelWithString("External IP addresses"), 10, 0, 300);
    prefsupport::place(pane, externalIPAddressesField, 10, 1, 480);
    return pane;
}

void NDIPrefsController::awakeFromNib() {
    std::string shown;
    for (const Value& v : UserDefaults::standard().arrayForKey("ndiExtIPs")) {
        if (!v.isString()) continue;
        if (!shown.empty()) shown += ", ";
        shown += v.asString();
    }
    externalIPAddressesField->setStringValue(shown);
}

// Text without any address stores an empty array, which clears the earlier list.
void NDIPrefsController::externalIPAddressesFieldUsed(Object*) {
    Value::Array list;
    const std::vector<std::string> addresses = addressesInText(externalIPAddressesField->stringValue());
    for (const auto& a : addresses) list.push_back(Value(a));
    KXNDIServerFinder::setIPAddressArray(addresses);
    UserDefaults::standard().setObject("ndiExtIPs", Value(list));
    UserDefaults::standard().synchronize();
}
