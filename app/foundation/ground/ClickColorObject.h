#pragma once
// A colour handed around as a notification's object: the mean colour under a click in an
// output window or a preview (device RGB, alpha 1), posted as kNotification.

#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"

class ClickColorObject : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNotification = "KXPrevWinClickColorNotification";
    static Ref<ClickColorObject> make(const ui::Color& color) { return makeObject<ClickColorObject>(color); }
    const ui::Color& color() const { return color_; }

protected:
    explicit ClickColorObject(const ui::Color& color) : color_(color) {}

private:
    const ui::Color color_;
};
