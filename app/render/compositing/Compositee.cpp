/*
 * Holds one compositor input behind a recursive lock and hands it out as a snapshot. Setters write
 * fields under that lock, and compositeeSnapshot() copies the values a compositor needs in one
 * locked pass, first moving pending panel changes into the composition filter. The corner-pin quad
 * exists twice, as a vertex array and as inputs of the perspective filter, and
 * setQuadVerticesFromArray() updates both together. The composition-scene host is built on demand
 * outside the lock, so qcCompHolder() has to check for deletion again before storing it.
 */
#include "app/render/compositing/Compositee.h"

#include "app/effects/coreimage/CIFilterHolder.h"
#include "app/effects/qc/QCCompHolder.h"
#include "app/render/services/CanvasDefaults.h"
#include "app/render/services/RenderContext.h"
#include "kits/glkit/GLSLCompMode.h"

namespace compositee {
// Goes through min and max, so the order stays the same whichever way the extents point. The
// rectangle {0, 0, 640, 480} gives 0,0, 640,0, 640,480, 0,480. The caller provides room for eight
// floats.
void rectVertices(const gfx::Rect& r, float* v) {
    const float x0 = float(r.minX()), x1 = float(r.maxX()), y0 = float(r.minY()), y1 = float(r.maxY());
    const float out[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    std::copy(out, out + 8, v);
}
}  // namespace compositee

Ref<Compositee> Compositee::make() { return makeObject<Compositee>(); }

Compositee::Compositee() {
    GLSLCompModeResources();  // the registry of composition modes exists from here on
    fields_.layerSize = CanvasDefaults::atStart().size;
    ciOpacityFilter_ = CompositeeFilter::filterWithName("KXFilterAlpha");
    ciQuadFilter_ = CompositeeFilter::filterWithName("CIPerspectiveTransform");
    ciCompositionFilter_ = CompositeeFilter::filterWithName("CIAdditionCompositing");
    // Has to follow the creation of ciQuadFilter_: it replaces the filter's default corners with
    // the record's, so "inputBottomLeft" becomes [0, 480] instead of [155, 153].
    setQuadVerticesFromArray(quadVertices_.data());
}

// Hosts are torn down outside lock_. Setting triedQCCompHolder_ together with the move keeps a
// later qcCompHolder() call from starting a new host, even before the base class has run its own
// teardown. A repeated call returns at once.
void Compositee::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (Ref<CIFilterHolder> holder = ciCompHolder()) holder->prepareToBeDeleted();
    Ref<QCCompHolder> scene;
    {
        std::lock_guard lock(lock_);
        scene = std::move(qcCompHolder_);
        triedQCCompHolder_ = true;
    }
    if (scene) scene->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

// The scene reference is taken under the lock together with the mode that selects it, so the two
// agree. It stays null unless the input composites through a scene and not through a GL blend
// pair.
CompositeeSnapshot Compositee::compositeeSnapshot() {
    CompositeeSnapshot s;
    Ref<QCCompHolder> scene;
    {
        std::lock_guard lock(lock_);
        fillSnapshot(s);
        if (s.compMode == kCompModeQuartzComposer && !s.glCompFlag) scene = qcCompHolder_;
    }
    // Outside the record's lock: the host takes its own.
    if (scene) scene->popUIItemsToFilter();
    return s;
}

void Compositee::fillSnapshot(CompositeeSnapshot& s) {
    s.buffer = buffer_;
    s.visible = fields_.visible;
    s.opacity = fields_.opacity;
    s.glCompFlag = fields_.glCompFlag;
    s.compMode = fields_.compMode;
    if (!deleted()) s.glslCompName = fields_.glslCompName;
    // Runs before the filter is read. The snapshot shares the filter object and does not freeze
    // its parameters: a later setValue() on it shows through a snapshot already taken.
    popUIItems();
    s.compositionFilter = ciCompositionFilter_;
    s.blendSrc = fields_.blendSrc;
    s.blendDst = fields_.blendDst;
    s.cropRect = cropRect_;
    s.layerRect = fields_.layerRect;
    s.glQuadFlag = fields_.glQuadFlag;
    s.quad = quadVertices_;
}

Ref<KXBuffer> Compositee::allocAndSafelyGetBuffer() {
    std::lock_guard lock(lock_);
    return buffer_;
}

// The old reference is declared before the guard because locals are destroyed in reverse order:
// the lock goes first, then what may be the last reference to the buffer.
void Compositee::safelySetBuffer(const Ref<KXBuffer>& buffer) {
    Ref<KXBuffer> old;  // released after the lock
    std::lock_guard lock(lock_);
    if (buffer_ == buffer) return;
    old = std::move(buffer_);
    buffer_ = buffer;
}

// These getters lock separately, so two calls in a row may straddle another thread's edit. Use
// compositeeSnapshot(), or call them inside edit(), when values must belong together.
bool Compositee::glCompFlag() { return readField(&Fields::glCompFlag); }
bool Compositee::glQuadFlag() { return readField(&Fields::glQuadFlag); }
bool Compositee::visible() { return readField(&Fields::visible); }
double Compositee::opacity() { return readField(&Fields::opacity); }
gfx::Size Compositee::layerSize() { return readField(&Fields::layerSize); }
gfx::Rect Compositee::cleanApertureSettings() { return readField(&Fields::cleanApertureSettings); }
gfx::Rect Compositee::layerRect() { return readField(&Fields::layerRect); }
int64_t Compositee::sizeMode() { return readField(&Fields::sizeMode); }
int32_t Compositee::glBlendModeSrc() { return readField(&Fields::blendSrc); }
int32_t Compositee::glBlendModeDst() { return readField(&Fields::blendDst); }
int64_t Compositee::compMode() { return readField(&Fields::compMode); }

gfx::Rect Compositee::cropRect() {
    std::lock_guard lock(lock_);
    return cropRect_;
}

void Compositee::setCropRect(gfx::Rect rect) {
    std::lock_guard lock(lock_);
    cropRect_ = rect;
}

// Unions a 1 x 1 rectangle at each quad corner, so the result reaches one unit past the largest
// coordinates: corners spanning 0 to 640 and 0 to 480 give {0, 0, 641, 481}. A deleted record
// answers the unit rectangle. The nested getters take lock_ again, which relies on it being
// recursive.
gfx::Rect Compositee::calculateBoundingRect() {
    if (deleted()) return {0, 0, 1, 1};
    std::lock_guard lock(lock_);
    if (!glQuadFlag()) return layerRect();
    gfx::Rect bounds;
    for (int k = 0; k < 4; ++k) {
        const gfx::Rect corner(quadVertices_[2 * k], quadVertices_[2 * k + 1], 1, 1);
        bounds = k == 0 ? corner : bounds.unionWith(corner);
    }
    return bounds;
}

// Expects eight floats, and ignores null or a deleted record. Array and filter change under one
// lock, so the GL path and the image-filter path see the same corners.
void Compositee::setQuadVerticesFromArray(const float* v) {
    if (deleted() || !v) return;
    std::lock_guard lock(lock_);
    std::copy(v, v + 8, quadVertices_.begin());
    if (ciQuadFilter_) {
        // Corner k sits at v[2k] and v[2k + 1], so the top right, k = 2, is read from v[4] and
        // v[5].
        auto vec = [&](int k) { return Value::array({double(v[2 * k]), double(v[2 * k + 1])}); };
        ciQuadFilter_->setValue(vec(0), "inputBottomLeft");
        ciQuadFilter_->setValue(vec(1), "inputBottomRight");
        ciQuadFilter_->setValue(vec(2), "inputTopRight");
        ciQuadFilter_->setValue(vec(3), "inputTopLeft");
    }
}

void Compositee::copyQuadVerticesToArray(float* v) {
    if (deleted() || !v) return;
    std::lock_guard lock(lock_);
    std::copy(quadVertices_.begin(), quadVertices_.end(), v);
}

void Compositee::copyRectVerticesToArray(float* v) {
    if (!v) return;
    compositee::rectVertices(layerRect(), v);
}

std::optional<std::string> Compositee::glslCompName() {
    if (deleted()) return std::nullopt;
    return readField(&Fields::glslCompName);
}

void Compositee::setGLSLCompName(const std::string& name) {
    if (deleted()) return;
    writeField(&Fields::glslCompName, name);
}

// Makes one attempt per record. The flag is set before the host is built, so callers arriving
// meanwhile get null instead of building a second one, and a failed attempt is not repeated.
Ref<QCCompHolder> Compositee::qcCompHolder() {
    {
        std::lock_guard lock(lock_);
        if (qcCompHolder_ || triedQCCompHolder_ || deleted()) return qcCompHolder_;
        triedQCCompHolder_ = true;
    }
    // Made outside the record's lock (the host builds its panel on the main thread).
    Ref<QCCompHolder> made = QCCompHolder::initWithFile(std::nullopt, QCCompHolder::kCompositionMode,
                                                        RenderContext::sharedContext(), gfx::Size{8, 6});
    std::lock_guard lock(lock_);
    // The record may have been deleted while the lock was released. The new host is then torn down
    // here, since teardown of the record has no reference to it.
    if (deleted()) {
        if (made) made->prepareToBeDeleted();
        return nullptr;
    }
    qcCompHolder_ = made;
    return qcCompHolder_;
}
Ref<CIFilterHolder> Compositee::ciCompHolder() {
    std::lock_guard lock(lock_);
    return ciCompHolder_;
}

void Compositee::setCICompHolder(const Ref<CIFilterHolder>& holder) {
    Ref<CIFilterHolder> old;  // released after the lock
    std::lock_guard lock(lock_);
    old = std::move(ciCompHolder_);
    ciCompHolder_ = holder;
}

// Without a filter it returns before taking the panel's items. A value whose property list is null
// is skipped, so the filter keeps what it had under that key.
void Compositee::popUIItems() {
    if (!ciCompHolder_ || !ciCompositionFilter_) return;
    for (const auto& [key, value] : ciCompHolder_->uiBuilder()->takeTriggeredItems()) {
        const Value v = value.propertyList();
        if (!v.isNull()) ciCompositionFilter_->setValue(v, key);
    }
}

Ref<CompositeeFilter> Compositee::allocSafelyGetCIOpacityFilter() {
    std::lock_guard lock(lock_);
    return ciOpacityFilter_;
}

Ref<CompositeeFilter> Compositee::allocSafelyGetCIQuadFilter() {
    std::lock_guard lock(lock_);
    return ciQuadFilter_;
}

Ref<CompositeeFilter> Compositee::allocSafelyGetCICompositionFilterAndPopUIItems() {
    std::lock_guard lock(lock_);
    popUIItems();
    return ciCompositionFilter_;
}

// Null is accepted: popUIItems() then does nothing, and Compositor::drawnFrom() can treat a GLSL
// input on the image-filter path as reusable.
void Compositee::safelySetCICompositionFilter(const Ref<CompositeeFilter>& filter) {
    std::lock_guard lock(lock_);
    ciCompositionFilter_ = filter;
}

// The setters store values as given, without range checks; the compositor skips an input whose
// opacity is not above zero. Outside edit(), a frame may fall between two of them.
void Compositee::setSizeMode(int64_t mode) { writeField(&Fields::sizeMode, mode); }
void Compositee::setLayerSize(gfx::Size size) { writeField(&Fields::layerSize, size); }
void Compositee::setCleanApertureSettings(gfx::Rect rect) { writeField(&Fields::cleanApertureSettings, rect); }
void Compositee::setLayerRect(gfx::Rect rect) { writeField(&Fields::layerRect, rect); }
void Compositee::setVisible(bool visible) { writeField(&Fields::visible, visible); }
void Compositee::setOpacity(double opacity) { writeField(&Fields::opacity, opacity); }
void Compositee::setCompMode(int64_t mode) { writeField(&Fields::compMode, mode); }
void Compositee::setGlCompFlag(bool flag) { writeField(&Fields::glCompFlag, flag); }
void Compositee::setGlQuadFlag(bool flag) { writeField(&Fields::glQuadFlag, flag); }
void Compositee::setGlBlendModeSrc(int32_t factor) { writeField(&Fields::blendSrc, factor); }
void Compositee::setGlBlendModeDst(int32_t factor) { writeField(&Fields::blendDst, factor); }
