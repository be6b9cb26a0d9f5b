#pragma once
// The preview's picture: the read-back frame fitted into the view (aspect kept) over a dark
// background, with a checkerboard under transparent parts when asked and the status line at
// the lower left. Mouse and keys go to its preview; a press or drag on the picture also posts
// the mean colour of the 3 x 3 frame pixels under it ("KXPrevWinClickColorNotification", as an
// output window does). Main thread.

#include <optional>

#include "platform/ui/ImageView.h"

class Preview;

class PreviewView : public ui::ImageView {
    friend struct ::ObjectFactory;

public:
    static Ref<PreviewView> initWithFrame(const gfx::Rect& frame);
    void setPreview(const Ref<Preview>& preview) { preview_ = preview; }

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    // The opaque mean colour of the frame's 3 x 3 pixels at a point of the view; none off the
    // picture.
    std::optional<ui::Color> colorAt(gfx::Point inView) const;

protected:
    explicit PreviewView(const gfx::Rect& frame) : ui::ImageView(frame) {}

private:
    void mouse(int type, const ui::Event& e);
    void postColorUnder(const ui::Event& e);
    WeakRef<Preview> preview_;
};
