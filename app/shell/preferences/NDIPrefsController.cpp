#include "app/shell/preferences/NDIPrefsController.h"

#include <regex>

#include "app/shell/preferences/PrefsSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ndi/KXNDIKit.h"

std::vector<std::string> NDIPrefsController::addressesInText(const std::string& text) {
    static const std::regex quad("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+");
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), quad), end; it != end; ++it) out.push_back(it->str());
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

void NDIPrefsController::externalIPAddressesFieldUsed(Object*) {
    Value::Array list;
    const std::vector<std::string> addresses = addressesInText(externalIPAddressesField->stringValue());
    for (const auto& a : addresses) list.push_back(Value(a));
    KXNDIServerFinder::setIPAddressArray(addresses);
    UserDefaults::standard().setObject("ndiExtIPs", Value(list));
    UserDefaults::standard().synchronize();
}
