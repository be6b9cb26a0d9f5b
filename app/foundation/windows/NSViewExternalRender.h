#pragma once
// A plain view carrying a needs-render flag that an outside render pass polls to decide when to
// ask for a redraw. The flag starts set; subclasses clear it when they draw. Any thread.

#include <mutex>

#include "platform/ui/View.h"

class NSViewExternalRender : public ui::View {
public:
    static Ref<NSViewExternalRender> initWithFrame(const gfx::Rect& frame);

    void prepareToBeDeleted() override;
    void setNeedsRender() { setNeedsRender(true); }
    // Nothing once torn down.
    void setNeedsRender(bool flag);
    // False once torn down.
    bool needsRender() const;
    bool deleted() const { return objectDeleted(); }

protected:
    explicit NSViewExternalRender(const gfx::Rect& frame);
    friend struct ::ObjectFactory;
    void generalInit();

private:
    mutable std::mutex renderLock_;
    bool needsRender_ = true;
};
