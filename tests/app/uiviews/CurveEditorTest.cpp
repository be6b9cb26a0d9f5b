// The curve editor: node sprites that follow drags (and a panel with no room that ignores them),
// grid snapping, the Option and Command presses, track drops, the drag out of a curve's node,
// the level strip and the label.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "app/control/inspectors/DragPayloads.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "app/uiviews/curves/KXWaveformInspector.h"
#include "platform/ui/Event.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
Ref<KXSprite> spriteOfNode(const Ref<KXWaveformGLView>& v, const Ref<KXWaveformNode>& node) {
    for (const Ref<KXSprite>& s : v->spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->NRUserInfo() == node && s->userInfo().toString() != KXWaveformGLView::kControlPointSprite) return s;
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
        KXWaveformInspector::instance()->inspectThisObject(curve);  // only its nodes take presses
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
        KXWaveformInspector::instance()->uninspectAll();
        view->updateSprites();
        EXPECT_TRUE(s->hidden()) << "an uninspected curve's nodes hide";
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

namespace {
// A curve that publishes to a node, as an LFO track does.
class PathCurve : public KXWaveform {
public:
    PathCurve() = default;
    std::string wavePath() const override { return "/LFO 1/Sine"; }
};

// The owner's side: a time, a label and the tracks dropped on the editor.
class EditorOwner : public Object, public WaveformViewDataSourceProtocol {
public:
    double time = -1;
    std::optional<std::string> label;
    std::vector<Value> dropped;
    double timeForWaveform(KXWaveformGLView&) override { return time; }
    Ref<KXWaveform> addWaveformFromSnapshot(const Value& snap) override {
        dropped.push_back(snap);
        auto c = KXWaveform::make();
        c->loadSnapshot(snap);
        return c;
    }
    std::optional<std::string> labelString() override { return label; }
};

struct Editor {
    Ref<KXWaveformGLView> view = KXWaveformGLView::initWithFrame(gfx::Rect(0, 0, 228, 100));
    Ref<EditorOwner> owner = makeObject<EditorOwner>();
    Editor() {
        view->setDataSource(owner);
        view->setGrid(4, 2, 4);
    }
    ~Editor() { view->prepareToBeDeleted(); }
    // A press (and optional drag) on a sprite with modifier flags.
    static void press(const Ref<KXSprite>& s, gfx::Point at, uint32_t mods, std::optional<gfx::Point> to = {}) {
        s->receivedEvent(kKXSpriteMouseDown, at, mods);
        if (to) s->receivedEvent(kKXSpriteMouseDragged, *to, mods);
        s->receivedEvent(kKXSpriteMouseUp, to.value_or(at), mods);
    }
    Ref<KXSprite> background() const {
        for (const Ref<KXSprite>& s : view->spriteManager()->spriteArray()->lockCreateArrayCopy())
            if (s->rect() == gfx::Rect(28, 0, 200, 100) && s->hasActionCallback()) return s;
        return nullptr;
    }
};
}  // namespace

TEST(CurveEditor, GridSnappingIsPerCoordinateWithinHalfANode) {
    Editor e;
    // 8 columns of 25 pixels and 4 rows of 25 pixels over the curve area (28, 0, 200, 100).
    const gfx::Rect area = e.view->plotRect();
    ASSERT_EQ(area, gfx::Rect(28, 0, 200, 100));
    struct Case {
        gfx::Point in, out;
    };
    const Case cases[] = {
        {{28 + 25 + 4, 50 + 4}, {28 + 25, 50}},      // 4 pixels off both lines: both snap
        {{28 + 25 + 5, 50 + 4}, {28 + 25 + 5, 50}},  // 5 off in x: only y snaps
        {{28 + 25 - 4, 50 - 5}, {28 + 25, 50 - 5}},  // 5 off in y: only x snaps
        {{28 + 12.5, 37.5}, {28 + 12.5, 37.5}},      // half-way: nothing
    };
    for (const Case& c : cases) {
        const gfx::Point got = e.view->snapPointToGrid(c.in, area);
        EXPECT_DOUBLE_EQ(got.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_DOUBLE_EQ(got.y, c.out.y) << c.in.x << "," << c.in.y;
    }
}

TEST(CurveEditor, OptionAddsAndRemovesNodesAndCommandMakesAControlPointThePressDrags) {
    Editor e;
    auto curve = KXWaveform::make();
    curve->resetToDefaultForType(3);  // one node at (0, 0.5)
    e.view->setWaveforms({curve});
    KXWaveformInspector::instance()->inspectThisObject(curve);
    e.view->updateSprites();
    // Option on the only node keeps it.
    Ref<KXSprite> only = spriteOfNode(e.view, curve->nodes()[0]);
    ASSERT_TRUE(only);
    Editor::press(only, {only->rect().midX(), only->rect().midY()}, ui::kAlternateKeyMask);
    EXPECT_EQ(curve->nodes().size(), 1u);
    // Option on the background adds a node there (the only curve), sorted in.
    Ref<KXSprite> bg = e.background();
    ASSERT_TRUE(bg);
    Editor::press(bg, e.view->pointForNode(0.6, 0.3), ui::kAlternateKeyMask);
    ASSERT_EQ(curve->nodes().size(), 2u);
    EXPECT_NEAR(curve->nodes()[1]->x(), 0.6, 1e-9);
    EXPECT_NEAR(curve->nodes()[1]->y(), 0.3, 1e-9);
    EXPECT_TRUE(curve->inspected());
    e.view->updateSprites();
    // Command on the new node gives it a control point, and the same drag moves that point.
    auto node = curve->nodes()[1];
    Ref<KXSprite> s = spriteOfNode(e.view, node);
    const gfx::Point at{s->rect().midX(), s->rect().midY()};
    s->receivedEvent(kKXSpriteMouseDown, at, ui::kCommandKeyMask);
    EXPECT_TRUE(node->useControlPoint());
    Ref<KXSprite> control = e.view->spriteManager()->spriteInUse();
    ASSERT_TRUE(control && control != s);
    control->receivedEvent(kKXSpriteMouseDragged, {at.x + 30, at.y + 20}, ui::kCommandKeyMask);
    EXPECT_NEAR(node->x(), 0.6, 1e-9) << "the node stays";
    EXPECT_NEAR(node->controlX(), 30.0 / 200, 1e-9);
    EXPECT_NEAR(node->controlY(), 20.0 / 100, 1e-9);
    // Option on a node of two removes it.
    e.view->updateSprites();
    s = spriteOfNode(e.view, node);
    Editor::press(s, {s->rect().midX(), s->rect().midY()}, ui::kAlternateKeyMask);
    EXPECT_EQ(curve->nodes().size(), 1u);
    KXWaveformInspector::instance()->uninspectAll();
}

TEST(CurveEditor, TakesOnlyListsOfTracksAndDragsTheNodeOutAsADataSource) {
    Editor e;
    const Value tracks = Value::array({KXWaveform::make()->createSnapshot(), Value::dictionary({{"nodeName", "B"}})});
    ASSERT_TRUE(e.view->acceptTrackDrop(*keyedarchive::archive(tracks)));
    ASSERT_EQ(e.owner->dropped.size(), 2u);
    EXPECT_EQ(e.owner->dropped[1]["nodeName"].toString(), "B") << "in the array's order";
    for (const Value& foreign : {Value("Sine"), Value::array({Value(1.0)}), Value::array(), Value::dictionary()})
        EXPECT_FALSE(e.view->acceptTrackDrop(*keyedarchive::archive(foreign)));
    EXPECT_FALSE(e.view->acceptTrackDrop(Value::Data{'b', 'a', 'd'}));
    EXPECT_EQ(e.owner->dropped.size(), 2u);

    // A right drag on the level strip carries the curve's node out as one decimal receiver.
    auto curve = makeObject<PathCurve>();
    curve->resetToDefaultForType(0);
    e.view->setWaveforms({curve});
    e.view->updateSprites();
    Ref<ui::Pasteboard> started;
    DataSourceDragOut::starting.install([&](ui::View& v, const Ref<ui::Pasteboard>& pb) {
        EXPECT_EQ(&v, e.view.get());
        EXPECT_TRUE(e.view->actingAsDSDragSource());
        started = pb;
    });
    e.view->rightMouseDown(ui::Event::mouseEvent(ui::EventType::RightMouseDown, {10, 50}));
    e.view->rightMouseDragged(ui::Event::mouseEvent(ui::EventType::RightMouseDragged, {12, 60}));
    e.view->rightMouseUp(ui::Event::mouseEvent(ui::EventType::RightMouseUp, {12, 60}));
    DataSourceDragOut::starting.reset();
    ASSERT_TRUE(started);
    auto data = started->dataForType(dragpayloads::kDataSourceDragType);
    ASSERT_TRUE(data);
    auto drag = dragpayloads::decodeDataSource(*data);
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->className, "FloatNodeReceiver");
    EXPECT_EQ(drag->snapshot["src"].toString(), "/LFO 1/Sine");
    EXPECT_FALSE(e.view->actingAsDSDragSource());
    EXPECT_TRUE(curve->inspected()) << "the strip's curve is inspected";
    KXWaveformInspector::instance()->uninspectAll();
}

TEST(CurveEditor, LevelStripPressesStayOnTheCurvesAndTheLabelShowsTheOwnersText) {
    Editor e;
    auto a = KXWaveform::make(), b = KXWaveform::make();
    a->resetToDefaultForType(0);
    b->resetToDefaultForType(3);
    e.view->setWaveforms({a, b});
    e.view->updateSprites();
    EXPECT_EQ(e.view->labelText(), " ") << "without a label";
    Ref<KXSprite> strip;
    for (const Ref<KXSprite>& s : e.view->spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->rect() == e.view->levelRect()) strip = s;
    ASSERT_TRUE(strip);
    struct Case {
        double x;
        Ref<KXWaveform> inspected;
    };
    for (const Case& c : {Case{2, a}, Case{27.9, b}, Case{40, b}, Case{-5, a}}) {
        Editor::press(strip, {c.x, 50}, 0);
        EXPECT_TRUE(c.inspected->inspected()) << c.x;
    }
    e.owner->label = "Sine";
    e.view->updateSprites();
    EXPECT_EQ(e.view->labelText(), "Sine");
    KXWaveformInspector::instance()->uninspectAll();
}
