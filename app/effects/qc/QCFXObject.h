#pragma once
// The video effect of one composition-scene file. This build has no host that renders such a
// composition: the effect keeps its place in the chain, its mix controls and the file's saved
// parameter values ("uiBuilder"), passes frames on unchanged and says so once in the log, so
// a project that holds one saves it again as it was loaded. While effects of the image-filter
// and composition layers are disabled (warning type 2 at creation) it keeps the whole last
// snapshot it was given instead, as the image-filter effect does.

#include <optional>
#include <string>

#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/core/VidFXObject.h"
#include "platform/foundation/LockedValue.h"

class QCFXObject : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    // nullptr (logged) without a path, without a context or below 1 x 1.
    static Ref<QCFXObject> initWithFile(const std::string& path, const Ref<gl::Context>& context, gfx::Size size);

    std::string description() const override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    bool matchesSnap(const Value& snap) const override;
    bool verySimilarToSnap(const Value& snap) const override;
    bool usesCIQC() const override { return true; }
    bool disabled() const { return localCIQCWarningType() == kCIQCWarningDisabled; }

    // The playing file of the layer; once given it waits (needs update), as no host takes it.
    void setLayerFilePath(const std::string& path) override;
    std::optional<std::string> layerFilePath() const { return layerFilePath_.get(); }
    bool filePathNeedsUpdate() const { return layerFilePath_.get().has_value(); }

protected:
    explicit QCFXObject(const std::string& path) : path_(path) {}
    bool init() override;

private:
    std::string path_;
    LockedValue<std::optional<std::string>> layerFilePath_;
    // Disabled: the whole last snapshot; otherwise its saved parameter values ("uiBuilder").
    LockedValue<Value> keptSnap_;
};
