#pragma once
// How a menu item is shown by Qt's menus and pop-up lists (private to platform/ui).

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

#include "platform/ui/Menu.h"
#include "platform/ui/private/QtBridge.h"

namespace ui::detail {
struct MenuItemLook {
    QString text;
    std::optional<QFont> font;  // unset: the menu's own
    std::optional<QColor> color;
};

// The attributed title (its first character's font and text colour) when the item has one,
// else the plain title.
inline MenuItemLook menuItemLook(const MenuItem& item) {
    const Ref<AttributedString>& attributed = item.attributedTitle();
    if (!attributed) return {qs(item.title()), {}, {}};
    TextAttributes first = attributed->attributesAtIndex(0);
    MenuItemLook look{qs(attributed->string()), {}, {}};
    if (first.font) look.font = qfont(*first.font);
    if (first.foregroundColor) look.color = qcolor(*first.foregroundColor);
    return look;
}
}  // namespace ui::detail
