#pragma once
// The video effect of one composition-scene file, hosted by an effect-type QCCompHolder: the
// composition's inputs are the effect's parameter panel (saved as "uiBuilder") and reach it
// once per frame; nothing renders the composition on this platform, so the frame passes on
// unchanged. A composition with a text input "layerFilePath" is given the layer's file path on
// the first frame after it changed. A file that cannot be read keeps the parameter values it
// was saved with, so a project that holds one saves it again as it was loaded. While effects of
// the image-filter and composition layers are disabled (warning type 2 at creation) it hosts
// nothing and keeps the whole last snapshot it was given instead.

#include <optional>
#include <string>

#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/core/VidFXObject.h"
#include "app/effects/qc/QCCompHolder.h"
#include "platform/foundation/LockedValue.h"

class QCFXObject : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    // nullptr (logged) without a path, without a context or below 1 x 1.
    static Ref<QCFXObject> initWithFile(const std::string& path, const Ref<gl::Context>& context, gfx::Size size);

    std::string description() const override;
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Ref<VidFXObject> copyEffect() override;
    void setSize(gfx::Size size) override;
    bool matchesSnap(const Value& snap) const override;
    bool verySimilarToSnap(const Value& snap) const override;
    void setUIItemDescription(const std::string& description) override;
    bool usesCIQC() const override { return true; }
    bool disabled() const { return localCIQCWarningType() == kCIQCWarningDisabled; }

    const Ref<QCCompHolder>& compHolder() const { return holder_; }
    Ref<UIBuilder> parameterPanel() const override { return holder_ ? holder_->uiBuilder() : nullptr; }
    uint64_t parameterGeneration() const override {
        const Ref<UIBuilder> panel = parameterPanel();
        return panel ? panel->changeGeneration() : 0;
    }

    void setLayerFilePath(const std::string& path) override;
    std::optional<std::string> layerFilePath() const;
    bool filePathNeedsUpdate() const;

protected:
    QCFXObject(const std::string& path, const Ref<gl::Context>& context) : path_(path), context_(context) {}
    bool init() override;
    void processFrame(KXFrame& frame, double a) override;

private:
    // The composition was read (a host with ports to show).
    bool hostsComposition() const { return holder_ && holder_->scene() && holder_->scene()->comp(); }

    std::string path_;
    Ref<gl::Context> context_;
    Ref<QCCompHolder> holder_;
    struct FilePath {
        std::optional<std::string> path;
        bool needsUpdate = false;
    };
    LockedValue<FilePath> filePath_;
    // Disabled: the whole last snapshot; without a readable composition its saved parameter
    // values ("uiBuilder").
    LockedValue<Value> keptSnap_;
};
