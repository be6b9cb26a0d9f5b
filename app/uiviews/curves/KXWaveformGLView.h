#pragma once
// The GL curve editor: a grid, the curves of its data source drawn from their preview samples,
// and a square sprite for every node that the mouse drags. Drawn on the shared sprite draw
// thread; the curve list and each curve's vertices are swapped under a lock and drawn from a
// retained copy, so edits on the main thread never change what a draw in progress walks. The
// background, grid and curve colours come from the curve editors' colour family.

#include <mutex>
#include <vector>

#include "app/control/curves/KXWaveform.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSprite.h"

class KXWaveformGLView : public ThreadedCallbackSpriteGLView {
public:
    static constexpr double kNodeSize = 9;  // backing pixels
    static constexpr double kInset = 6;

    static Ref<KXWaveformGLView> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void prepareToBeDeleted() override;
    void updateSprites() override;

    void setWaveforms(const std::vector<Ref<KXWaveform>>& curves);
    std::vector<Ref<KXWaveform>> waveforms() const;
    void setDivisions(int divisions, int rows);
    // The area curves are drawn in, in backing pixels; a node at (x, y) lies at its x and y parts.
    gfx::Rect plotRect() const;
    gfx::Point pointForNode(double x, double y) const;

protected:
    explicit KXWaveformGLView(const gfx::Rect& frame) : ThreadedCallbackSpriteGLView(frame) {}
    friend struct ::ObjectFactory;

private:
    struct Drawn {
        Ref<KXWaveform> curve;
        Ref<KXGLVertexArray> vertices;
        std::vector<Ref<KXSprite>> nodeSprites;
    };
    void drawGrid(const Ref<KXSprite>& sprite);
    void drawCurves(const Ref<KXSprite>& sprite);
    void drawNode(const Ref<KXSprite>& sprite);
    void nodeAction(const Ref<KXSprite>& sprite);
    void rebuild();

    void applyColors();

    NotificationToken colorsChanged_;
    mutable std::mutex lock_;  // curves_, drawn_, divisions
    std::vector<Ref<KXWaveform>> curves_;
    std::vector<Drawn> drawn_;
    int divisions_ = 4, rows_ = 4;
    Ref<KXSprite> grid_, curveSprite_;
};
