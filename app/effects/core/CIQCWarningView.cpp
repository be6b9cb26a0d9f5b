/*
 * Holds one warning level for the whole process, read from the user defaults at first use and
 * written back when it changes, and draws the panel that goes with it. Views keep no copy of the
 * level: drawRect asks for it at each drawing, while the text label is decided once, when the view
 * is made.
 */
#include "app/effects/core/CIQCWarningView.h"

#include <algorithm>

#include "app/foundation/controls/KXNSTextLabel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/gfx/Context.h"

namespace {
std::mutex& typeLock() {
    static std::mutex lock;
    return lock;
}

// Caller holds typeLock(). The user default is read only once, on the first call; a missing or
// negative value counts as 0.
uint64_t& typeValue() {
    static uint64_t value = [] {
        const Value stored = UserDefaults::standard().objectForKey(kCIQCWarningKey);
        const int64_t v = stored.isNull() ? 0 : stored.toInt(0);
        return v < 0 ? uint64_t(0) : uint64_t(v);
    }();
    return value;
}
}  // namespace

uint64_t CIQCWarningView::warningType() {
    std::lock_guard lock(typeLock());
    return typeValue();
}

void CIQCWarningView::setWarningType(uint64_t type) {
    {
        // The lock ends with this block: an observer of the notification may call warningType(),
        // which takes the same non-recursive mutex.
        std::lock_guard lock(typeLock());
        if (typeValue() == type) return;
        typeValue() = type;
    }
    UserDefaults::standard().setObject(kCIQCWarningKey, Value(int64_t(type)));
    UserDefaults::standard().synchronize();
    NotificationCenter::defaultCenter().post(kCIQCWarningNotification);
}

Ref<CIQCWarningView> CIQCWarningView::initWithFrame(const gfx::Rect& frame) {
    Ref<CIQCWarningView> view = makeObject<CIQCWarningView>(frame);
    view->generalInit();
    return view;
}

void CIQCWarningView::generalInit() {
    setAutoresizesSubviews(true);
    // warningType() takes the type lock while tfLock_ is held, so code that holds the type lock
    // must not take tfLock_.
    std::lock_guard lock(tfLock_);
    tf_.reset();
    if (warningType() != kCIQCWarningDisabled) return;
    tf_ = KXNSTextLabel::initWithFrame(bounds());
    tf_->setAutoresizingMask(18);
    tf_->setAlignment(gfx::TextAlignment::Center);
    tf_->setStringValue(std::string("* Disabled *\rInfo in \"Rendering\" Preferences"));
    addSubview(tf_);
}

bool CIQCWarningView::hasLabel() const {
    std::lock_guard lock(tfLock_);
    return bool(tf_);
}

void CIQCWarningView::drawCautionSign(gfx::Context& context, const gfx::Rect& rect) {
    const double side = std::min(rect.width(), rect.height());
    // Written this way round, the test also turns away NaN. A 100 x 40 rectangle gives side 40,
    // drawn from x = 30 to x = 70.
    if (!(side > 0)) return;
    context.setFillColor(ui::Color::deviceRGB(1, 0.8, 0));
    context.fillRect(gfx::Rect(rect.midX() - side / 2, rect.midY() - side / 2, side, side));
}

void CIQCWarningView::drawRect(const gfx::Rect& dirtyRect, gfx::Context& context) {
    const uint64_t type = warningType();
    if (type == kCIQCWarningDisabled) {
        context.setFillColor(ui::Color::deviceRGB(1, 0, 0));
        context.fillRect(dirtyRect);
    } else if (type == kCIQCWarningCaution) {
        drawCautionSign(context, bounds());
    }
}

void CIQCWarningView::prepareToBeDeleted() {
    {
        std::lock_guard lock(tfLock_);
        tf_.reset();
    }
    ui::View::prepareToBeDeleted();
}
