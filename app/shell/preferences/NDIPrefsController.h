#pragma once
// The "NDI®" section: the external IP addresses at which sources are looked for, taken from
// the text as every dotted quad in it, in order.

#include "app/shell/preferences/PrefsPane.h"
#include "platform/ui/TextField.h"

class NDIPrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    static std::vector<std::string> addressesInText(const std::string& text);
    static Ref<NDIPrefsController> make();
    void awakeFromNib() override;
    void externalIPAddressesFieldUsed(Object* sender);

    Ref<ui::TextField> externalIPAddressesField;

protected:
    NDIPrefsController() = default;
    Ref<ui::View> makePane() override;
};
