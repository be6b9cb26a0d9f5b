#include "app/render/controllers/CompositeeController.h"

#include <cmath>

#include "platform/bufferpool/KXSizingTool.h"

namespace {
bool finite(const gfx::Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}
Value rectValue(const gfx::Rect& r) { return Value::array({r.origin.x, r.origin.y, r.size.width, r.size.height}); }
gfx::Rect rectFromValue(const Value& v, const gfx::Rect& fallback) {
    if (v.size() != 4) return fallback;
    gfx::Rect r(v.at(0).toDouble(), v.at(1).toDouble(), v.at(2).toDouble(), v.at(3).toDouble());
    return finite(r) ? r : fallback;
}
}  // namespace

Ref<CompositeeController> CompositeeController::initWithLayer(const Ref<Layer>& layer) {
    return makeObject<CompositeeController>(layer);
}

CompositeeController::CompositeeController(const Ref<Layer>& layer) : layer_(layer), compositee_(Compositee::make()) {
    layerSize_ = compositee_->layerSize();
    lastCanvasSize_ = layerSize_;
}

void CompositeeController::setDelegate(const Ref<CompositeeControllerDelegate>& delegate) {
    std::lock_guard lock(lock_);
    delegate_ = delegate;
}

void CompositeeController::setOpacity(double opacity) {
    if (!std::isfinite(opacity)) return;
    opacity = std::clamp(opacity, 0.0, 1.0);
    compositee_->setOpacity(opacity);
    Ref<CompositeeControllerDelegate> delegate;
    {
        std::lock_guard lock(lock_);
        delegate = delegate_.lock();
    }
    if (delegate) delegate->opacityChanged(opacity);
}

void CompositeeController::setVisible(bool visible) { compositee_->setVisible(visible); }

bool CompositeeController::selectGLBlendModeNamed(const std::string& name) {
    int32_t dst = 0;
    if (name == "OpenGL- Add")
        dst = kGLBlendOne;
    else if (name == "OpenGL- Over")
        dst = kGLBlendOneMinusSrcAlpha;
    else
        return false;
    compositee_->setGlBlendModeSrc(kGLBlendSrcAlpha);
    compositee_->setGlBlendModeDst(dst);
    compositee_->setGlCompFlag(true);
    return true;
}

void CompositeeController::setGlCompFlag(bool flag) { compositee_->setGlCompFlag(flag); }

void CompositeeController::setCropRect(const gfx::Rect& crop) {
    if (finite(crop)) compositee_->setCropRect(crop);
}

void CompositeeController::setSizeMode(int64_t mode) {
    if (mode < KXSizingMode_Fit || mode > KXSizingMode_Copy) return;
    compositee_->setSizeMode(mode);
    calculateLayerRect();
}

void CompositeeController::setQuadVertices(const std::array<float, 8>& vertices) {
    compositee_->setQuadVerticesFromArray(vertices.data());
}

void CompositeeController::setUseQuad(bool useQuad) { compositee_->setGlQuadFlag(useQuad); }

void CompositeeController::setLastCanvasSize(gfx::Size size) {
    {
        std::lock_guard lock(lock_);
        lastCanvasSize_ = size;
    }
    calculateLayerRect();
}

void CompositeeController::setLayerSize(gfx::Size size) {
    {
        std::lock_guard lock(lock_);
        layerSize_ = size;
    }
    compositee_->setLayerSize(size);
    calculateLayerRect();
}

void CompositeeController::setCleanApertureSettings(const gfx::Rect& rect) {
    compositee_->setCleanApertureSettings(rect);
}

void CompositeeController::calculateLayerRect() {
    gfx::Size parent, own;
    {
        std::lock_guard lock(lock_);
        parent = lastCanvasSize_;
        own = layerSize_;
    }
    const gfx::Rect placed = KXSizingTool::rectThatFitsRect(
        {0, 0, own.width, own.height}, {0, 0, parent.width, parent.height}, compositee_->sizeMode());
    compositee_->setLayerRect(placed);
}

void CompositeeController::updateUIItemDescriptionsWithLayerName(const std::string&) {}

void CompositeeController::setControllerTabTitle(const std::string& title) {
    std::lock_guard lock(lock_);
    tabTitle_ = title;
}

std::string CompositeeController::controllerTabTitle() const {
    std::lock_guard lock(lock_);
    return tabTitle_;
}

Value CompositeeController::createSnapshot() {
    float quad[8];
    compositee_->copyQuadVerticesToArray(quad);
    Value quadValue = Value::array();
    for (float v : quad) quadValue.push_back(double(v));
    return Value::dictionary({{"opacity", compositee_->opacity()},
                              {"visible", compositee_->visible()},
                              {"sizeMode", compositee_->sizeMode()},
                              {"blendSrc", compositee_->glBlendModeSrc()},
                              {"blendDst", compositee_->glBlendModeDst()},
                              {"glComp", compositee_->glCompFlag()},
                              {"crop", rectValue(compositee_->cropRect())},
                              {"quad", quadValue},
                              {"useQuad", compositee_->glQuadFlag()}});
}

void CompositeeController::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    if (snap.has("opacity")) setOpacity(snap["opacity"].toDouble(1.0));
    if (snap.has("visible")) setVisible(snap["visible"].toBool(true));
    if (snap.has("sizeMode")) setSizeMode(snap["sizeMode"].toInt(0));
    const int64_t src = snap["blendSrc"].toInt(kGLBlendSrcAlpha), dst = snap["blendDst"].toInt(kGLBlendOne);
    if (src == kGLBlendSrcAlpha && (dst == kGLBlendOne || dst == kGLBlendOneMinusSrcAlpha)) {
        compositee_->setGlBlendModeSrc(int32_t(src));
        compositee_->setGlBlendModeDst(int32_t(dst));
    }
    if (snap.has("glComp")) setGlCompFlag(snap["glComp"].toBool(true));
    if (snap.has("crop")) setCropRect(rectFromValue(snap["crop"], compositee_->cropRect()));
    if (snap["quad"].size() == 8) {
        std::array<float, 8> quad{};
        for (size_t i = 0; i < 8; ++i) quad[i] = float(snap["quad"].at(i).toDouble());
        setQuadVertices(quad);
    }
    if (snap.has("useQuad")) setUseQuad(snap["useQuad"].toBool());
}

void CompositeeController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    compositee_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}
