/*
 * Converts fonts, paths and images between this layer's types and Qt's. The image functions copy
 * pixels, so the results share no memory with their source.
 */
#include "platform/ui/private/QtBridge.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstring>

namespace ui::detail {
// Also false before any application object exists, or when it is a plain QCoreApplication.
bool haveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QFont qfont(const Font& f) {
    QFont font(qs(f.familyName()));
    // A point of this layer is a device pixel at scale 1; Qt's point sizes follow the logical DPI.
    double dpi = 96.0;
    if (haveGuiApplication() && QGuiApplication::primaryScreen())
        dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // At 96 DPI a size of 12 becomes 9 Qt points, which is 12 pixels again. Qt rejects sizes of
    // zero or less, so these become 1.
    font.setPointSizeF(f.pointSize() > 0 ? f.pointSize() * 72.0 / dpi : 1.0);
    font.setBold(f.bold());
    font.setItalic(f.italic());
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QPainterPath qpath(const gfx::Path& p, gfx::FillRule rule) {
    QPainterPath qp;
    qp.setFillRule(rule == gfx::FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const auto& e : p.elements()) {
        switch (e.type) {
            case gfx::Path::ElementType::MoveTo: qp.moveTo(qpt(e.points[0])); break;
            case gfx::Path::ElementType::LineTo: qp.lineTo(qpt(e.points[0])); break;
            case gfx::Path::ElementType::CurveTo:
                qp.cubicTo(qpt(e.points[0]), qpt(e.points[1]), qpt(e.points[2]));
                break;
            case gfx::Path::ElementType::Close: qp.closeSubpath(); break;
        }
    }
    return qp;
}

QImage qimage(const Image& image) {
    QImage out(image.width(), image.height(), QImage::Format_RGBA8888);
    // Copying by row lets each side find its row starts with its own stride.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.scanLine(y), image.pixels().data() + size_t(y) * image.bytesPerRow(), image.bytesPerRow());
    return out;
}

Ref<Image> imageFromQImage(const QImage& src) {
    if (src.isNull()) return nullptr;
    // Any source format is first brought to four bytes per pixel in R, G, B, A order, so rows can
    // be copied as raw bytes.
    QImage conv = src.convertToFormat(QImage::Format_RGBA8888);
    Ref<Image> image = Image::make(conv.width(), conv.height());
    if (!image) return nullptr;
    for (int y = 0; y < conv.height(); ++y)
        std::memcpy(image->mutablePixels().data() + size_t(y) * image->bytesPerRow(), conv.constScanLine(y),
                    image->bytesPerRow());
    return image;
}
}  // namespace ui::detail
