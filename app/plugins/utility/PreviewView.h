#pragma once
// The preview's picture: the read-back frame fitted into the view (aspect kept) over a dark
// background, with a checkerboard under transparent parts when asked and the status line at
// the lower left. Mouse and keys go to its preview. Main thread.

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
    bool acceptsFirstResponder() const override { return true; }

protected:
    explicit PreviewView(const gfx::Rect& frame) : ui::ImageView(frame) {}

private:
    void mouse(int type, const ui::Event& e);
    WeakRef<Preview> preview_;
};
