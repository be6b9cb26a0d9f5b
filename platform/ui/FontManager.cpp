/*
 * Runs one shared Qt font dialog and turns the user's choices in it into edits of the program's
 * fonts. The dialog's change signal reaches notePanelFont, which records the font and calls the
 * target. The target can then pass its own fonts to convertFont, which applies just the properties
 * that differ between baseline_ and current_. setSelectedFont resets both, so a new selection
 * starts with no pending change.
 */
#include "platform/ui/FontManager.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QPointer>

#include <cstdlib>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

namespace {
// The panel shows sizes in this layer's points.
Font fontFrom(const QFont& f) {
    // A QFont sized in pixels reports a point size of -1, hence the fallback to the system size.
    return Font(ss(f.family()), f.pointSizeF() > 0 ? f.pointSizeF() : Font::systemFontSize(), f.bold(), f.italic());
}

QFont panelFont(const Font& f) {
    QFont q(qs(f.familyName()));
    q.setPointSizeF(f.pointSize() > 0 ? f.pointSize() : Font::systemFontSize());
    q.setBold(f.bold());
    q.setItalic(f.italic());
    // The panel finds its style by name: name the family's style nearest these traits.
    const QString family = q.family();
    int best = -1;
    for (const QString& style : QFontDatabase::styles(family)) {
        // (QFontDatabase::italic leaves oblique styles out; QFont::italic counts them.)
        if (QFontDatabase::font(family, style, 12).italic() != f.italic()) continue;
        int distance = std::abs(QFontDatabase::weight(family, style) - (f.bold() ? QFont::Bold : QFont::Normal));
        // Strictly less keeps the first of equally near styles. If no style has the wanted slant,
        // no style name is set.
        if (best < 0 || distance < best) {
            best = distance;
            q.setStyleName(style);
        }
    }
    return q;
}
}  // namespace

// QPointer turns null when the dialog is destroyed, so the next orderFrontFontPanel makes a new
// one.
struct FontManager::Panel {
    QPointer<QFontDialog> dialog;
};

FontManager& FontManager::shared() {
    // Never destroyed: its panel must not outlive the Qt application in a static destructor.
    static FontManager* manager = new FontManager;
    return *manager;
}

FontManager::FontManager() : panel_(std::make_unique<Panel>()) {}
FontManager::~FontManager() = default;

void FontManager::orderFrontFontPanel() {
    if (!dispatch::isMainThread()) {
        KXLog("err: the font panel is used on the main thread only");
        return;
    }
    QFontDialog* d = panel_->dialog;
    if (!d) {
        ensureApplication();
        d = new QFontDialog;
        d->setOption(QFontDialog::DontUseNativeDialog);
        d->setOption(QFontDialog::NoButtons);
        d->setWindowModality(Qt::NonModal);
        d->setWindowTitle(QStringLiteral("Fonts"));
        QObject::connect(d, &QFontDialog::currentFontChanged, d,
                         [](const QFont& f) { FontManager::shared().notePanelFont(fontFrom(f)); });
        panel_->dialog = d;
        // The dialog is already stored, so setSelectedFont can reach it and give a font selected
        // before the panel existed its baseline. With nothing selected, baseline_ stays empty and
        // convertFont returns the panel's font whole.
        if (selected_)
            setSelectedFont(*selected_, multiple_);
        else
            current_ = fontFrom(d->currentFont());
    }
    d->show();
    d->raise();
}

bool FontManager::isFontPanelVisible() const {
    QFontDialog* d = panel_->dialog;
    return d && d->isVisible();
}

void FontManager::setSelectedFont(const Font& font, bool isMultiple) {
    selected_ = font;
    multiple_ = isMultiple;
    baseline_ = font;
    current_.reset();
    if (QFontDialog* d = panel_->dialog) {
        // Without the blocker this change would come back through notePanelFont and call the
        // target as if the user had made it.
        QSignalBlocker quiet(d);
        d->setCurrentFont(panelFont(font));
        // The panel may name the family or size a little differently; changes are against that.
        baseline_ = current_ = fontFrom(d->currentFont());
    }
}

std::optional<Font> FontManager::convertFont(const Font& font) const {
    if (!current_) return std::nullopt;
    if (!baseline_) return current_;
    const Font& was = *baseline_;
    const Font& now = *current_;
    // With baseline_ at size 12 and current_ at 14, a 10 point bold font becomes 14 point bold:
    // the new size replaces the old one and the rest stays.
    Font out(now.familyName() != was.familyName() ? now.familyName() : font.familyName(),
             now.pointSize() != was.pointSize() ? now.pointSize() : font.pointSize(),
             now.bold() != was.bold() ? now.bold() : font.bold(),
             now.italic() != was.italic() ? now.italic() : font.italic());
    return out;
}

void FontManager::notePanelFont(const Font& font) {
    // Stored before the call, so that convertFont used inside changeFont sees the new font.
    current_ = font;
    if (Ref<FontChanging> t = target()) t->changeFont(*this);
}
}  // namespace ui
