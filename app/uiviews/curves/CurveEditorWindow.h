#pragma once
// A window that shows one curve in the GL curve editor. The LFO's panel and the lookup curve's
// editor will place the editor themselves; until then this window shows it.

#include "app/uiviews/curves/KXWaveformGLView.h"
#include "platform/ui/Window.h"

class CurveEditorWindow : public Object {
public:
    // Makes the window, its editor and a curve of the default shape (main thread).
    static Ref<CurveEditorWindow> make();
    void prepareToBeDeleted() override;

    const Ref<ui::Window>& window() const { return window_; }
    const Ref<KXWaveformGLView>& editor() const { return editor_; }
    const Ref<KXWaveform>& curve() const { return curve_; }

protected:
    CurveEditorWindow() = default;
    friend struct ::ObjectFactory;

private:
    Ref<ui::Window> window_;
    Ref<KXWaveformGLView> editor_;
    Ref<KXWaveform> curve_;
};
