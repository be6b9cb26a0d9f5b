/*
 * Renders text into an image in one pass: the text is wrapped into lines, the lines are gathered
 * into a single glyph path, and that path is painted as shadow, outline and fill in this order,
 * each covering the one before. All three share the path, so they line up exactly. A refused size
 * or a failed allocation gives nullptr.
 */
#include "platform/ui/TextRaster.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>

#include <cmath>

#include "platform/ui/Image.h"
#include "platform/ui/private/QtBridge.h"

namespace ui {
namespace {

// Lines broken at newlines, then wrapped at spaces to the width (a word wider than the line
// stands alone on its line).
QStringList wrapLines(const QString& text, const QFontMetricsF& metrics, double width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        // Each paragraph adds at least one line, so an empty one keeps its height as a blank line
        // and an empty text gives one empty line. Spaces at the start of a paragraph are dropped,
        // because a word that follows an empty line replaces it.
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        lines << line;
    }
    return lines;
}

}  // namespace

Ref<Image> TextRaster::render(const std::string& text, const TextRasterStyle& style, int width, int height) {
    if (!detail::haveGuiApplication() || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    QImage canvas(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) return nullptr;
    canvas.fill(Qt::transparent);

    const QFont font = detail::qfont(style.font);
    const QFontMetricsF metrics(font);
    const QStringList lines = wrapLines(detail::qs(text), metrics, width);
    const double lineHeight = metrics.lineSpacing();
    // Leading belongs between lines, not after the last one. Three lines with a spacing of 20 and
    // a leading of 2 make a block of 58, which starts at 21 in a bitmap 100 high. A block taller
    // than the bitmap gets a negative top and is cut at both ends.
    const double blockHeight = lineHeight * double(lines.size()) - metrics.leading();
    // Top of the block, in Qt's y-down coordinates.
    const double top = (height - blockHeight) / 2.0;

    QPainterPath glyphs;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double advance = metrics.horizontalAdvance(lines[i]);
        double x = 0;
        switch (style.alignment) {
            case gfx::TextAlignment::Left: x = 0; break;
            // Can be negative for a word wider than the bitmap: an advance of 140 in 100 starts at
            // -20 and loses as much on each side.
            case gfx::TextAlignment::Center: x = (width - advance) / 2.0; break;
            case gfx::TextAlignment::Right: x = width - advance; break;
        }
        // addText places the baseline, hence the ascent below the top of the line.
        glyphs.addText(QPointF(x, top + double(i) * lineHeight + metrics.ascent()), font, lines[i]);
    }

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The offset counts y upwards and Qt downwards, so the default {4, -4} moves the shadow 4
    // right and 4 down.
    if (style.shadow)
        painter.fillPath(glyphs.translated(style.shadowOffset.width, -style.shadowOffset.height),
                         detail::qcolor(style.shadowColor));
    if (style.outlineWidth > 0 && std::isfinite(style.outlineWidth)) {
        // Twice the width, half of it hidden under the glyph fill below.
        QPen pen(detail::qcolor(style.outlineColor), style.outlineWidth * 2.0);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(glyphs, pen);
    }
    painter.fillPath(glyphs, detail::qcolor(style.color));
    painter.end();
    return detail::imageFromQImage(canvas);
}

}  // namespace ui
