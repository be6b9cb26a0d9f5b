#include "app/foundation/controls/KXNSButtonCell.h"

#include <cmath>

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/controls/ThemeObservers.h"
#include "platform/basics/KXSysVersion.h"
#include "platform/ui/TableView.h"

namespace {
gfx::Size boxSize(int controlSize) {
    return controlSize == KXCell::kRegularControlSize ? gfx::Size{13, 12}
           : controlSize == KXCell::kSmallControlSize ? gfx::Size{11, 10}
                                                      : gfx::Size{10, 9};
}
}  // namespace

Ref<KXNSButtonCell> KXNSButtonCell::make() { return initTextCell(""); }

Ref<KXNSButtonCell> KXNSButtonCell::initTextCell(const std::string& title) {
    Ref<KXNSButtonCell> cell = makeObject<KXNSButtonCell>();
    cell->setStringValue(title);
    cell->generalInit();
    return cell;
}

void KXNSButtonCell::generalInit() {
    needsColors_ = true;
    bgColor_.reset();
    frameColor_.reset();
    fillGradient_.reset();
    auto self = selfRef<KXNSButtonCell>();
    observers_ = {themeobservers::observe("KXRedrawTablesNotification", self, &KXNSButtonCell::redrawNotification),
                  themeobservers::observe("KXRedrawLabelsNotification", self, &KXNSButtonCell::redrawNotification)};
}

void KXNSButtonCell::prepareToBeDeleted() {
    if (objectDeleted()) return;
    themeobservers::stop(observers_);
    KXCell::prepareToBeDeleted();
}

Ref<KXCell> KXNSButtonCell::copyWithZone() const {
    Ref<KXNSButtonCell> copy = makeObject<KXNSButtonCell>();
    copyBaseStateTo(*copy);
    copy->bezelStyle_ = bezelStyle_;
    copy->imagePosition_ = imagePosition_;
    copy->generalInit();
    copy->setTitle(title());
    return copy;
}

void KXNSButtonCell::redrawNotification() {
    needsColors_ = true;
    ui::View* view = controlView();
    if (!view) return;
    FormatSupplier* supplier = views::nearestFormatSupplier(view);
    if (!supplier) return;
    bgColor_.reset();
    frameColor_.reset();
    if (dynamic_cast<ui::TableView*>(view)) {
        std::optional<TableAttribs> table = supplier->tableAttribs();
        if (table) {
            bgColor_ = table->fill;
            if (table->textAttribs) frameColor_ = table->textAttribs->color;
            titleAttribs_ = table->textAttribs;
        }
    } else {
        bgColor_ = supplier->bgColor();
        std::optional<TextAttribs> label = supplier->textLabelAttribs();
        if (label) frameColor_ = label->color;
        titleAttribs_ = label;
    }
    if (bgColor_) {
        const ui::Color& c = *bgColor_;
        auto scaled = [&](double k) { return ui::Color::deviceRGB(c.red * k, c.green * k, c.blue * k, c.alpha); };
        fillGradient_ = gfx::Gradient({{0, scaled(1.2)}, {0.5, scaled(1.0)}, {1, scaled(0.8)}});
    }
    view->setNeedsDisplay(true);
    needsColors_ = false;
}

gfx::Size KXNSButtonCell::cellSize() const {
    double h = controlSize() == kRegularControlSize ? 18 : controlSize() == kSmallControlSize ? 14 : 12;
    ui::Font font = titleAttribs_ && titleAttribs_->font ? *titleAttribs_->font : effectiveFont();
    return {h + 4 + font.widthOfString(title()), h};
}

gfx::Rect KXNSButtonCell::imageRectForBounds(const gfx::Rect& b) const {
    const double side = std::min(b.height(), boxSize(controlSize()).width + 4);
    double x = imagePosition_ == kImageRight ? b.maxX() - side : b.x();
    return gfx::Rect(x, b.y(), side, b.height());
}

gfx::Rect KXNSButtonCell::titleRectForBounds(const gfx::Rect& b) const {
    gfx::Rect image = imageRectForBounds(b);
    if (imagePosition_ == kImageRight) return gfx::Rect(b.x(), b.y(), std::max(0.0, image.x() - b.x()), b.height());
    return gfx::Rect(image.maxX(), b.y(), std::max(0.0, b.maxX() - image.maxX()), b.height());
}

