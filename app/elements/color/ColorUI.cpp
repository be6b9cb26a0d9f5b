/*
 * Keeps the swatch's colour under its own lock and passes changes on. The setters store, redraw
 * and send with echo but do not tell the delegate; the receive and load paths of ColorItem come in
 * through storeRGBA and tellOwnerOfChange instead. The inspection functions work on one slot
 * shared by all swatches.
 */
#include "app/elements/color/ColorUI.h"

#include "app/elements/color/ColorUIControl.h"
#include "app/foundation/ground/AppServices.h"

Ref<ColorUI> ColorUI::make() { return makeItem<ColorUI>(); }

void ColorUI::prepareToBeDeleted() {
    if (deleted()) return;
    if (inspected()) uninspectThisObject(this);
    KXUIObject::prepareToBeDeleted();
}

void ColorUI::setComponent(int index, double v) {
    if (deleted()) return;
    {
        // The lock has to end before outputColor, which reads the colour through rgbaColor and
        // takes the same non-recursive mutex. The index must be 0 to 3.
        std::lock_guard lock(valLock_);
        rgba_[size_t(index)] = v;
    }
    allViewsNeedRender();
    outputColor(true);
}

void ColorUI::setRawRGBColor(double red, double green, double blue, double alpha) {
    if (deleted()) return;
    // All four components change in one hold of the lock, so no reader sees a mixture, and the
    // colour is sent once instead of four times.
    storeRGBA({red, green, blue, alpha});
    allViewsNeedRender();
    outputColor(true);
}

ColorUI::RGBA ColorUI::rawRGBColor() const {
    std::lock_guard lock(valLock_);
    return rgba_;
}

void ColorUI::storeRGBA(const RGBA& rgba) {
    std::lock_guard lock(valLock_);
    rgba_ = rgba;
}

void ColorUI::tellOwnerOfChange() {
    if (auto d = colorDelegate()) d->colorUIUpdated(this);
}

bool ColorUI::colorReceiverIsPathSafe(ColorNodeReceiver* receiver, const std::string& path) {
    if (deleted()) return true;
    auto d = colorDelegate();
    return !d || d->isReceiverPathSafeForColorUI(receiver, path, this);
}

void ColorUI::setInspected(bool flag) {
    // Read before the base changes it, so that the redraw and the delegate call follow only a real
    // change.
    const bool old = inspected();
    KXUIObject::setInspected(flag);
    if (old == flag) return;
    allViewsNeedRender();
    if (auto d = colorDelegate()) d->inspectDidChange(this);
}

Ref<ColorUIDelegateProtocol> ColorUI::colorDelegate() const {
    return std::dynamic_pointer_cast<ColorUIDelegateProtocol>(delegate());
}

ReceiverInspectorSlot& ColorUI::inspectorInstance() {
    // Created on first use and never freed, so it stays valid for code that runs during program
    // exit.
    static auto* slot = new ReceiverInspectorSlot;
    return *slot;
}

void ColorUI::inspectThisObject(const Ref<ColorUI>& swatch) {
    appservices::uninspectLowLevelUIItems();
    if (swatch) inspectorInstance().inspectThisObject(swatch);
}

void ColorUI::inspectThisObjectToo(const Ref<ColorUI>& swatch) {
    appservices::uninspectLowLevelUIItems();
    if (swatch) inspectorInstance().inspectThisObjectToo(swatch);
}

void ColorUI::uninspectThisObject(const ColorUI* swatch) {
    if (swatch) inspectorInstance().uninspectThisObject(swatch);
}

void ColorUI::uninspectAll() { inspectorInstance().uninspectAll(); }

Ref<Object> ColorUI::firstInspectedObject() { return inspectorInstance().firstInspectedObject(); }

void ColorUI::_renderAllColorUIs() { ColorUIControl::controlRenderList()->renderAll(); }
