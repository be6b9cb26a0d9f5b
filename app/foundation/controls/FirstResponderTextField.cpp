#include "app/foundation/controls/FirstResponderTextField.h"

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/controls/ThemeObservers.h"
#include "platform/foundation/Timer.h"

Ref<FirstResponderTextField> FirstResponderTextField::initWithFrame(const gfx::Rect& frame) {
    Ref<FirstResponderTextField> field = makeObject<FirstResponderTextField>(frame);
    field->generalInit();
    return field;
}

FirstResponderTextField::FirstResponderTextField(const gfx::Rect& frame) : ui::TextField(frame) {}

void FirstResponderTextField::generalInit() {
    setBezeled(false);
    editing_ = false;
    dropStrokePath();
    auto self = selfRef<FirstResponderTextField>();
    setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
    observers_ = {
        themeobservers::observe("KXRedrawLabelsNotification", self, &FirstResponderTextField::redrawNotification),
        themeobservers::observe(kRedrawButtonsNotification, self, &FirstResponderTextField::redrawNotification)};
    needsColors_ = true;
    setLastString("");
}

void FirstResponderTextField::prepareToBeDeleted() {
    if (objectDeleted()) return;
    themeobservers::stop(observers_);
    ui::TextField::prepareToBeDeleted();
}

bool FirstResponderTextField::becomeFirstResponder() {
    if (!isEditable()) return false;
    Timer::scheduledTimer(kSelectTextDelay, false, weakSelf<FirstResponderTextField>(), [](FirstResponderTextField& f) {
        if (!f.deleted()) f.selectText();
    });
    return acceptsFirstResponder();
}

void FirstResponderTextField::setStringValue(const std::string& s) {
    setLastString(s);
    ui::TextField::setStringValue(lastString());
}

std::string FirstResponderTextField::lastString() const {
    std::lock_guard<std::mutex> g(stringLock_);
    return lastString_;
}

void FirstResponderTextField::setLastString(const std::string& s) {
    std::lock_guard<std::mutex> g(stringLock_);
    lastString_ = s;
}

void FirstResponderTextField::dropStrokePath() {
    std::lock_guard<std::mutex> g(strokeLock_);
    strokePath_.reset();
}

void FirstResponderTextField::redrawNotification() {
    needsColors_ = true;
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    std::optional<TextAttribs> attribs = supplier ? supplier->textLabelAttribs() : std::nullopt;
    if (!attribs) return;
    if (attribs->color) setTextColor(*attribs->color);
    if (attribs->font) setFont(*attribs->font);
    if (auto bg = supplier->bgColor()) setBackgroundColor(*bg);
    dropStrokePath();
    setNeedsDisplay(true);
    needsColors_ = false;
}

void FirstResponderTextField::viewDidMoveToSuperview() {
    needsColors_ = true;
    setNeedsDisplay(true);
}

void FirstResponderTextField::formatSupplierMayHaveChanged() {
    needsColors_ = true;
    setNeedsDisplay(true);
    views::passFormatSupplierChange(this);
}

void FirstResponderTextField::setFrame(const gfx::Rect& frame) {
    ui::TextField::setFrame(frame);
    dropStrokePath();
}

double FirstResponderTextField::strokeWidth() const {
    return buttontheme::colorDict()->valueAt({"unselected", "unsync", "strokeWidth"}).toDouble(1);
}

gfx::Path FirstResponderTextField::strokePath() {
    std::lock_guard<std::mutex> g(strokeLock_);
    if (!strokePath_) {
        const double sw = strokeWidth();
        const double radius = buttontheme::colorDict()->valueAt({"unselected", "unsync", "radius"}).toDouble(2);
        gfx::Path p = bezierpaths::roundRectPathInRect(bounds().insetBy(sw / 2, sw / 2), radius);
        p.closePath();
        strokePath_ = std::move(p);
    }
    return *strokePath_;
}

void FirstResponderTextField::drawOverlay(const gfx::Rect&, gfx::Context& ctx) {
    if (needsColors_) redrawNotification();
    gfx::Path outline = strokePath();
    ctx.setLineWidth(strokeWidth());
    ctx.setStrokeColor(textColor());
    ctx.stroke(outline);
}

Ref<FirstResponderTextFieldCell> FirstResponderTextFieldCell::initTextCell(const std::string& text) {
    Ref<FirstResponderTextFieldCell> cell = makeObject<FirstResponderTextFieldCell>();
    cell->setStringValue(text);
    return cell;
}

Ref<KXCell> FirstResponderTextFieldCell::copyWithZone() const {
    Ref<FirstResponderTextFieldCell> copy = makeObject<FirstResponderTextFieldCell>();
    copyBaseStateTo(*copy);
    return copy;
}