KXNSButtonCell::CheckGeometry KXNSButtonCell::checkGeometry(const gfx::Rect& frame, bool inTable) const {
    const gfx::Rect image = imageRectForBounds(frame);
    const gfx::Size s = boxSize(controlSize());
    gfx::Rect box(image.midX() - s.width / 2 + 1, image.midY() - s.height / 2, s.width, s.height);
    if (inTable && KXSysVersion::majorSysVersion() <= 15) box.origin.y -= 3;
    if (imagePosition_ == kImageRight) box.origin.x -= 2;
    double inset = controlSize() == kRegularControlSize ? 4 : controlSize() == kSmallControlSize ? 3.5 : 3;
    return {box, controlSize() == kMiniControlSize ? 1.5 : 2, inset, titleRectForBounds(frame).x() + 2.5};
}

void KXNSButtonCell::drawCheckInFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx, bool isRadio) {
    const CheckGeometry g = checkGeometry(frame, dynamic_cast<ui::TableView*>(view) != nullptr);
    const gfx::Rect& b = g.box;
    const double x = b.x(), y = b.y(), w = b.width(), cx = x + w / 2, cy = y + b.height() / 2;
    gfx::Path outline = isRadio ? gfx::Path::withEllipse(b) : gfx::Path::withRoundedRect(b, 2, 2);
    if (fillGradient_) {
        ctx.saveGState();
        ctx.addPath(outline);
        ctx.clip();
        ctx.drawLinearGradient(*fillGradient_, {cx, b.minY()}, {cx, b.maxY()});
        ctx.restoreGState();
    }
    ctx.setLineWidth(1);
    if (frameColor_) {
        ctx.setStrokeColor(*frameColor_);
        ctx.setFillColor(*frameColor_);
    }
    ctx.stroke(outline);
    if (state() == 1) {
        if (isRadio) {
            ctx.fillEllipse(b.insetBy(g.dotInset, g.dotInset));
        } else {
            gfx::Path tick;
            tick.moveTo({x + 3, cy - 2});
            tick.lineTo({cx, cy + 2});
            tick.lineTo({cx, cy + 2});
            tick.lineTo({x + w + 1, y - 2});
            ctx.setLineWidth(g.tickWidth);
            ctx.stroke(tick);
        }
    } else if (state() == -1) {
        ctx.setLineWidth(2);
        ctx.strokeLine({x + 3, cy}, {x + w - 3, cy});
    }
    if (imagePosition_ == kImageOnly || title().empty()) return;
    ui::Font font = titleAttribs_ && titleAttribs_->font ? *titleAttribs_->font : effectiveFont();
    ui::Color color = titleAttribs_ && titleAttribs_->color ? *titleAttribs_->color : effectiveTextColor();
    gfx::Size measured = font.sizeOfString(title());
    gfx::Rect titleRect(g.titleX, frame.y() + frame.height() / 2 - measured.height / 2, measured.width,
                        measured.height);
    drawText(title(), font, color, titleRect, ctx);
}

void KXNSButtonCell::drawWithFrame(const gfx::Rect& in, ui::View* view, gfx::Context& ctx) {
    setControlView(view);
    if (needsColors_) redrawNotification();
    gfx::Rect frame(in.origin, gfx::Size{in.width(), cellSize().height});
    if (bezelStyle_ == 0) {
        drawCheckInFrame(frame, view, ctx, true);
    } else if (imagePosition_ != kNoImage) {
        if (Ref<ui::Image> image = normalImage())
            ctx.drawImage(*image, imageRectForBounds(frame));
        else
            drawCheckInFrame(frame, view, ctx, false);
    }
    if (!isEnabled() && bgColor_) {
        ctx.setFillColor(ui::Color::deviceRGB(bgColor_->red, bgColor_->green, bgColor_->blue, 0.65));
        ctx.fillRect(frame);
    }
}

Ref<KXNSButton> KXNSButton::initWithFrame(const gfx::Rect& frame) { return makeObject<KXNSButton>(frame); }

void KXNSButton::mouseDown(const ui::Event& e) {
    if (!cell_->isEnabled()) return;
    cell_->setState(cell_->state() == 1 ? 0 : 1);
    setNeedsDisplay(true);
    cell_->action().perform(this);
}
