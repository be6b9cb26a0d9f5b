/*
 * Creates sprites wired to one recorder and logs their callbacks in the order they come. The add
 * method makes the recorder a sprite's delegate, act and draw append to the two lists, and names
 * and types reduce the action list to columns that tests compare. The optional hooks run after the
 * entry is stored, so a hook may remove sprites or end the gesture without losing it. Nothing here
 * locks, so callbacks must stay on one thread.
 */
#pragma once
// A sprite delegate that records what its sprites were asked to do.

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace spritetest {

// Copied out during the callback, because the sprite's own last-action values change with the next
// event.
struct Action {
    std::string sprite;
    int type;
    gfx::Point coords;
    gfx::Point downCoords;
    gfx::Point delta;
    bool inBounds;
    uint32_t downFlags;
};

class Recorder : public Object {
public:
    static Ref<Recorder> make() { return makeObject<Recorder>(); }

    void act(const Ref<KXSprite>& s) {
        actions.push_back({s->userInfo().toString(), s->lastActionType(), s->lastActionCoords(), s->mouseDownCoords(),
                           s->mouseDownDelta(), s->lastActionInBounds(), s->mouseDownModifierFlags()});
        if (onAction) onAction(s);
    }
    void draw(const Ref<KXSprite>& s) {
        drawn.push_back(s->userInfo().toString());
        if (onDraw) onDraw(s);
    }

    // A sprite named by its user info, with this recorder's callbacks.
    Ref<KXSprite> add(const Ref<KXSpriteManager>& m, const std::string& name, const gfx::Rect& r, bool top = true,
                      bool withAction = true) {
        Ref<KXSprite> s = top ? m->makeNewSpriteAtTopForRect(r) : m->makeNewSpriteAtBottomForRect(r);
        s->setUserInfo(Value(name));
        s->setDelegate(selfRef<Recorder>());
        s->setDrawCallback(&Recorder::draw);
        // Left out, the sprite is passed over by presses and they reach what lies behind it.
        if (withAction) s->setActionCallback(&Recorder::act);
        return s;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Action& a : actions) out.push_back(a.sprite);
        return out;
    }
    std::vector<int> types() const {
        std::vector<int> out;
        for (const Action& a : actions) out.push_back(a.type);
        return out;
    }

    std::vector<Action> actions;
    std::vector<std::string> drawn;
    std::function<void(const Ref<KXSprite>&)> onAction;
    std::function<void(const Ref<KXSprite>&)> onDraw;

protected:
    Recorder() = default;
    friend struct ::ObjectFactory;
};

}  // namespace spritetest
