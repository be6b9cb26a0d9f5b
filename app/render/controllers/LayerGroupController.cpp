#include "app/render/controllers/LayerGroupController.h"

#include <cmath>

Ref<LayerGroupController> LayerGroupController::initWithSizeSetter(std::function<void(gfx::Size)> setSize) {
    return makeObject<LayerGroupController>(std::move(setSize));
}

gfx::Size LayerGroupController::renderSize() const {
    std::lock_guard lock(lock_);
    return renderSize_;
}

double LayerGroupController::renderInterval() const {
    std::lock_guard lock(lock_);
    return renderInterval_;
}

void LayerGroupController::_setRenderSize(gfx::Size size) {
    std::lock_guard lock(lock_);
    renderSize_ = size;
}

void LayerGroupController::_setRenderInterval(double interval) {
    std::lock_guard lock(lock_);
    renderInterval_ = interval;
}

void LayerGroupController::setControllerTabTitle(const std::string& title) {
    std::lock_guard lock(lock_);
    tabTitle_ = title;
}

std::string LayerGroupController::controllerTabTitle() const {
    std::lock_guard lock(lock_);
    return tabTitle_;
}

void LayerGroupController::updateUIItemDescriptionsWithLayerName(const std::string&) {}

Value LayerGroupController::createSnapshot() {
    const gfx::Size size = renderSize();
    return Value::dictionary({{"w", size.width}, {"h", size.height}});
}

void LayerGroupController::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary() || !snap.has("w") || !snap.has("h")) return;
    const gfx::Size size{snap["w"].toDouble(), snap["h"].toDouble()};
    if (!(size.width >= 1 && size.height >= 1 && size.width <= 16384 && size.height <= 16384)) return;
    if (setSize_) setSize_(size);
}
