#pragma once
// One compositor input as a plain record, safe to write on one thread while a compositor
// reads it on another: the buffer, the quad, the filters and the crop rectangle have their own
// locks, and the other fields are read and written whole under a field lock.

#include <array>
#include <mutex>

#include "app/render/compositing/CompositeeProtocol.h"

class Compositee : public Object, public CompositeeProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<Compositee> make();

    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    // CompositeeProtocol
    Ref<KXBuffer> allocAndSafelyGetBuffer() override;
    bool glCompFlag() override;
    bool glQuadFlag() override;
    bool visible() override;
    double opacity() override;
    gfx::Size layerSize() override;
    gfx::Rect cleanApertureSettings() override;
    gfx::Rect layerRect() override;
    gfx::Rect cropRect() override;
    gfx::Rect calculateBoundingRect() override;
    void setQuadVerticesFromArray(const float* vertices) override;
    void copyQuadVerticesToArray(float* vertices) override;
    void copyRectVerticesToArray(float* vertices) override;
    int64_t sizeMode() override;
    int32_t glBlendModeSrc() override;
    int32_t glBlendModeDst() override;
    int64_t compMode() override;
    std::optional<std::string> glslCompName() override;
    Ref<Object> qcCompHolder() override;
    Ref<CompositeeFilter> allocSafelyGetCIOpacityFilter() override;
    Ref<CompositeeFilter> allocSafelyGetCIQuadFilter() override;
    Ref<CompositeeFilter> allocSafelyGetCICompositionFilterAndPopUIItems() override;
    Ref<Object> ciCompHolder() override;
    std::optional<std::string> layerName() override { return std::nullopt; }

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
        std::string glslCompName = "Addition.fs";
    };
    template <class F>
    auto readField(F Fields::*field) const {
        std::lock_guard lock(fieldLock_);
        return fields_.*field;
    }
    template <class F, class V>
    void writeField(F Fields::*field, V value) {
        std::lock_guard lock(fieldLock_);
        fields_.*field = std::move(value);
    }

    mutable std::recursive_mutex bufferLock_;
    Ref<KXBuffer> buffer_;
    mutable std::mutex atomicLock_;
    gfx::Rect cropRect_{0, 0, 1, 1};
    mutable std::recursive_mutex compositionResourceLock_;
    std::array<float, 8> quadVertices_{0, 480, 640, 480, 640, 0, 0, 0};
    Ref<CompositeeFilter> ciOpacityFilter_;
    Ref<CompositeeFilter> ciQuadFilter_;
    Ref<CompositeeFilter> ciCompositionFilter_;
    mutable std::mutex fieldLock_;
    Fields fields_;
};
