#pragma once
// A light sprite-toolkit view showing one atlas label ("-" until set), drawn in its GL
// container's context; the setters forward to the label and ask for no redraw.

#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/uitoolbox/KXView.h"

class FontAtlasLabelView : public KXView {
    friend struct ::ObjectFactory;

public:
    static Ref<FontAtlasLabelView> initWithFrame(const gfx::Rect& frame) { return makeView<FontAtlasLabelView>(frame); }

    void generalInit() override;
    void prepareToBeDeleted() override;
    Ref<FontAtlasLabel> label() const { return label_; }

    // Draws the label at its own origin; the container's projection is in points, so the label's
    // backing pixels are scaled down by the view's backing multiplier.
    void drawRectInContext(const gfx::Rect& r, const Ref<gl::Context>& ctx) override;

    void setString(const std::string& string);
    void setStringValue(const std::string& string) { setString(string); }
    // Frame size: ceil(label width + 0.5) x (label height + 0.5).
    void snapFrameSizeToLabelSize();
    void setCacheAsVBO(bool cache);
    bool cacheAsVBO() const;
    void setTextColor(double r, double g, double b, double a);
    void setBGColor(double r, double g, double b, double a);
    void setStrokeColor(double r, double g, double b, double a);
    void setFontAttributes(const std::optional<KXFontAttributes>& attributes);
    void setFontName(const std::string& name);
    void setFontSize(double size);
    void setAntialias(bool antialias);
    void setPadding(gfx::Size padding);
    void setRoundFlag(uint64_t mask);
    void setRoundAmount(double radius);
    void setLocalToBackingBoundsMultiplier(double multiplier);
    // 1 x 1 without a label.
    gfx::Size labelSize() const;
    gfx::Size textSize() const;

protected:
    explicit FontAtlasLabelView(const gfx::Rect& frame) : KXView(frame) {}

private:
    Ref<FontAtlasLabel> label_;
};
