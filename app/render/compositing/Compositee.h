#pragma once
// One compositor input as a plain record, safe to write on one thread while a compositor
// reads it on another: every field is behind one lock, which the snapshot takes once; edit()
// holds it across several setters so a frame sees all of them or none.

#include <array>
#include <mutex>

#include "app/render/compositing/CompositeeFilter.h"
#include "app/render/compositing/CompositeeProtocol.h"

class CIFilterHolder;
class QCCompHolder;

class Compositee : public Object, public CompositeeProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<Compositee> make();

    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    // CompositeeProtocol
    CompositeeSnapshot compositeeSnapshot() override;
    // Runs fn under the record's lock: the setters it calls reach the next frame together.
    template <class Fn>
    void edit(Fn&& fn) {
        std::lock_guard lock(lock_);
        fn();
    }

    Ref<KXBuffer> allocAndSafelyGetBuffer();
    bool glCompFlag();
    bool glQuadFlag();
    bool visible();
    double opacity();
    gfx::Size layerSize();
    gfx::Rect cleanApertureSettings();
    gfx::Rect layerRect();
    gfx::Rect cropRect();
    gfx::Rect calculateBoundingRect();
    void setQuadVerticesFromArray(const float* vertices);
    void copyQuadVerticesToArray(float* vertices);
    void copyRectVerticesToArray(float* vertices);
    int64_t sizeMode();
    int32_t glBlendModeSrc();
    int32_t glBlendModeDst();
    int64_t compMode();
    std::optional<std::string> glslCompName();
    // The host of a composition-scene composition mode (holder type 2, 8 x 6, on the canvas's
    // shared context), made at the first call; nullptr without a context or once deleted. While
    // the mode is in use its panel's changes reach the composition with every snapshot.
    Ref<QCCompHolder> qcCompHolder();
    // The host of the composition filter (nullptr where none exists).
    Ref<CIFilterHolder> ciCompHolder();
    // The host whose parameter panel feeds the composition filter: the values its panel changed
    // reach the filter whenever the filter is read (nullptr: none).
    void setCICompHolder(const Ref<CIFilterHolder>& holder);
    Ref<CompositeeFilter> allocSafelyGetCIOpacityFilter();
    Ref<CompositeeFilter> allocSafelyGetCIQuadFilter();
    Ref<CompositeeFilter> allocSafelyGetCICompositionFilterAndPopUIItems();

    void safelySetBuffer(const Ref<KXBuffer>& buffer);
    void safelySetCICompositionFilter(const Ref<CompositeeFilter>& filter);
    void setSizeMode(int64_t mode);
    void setLayerSize(gfx::Size size);
    void setCleanApertureSettings(gfx::Rect rect);
    void setLayerRect(gfx::Rect rect);
    void setCropRect(gfx::Rect rect);
    void setVisible(bool visible);
    void setOpacity(double opacity);
    void setCompMode(int64_t mode);
    void setGlCompFlag(bool flag);
    void setGlQuadFlag(bool flag);
    void setGlBlendModeSrc(int32_t factor);
    void setGlBlendModeDst(int32_t factor);
    void setGLSLCompName(const std::string& name);

protected:
    Compositee();

private:
    // Moves the panel's changed values into the composition filter; the caller holds lock_.
    void popUIItems();
    // The snapshot's fields (and the filter's changes); the caller holds lock_.
    void fillSnapshot(CompositeeSnapshot& s);

private:
    struct Fields {
        int64_t sizeMode = 0;
        gfx::Size layerSize;
        gfx::Rect cleanApertureSettings{0, 0, 1, 1};
        gfx::Rect layerRect{0, 0, 640, 480};
        bool visible = true;
        double opacity = 1.0;
        int64_t compMode = kCompModeGLSL;
        bool glCompFlag = true;
        bool glQuadFlag = false;
        int32_t blendSrc = kGLBlendSrcAlpha;
        int32_t blendDst = kGLBlendOne;
        std::string glslCompName = kDefaultGLSLCompName;
    };
    template <class F>
    auto readField(F Fields::*field) const {
        std::lock_guard lock(lock_);
        return fields_.*field;
    }
    template <class F, class V>
    void writeField(F Fields::*field, V value) {
        std::lock_guard lock(lock_);
        fields_.*field = std::move(value);
    }

    // Recursive: edit() holds it while the setters take it again.
    mutable std::recursive_mutex lock_;
    Ref<KXBuffer> buffer_;
    gfx::Rect cropRect_{0, 0, 1, 1};
    std::array<float, 8> quadVertices_{0, 480, 640, 480, 640, 0, 0, 0};
    Ref<CompositeeFilter> ciOpacityFilter_;
    Ref<CompositeeFilter> ciQuadFilter_;
    Ref<CompositeeFilter> ciCompositionFilter_;
    Ref<CIFilterHolder> ciCompHolder_;
    Ref<QCCompHolder> qcCompHolder_;
    bool triedQCCompHolder_ = false;  // a holder was asked for (none made without a context)
    Fields fields_;
};
