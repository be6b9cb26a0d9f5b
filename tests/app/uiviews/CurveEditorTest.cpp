// The curve editor's node sprites: one per node where the curve has it, drags move the node
// inside the plot and sort the curve on release, and a panel with no room ignores drags.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "app/uiviews/curves/KXWaveformGLView.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
Ref<KXSprite> spriteOfNode(const Ref<KXWaveformGLView>& v, const Ref<KXWaveformNode>& node) {
    for (const Ref<KXSprite>& s : v->spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->NRUserInfo() == node) return s;
    return nullptr;
}
}  // namespace

TEST(CurveEditor, NodeSpritesFollowDragsAndNarrowPanelsIgnoreThem) {
    struct Case {
        double width;
        double expectedX, expectedY;
    };
    // A drag of the middle node (0.5, 0.75) to the plot's far corner and beyond.
    const Case cases[] = {{212, 1, 1}, {10, 0.5, 0.75}};
    for (const Case& c : cases) {
        auto curve = KXWaveform::make();
        curve->resetToDefaultForType(0);
        auto view = KXWaveformGLView::initWithFrame(gfx::Rect(0, 0, c.width, 112));
        view->setWaveforms({curve});
        view->updateSprites();
        auto node = curve->nodes()[1];
        Ref<KXSprite> s = spriteOfNode(view, node);
        ASSERT_TRUE(s) << c.width;
        const gfx::Point at{s->rect().midX(), s->rect().midY()};
        s->receivedEvent(kKXSpriteMouseDown, at, 0);
        s->receivedEvent(kKXSpriteMouseDragged, gfx::Point{at.x + 500, at.y + 500}, 0);
        s->receivedEvent(kKXSpriteMouseUp, gfx::Point{at.x + 500, at.y + 500}, 0);
        EXPECT_DOUBLE_EQ(node->x(), c.expectedX) << c.width;
        EXPECT_DOUBLE_EQ(node->y(), c.expectedY) << c.width;
        EXPECT_TRUE(std::isfinite(curve->evaluateAtTime(0.75)));
        view->updateSprites();
        EXPECT_EQ(spriteOfNode(view, node), s) << "a node keeps its sprite";
        view->prepareToBeDeleted();
    }
}

// The editor lays out and samples its curves on the draw thread while the main thread adds,
// moves and removes nodes and swaps the curve list (run under the thread and address sanitizers).
TEST(CurveEditor, LayoutOnAnotherThreadWhileNodesChange) {
    auto view = KXWaveformGLView::initWithFrame(gfx::Rect(0, 0, 200, 100));
    auto a = KXWaveform::make(), b = KXWaveform::make();
    a->resetToDefaultForType(1);
    b->resetToDefaultForType(3);
    view->setWaveforms({a, b});
    std::atomic<bool> stop{false};
    std::thread drawer([&] {
        while (!stop.load()) {
            view->updateSprites();
            for (const Ref<KXSprite>& s : view->spriteManager()->spriteArray()->lockCreateArrayCopy())
                if (auto node = std::dynamic_pointer_cast<KXWaveformNode>(s->NRUserInfo())) (void)node->x();
        }
    });
    for (int round = 0; round < 300; ++round) {
        auto n = a->addNodeAtPoint(round % 10 / 10.0, 0.5);
        if (n) n->setPoint(0.3, 0.2);
        a->sortPointsArray();
        if (round % 3 == 0) a->removeNodeAtIndex(0);
        if (round % 7 == 0) b->resetToDefaultForType(round % 9);
        if (round % 11 == 0) view->setWaveforms(round % 2 ? std::vector<Ref<KXWaveform>>{a} : std::vector{a, b});
        if (round % 13 == 0) a->loadSnapshot(b->createSnapshot());
    }
    stop = true;
    drawer.join();
    view->updateSprites();
    EXPECT_TRUE(std::isfinite(a->evaluateAtTime(0.5)));
    view->prepareToBeDeleted();
}
