/*
 * Describes the connected displays and converts rectangles between Qt's y-down desktop coordinates
 * and global y-up ones. Both conversions measure from the union of all screen geometries, read
 * afresh on each call, so results belong to the current display layout. Screen objects are
 * snapshots; qscreenFor finds the live QScreen for one again.
 */
#include "platform/ui/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/private/QtBridge.h"

namespace ui {
namespace {
QRect screenUnion() {
    QRect u;
    if (!detail::haveGuiApplication()) return u;
    for (QScreen* s : QGuiApplication::screens()) u = u.united(s->geometry());
    return u;
}
}  // namespace

// The top edge in y-down terms comes from maxY: with a union from 0 to 1080, a rectangle spanning
// y 100 to 300 starts at 1080 - 300 = 780.
gfx::Rect Screen::toWindowSystem(const gfx::Rect& r) {
    QRect u = screenUnion();
    double bottom = u.y() + u.height();
    return gfx::Rect(r.minX() + u.x(), bottom - r.maxY(), r.maxX() - r.minX(), r.maxY() - r.minY());
}

// The vertical flip is its own inverse, so only the sign of the x offset differs from
// toWindowSystem.
gfx::Rect Screen::fromWindowSystem(const gfx::Rect& r) {
    QRect u = screenUnion();
    double bottom = u.y() + u.height();
    return gfx::Rect(r.minX() - u.x(), bottom - r.maxY(), r.maxX() - r.minX(), r.maxY() - r.minY());
}

namespace detail {
QList<QScreen*> orderedScreens() {
    if (!haveGuiApplication()) return {};
    QList<QScreen*> list = QGuiApplication::screens();
    // The primary screen comes first.
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary && list.contains(primary)) {
        list.removeAll(primary);
        list.prepend(primary);
    }
    return list;
}

QScreen* qscreenFor(const Ref<Screen>& screen) {
    if (!screen) return nullptr;
    QList<QScreen*> list = orderedScreens();
    // The name is tried first because positions shift when displays change; the index serves
    // screens without a Qt name, and one past the end gives nullptr.
    for (QScreen* s : list)
        if (!s->name().isEmpty() && ss(s->name()) == screen->name()) return s;
    return screen->index() < list.size() ? list[screen->index()] : nullptr;
}
}  // namespace detail

std::vector<Ref<Screen>> Screen::screens() {
    std::vector<Ref<Screen>> out;
    int index = 0;
    for (QScreen* s : detail::orderedScreens()) {
        Ref<Screen> screen = makeObject<Screen>();
        QRect g = s->geometry(), v = s->availableGeometry();
        screen->frame_ = fromWindowSystem(gfx::Rect(g.x(), g.y(), g.width(), g.height()));
        screen->visibleFrame_ = fromWindowSystem(gfx::Rect(v.x(), v.y(), v.width(), v.height()));
        screen->name_ = s->name().isEmpty() ? "Display " + std::to_string(index + 1) : detail::ss(s->name());
        screen->refreshRate_ = s->refreshRate() > 0 ? s->refreshRate() : 0;
        screen->scale_ = s->devicePixelRatio();
        screen->index_ = index++;
        out.push_back(screen);
    }
    return out;
}

Ref<Screen> Screen::mainScreen() {
    auto list = screens();
    return list.empty() ? nullptr : list.front();
}
}  // namespace ui
