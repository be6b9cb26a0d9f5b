/*
 * A control that paints its colour as a swatch and opens a Qt colour dialog when clicked. The
 * dialog is created on the first activate() and reused after that. A colour accepted there comes
 * back through notePicked(), which stores it, redraws and sends the action, whereas setColor()
 * stores and redraws without one.
 */
#include "platform/ui/ColorWell.h"

#include <QColorDialog>
#include <QPointer>

#include "platform/ui/gfx/Context.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

// The panel is a child of the well's widget, so it goes with the widgets before the Qt
// application does.
struct ColorWell::Panel {
    // Turns null by itself when Qt deletes the dialog along with its parent widget, so the
    // destructor cannot delete it twice.
    QPointer<QColorDialog> dialog;
};

Ref<ColorWell> ColorWell::initWithFrame(const gfx::Rect& frame) { return makeObject<ColorWell>(frame); }

ColorWell::ColorWell(const gfx::Rect& frame)
    : Control(frame, std::make_unique<ViewBacking>(makeViewWidget(), true)), panel_(std::make_unique<Panel>()) {}

ColorWell::~ColorWell() { delete panel_->dialog.data(); }

void ColorWell::setColor(const Color& c) {
    color_ = c;
    if (QColorDialog* d = panel_->dialog) {
        QSignalBlocker quiet(d);
        d->setCurrentColor(qcolor(c));
    }
    setNeedsDisplay(true);
}

void ColorWell::activate() {
    if (!enabled_) return;
    QWidget* w = widgetOf(this);
    if (!w) return;
    QColorDialog* d = panel_->dialog;
    if (!d) {
        d = new QColorDialog(w);
        d->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
        d->setWindowModality(Qt::NonModal);
        // colorSelected comes when the user accepts a colour, not while browsing. The handler
        // looks the well up from its widget at that moment instead of holding a pointer to it.
        QObject::connect(d, &QColorDialog::colorSelected, d, [w](const QColor& c) {
            if (auto* well = dynamic_cast<ColorWell*>(viewForWidget(w))) well->notePicked(gcolor(c));
        });
        panel_->dialog = d;
    }
    {
        // A reused dialog still holds its last colour, so it is set again at each opening, without
        // signals.
        QSignalBlocker quiet(d);
        d->setCurrentColor(qcolor(color_));
    }
    d->show();
    d->raise();
}

void ColorWell::deactivate() {
    if (QColorDialog* d = panel_->dialog) d->hide();
}

bool ColorWell::isActive() const {
    QColorDialog* d = panel_->dialog;
    return d && d->isVisible();
}

void ColorWell::notePicked(const Color& c) {
    // The action may drop the last outside reference to this well; this one keeps it alive until
    // sendAction() returns.
    Ref<Object> keep = shared_from_this();
    color_ = c;
    setNeedsDisplay(true);
    sendAction();
}

void ColorWell::mouseDown(const Event&) { activate(); }

void ColorWell::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    gfx::Rect b = bounds();
    ctx.setFillColor(Color::system("controlColor"));
    ctx.fillRect(b);
    ctx.setStrokeColor(Color::system("gridColor"));
    ctx.setLineWidth(1);
    // The half-unit inset keeps the one-unit line wholly inside the bounds.
    ctx.strokeRect(b.insetBy(0.5, 0.5));
    // A white ground under the swatch shows what its alpha lets through.
    gfx::Rect swatch = b.insetBy(4, 4);
    ctx.setFillColor(Color::whiteColor());
    ctx.fillRect(swatch);
    ctx.setFillColor(enabled_ ? color_ : color_.withAlpha(color_.alpha * 0.5));
    ctx.fillRect(swatch);
}
}  // namespace ui
