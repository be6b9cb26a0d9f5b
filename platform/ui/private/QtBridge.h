#pragma once
// Conversions between the layer's types and Qt's (private to platform/ui).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/gfx/Path.h"

namespace ui::detail {
inline QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string ss(const QString& s) { return s.toStdString(); }
inline QPointF qpt(gfx::Point p) { return {p.x, p.y}; }
inline QRectF qrect(const gfx::Rect& r) { return {r.minX(), r.minY(), r.maxX() - r.minX(), r.maxY() - r.minY()}; }
inline gfx::Rect grect(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
inline QColor qcolor(const Color& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}
inline Color gcolor(const QColor& c) { return Color{c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }

QFont qfont(const Font& f);
QPainterPath qpath(const gfx::Path& p, gfx::FillRule rule);
// A deep copy as QImage::Format_RGBA8888 (straight alpha).
QImage qimage(const Image& image);
// nullptr for a null image.
Ref<Image> imageFromQImage(const QImage& image);
// Whether a Q(Gui)Application exists (font and image work needs one).
bool haveGuiApplication();
// Other threads stop asking the window system for the pointer directly (before Qt closes its
// connection); they fall back to the main thread's reads.
void forgetNativePointer();
}  // namespace ui::detail

class QScreen;
namespace ui {
class Screen;
}
namespace ui::detail {
// Qt's screens in the order of Screen::screens() (the primary first).
QList<QScreen*> orderedScreens();
QScreen* qscreenFor(const Ref<Screen>& screen);
}  // namespace ui::detail
