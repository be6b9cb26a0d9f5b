#pragma once
// A sprite view carrying a needs-render flag for an outside render pass: set at creation and
// whenever the sprites need laying out, cleared when the view draws. Any thread.

#include <mutex>

#include "platform/uitoolbox/KXSpriteView.h"

class KXSpriteViewExternalRender : public KXSpriteView {
public:
    static Ref<KXSpriteViewExternalRender> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;
    void prepareToBeDeleted() override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

    void setNeedsRender() { setNeedsRender(true); }
    // Nothing once torn down.
    void setNeedsRender(bool flag);
    // False once torn down.
    bool needsRender() const;

protected:
    explicit KXSpriteViewExternalRender(const gfx::Rect& frame);
    friend struct ::ObjectFactory;
    void spritesNeedUpdateWasSet() override;

private:
    mutable std::mutex renderLock_;
    bool needsRender_ = false;
};
