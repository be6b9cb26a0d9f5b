// Element views, chain views and the chain colour family: stacking and sizing, collapse and
// resize, drops between chains, teardown from a worker thread, themes from "colors".

#include <gtest/gtest.h>

#include <thread>

#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainManager.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/chains/ObjectChainView.h"
#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSprite.h"

using gfx::Rect;
using gfx::Size;

namespace {
// An element with a real element view, which counts the two callbacks that view sends to its
// owner.
class ViewedElement : public ObjectChainObject {
public:
    // Does by hand what loading an interface would do: links view and element in both directions,
    // then wakes the view. The wake-up comes last so that the view already knows its element by
    // then.
    static Ref<ViewedElement> make(const std::string& name, Size size) {
        auto e = makeObject<ViewedElement>();
        e->setName(name);
        auto view = ObjectChainObjectView::initWithFrame(Rect(0, 0, size.width, size.height));
        view->setObject(e);
        e->setObjectView(view);
        view->awakeFromNib();
        return e;
    }
    // The unchecked cast holds because make always attaches an ObjectChainObjectView. It must not
    // be called on an element whose view was replaced by another kind.
    ObjectChainObjectView& view() { return static_cast<ObjectChainObjectView&>(*objectView()); }
    int collapseNews = 0, resizeNews = 0;
    void viewCollapseFlagChanged() override { ++collapseNews; }
    void _userResizedObjectView() override { ++resizeNews; }

protected:
    ViewedElement() = default;
    friend struct ::ObjectFactory;
};

// Holds one chain whose view sits in a larger host view. Tests that need a second chain create it
// from the same manager, so both share one chain type.
class ChainViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = ObjectChainManager::make();
        manager->setChainType("viewTestChain");
        chain = manager->createChain();
        host = ui::View::initWithFrame(Rect(0, 0, 600, 800));
        chainView = ObjectChainView::createForChain(chain);
        host->addSubview(chainView);
    }
    // Adds to the fixture's chain unless another is passed. The chain may change the view's width,
    // so 280 is only a starting value.
    Ref<ViewedElement> add(const std::string& name, double height, Ref<ObjectChain> to = nullptr) {
        auto e = ViewedElement::make(name, Size{280, height});
        (to ? to : chain)->addObject(e);
        return e;
    }
    Ref<ObjectChainManager> manager;
    Ref<ObjectChain> chain;
    Ref<ui::View> host;
    Ref<ObjectChainView> chainView;
};

TEST_F(ChainViewsTest, ElementsStackOnePointApartAndTheChainViewKeepsItsMinimum) {
    chainView->setMinSize(Size{280, 300});
    auto a = add("a", 100), b = add("b", 50), c = add("c", 80);
    // 100 + 50 + 80 plus one point for each element gives 233. The chain view stays at its minimum
    // height of 300, and stacking starts from that top: 300 - 1 - 100 = 199, then 199 - 1 - 50 =
    // 148, then 148 - 1 - 80 = 67.
    EXPECT_EQ(chain->calculateChainHeight(), 233);
    EXPECT_EQ(chainView->frame().size, Size(280, 300));
    EXPECT_EQ(a->objectView()->frame(), Rect(0, 199, 280, 100));
    EXPECT_EQ(b->objectView()->frame(), Rect(0, 148, 280, 50));
    EXPECT_EQ(c->objectView()->frame(), Rect(0, 67, 280, 80));

    // Narrower than the widest minimum width gives that width; an empty chain its minimum height.
    a->view().setMinSize(Size{350, 20});
    // Both requested values are too small. The width rises to the 350 that element a needs, which
    // beats the chain view's own 280, and the height to 300.
    chainView->setFrameSize(Size{100, 10});
    EXPECT_EQ(chainView->frame().size, Size(350, 300));
    chain->removeAllObjects();
    chainView->setMinSize(Size{1, 40});
    EXPECT_EQ(chainView->frame().size.height, 40);
}

TEST_F(ChainViewsTest, TheScrollViewKeepsTheChainViewAtLeastAsLargeAsWhatItShows) {
    auto scroll = ObjectChainScrollView::initWithFrame(Rect(0, 0, 300, 200));
    host->addSubview(scroll);
    scroll->setDocumentView(chainView);
    auto a = add("a", 40);
    // Growing the scroll view after the element was added forces the chain view to grow with it,
    // and the element has to be stretched and moved up to the new top.
    scroll->setFrame(Rect(0, 0, 500, 400));
    Rect visible = scroll->documentVisibleRect();
    EXPECT_GE(chainView->frame().width(), visible.width());
    EXPECT_GE(chainView->frame().height(), visible.height());
    EXPECT_EQ(a->objectView()->frame().width(), chainView->frame().width()) << "re-stacked at the new width";
    EXPECT_EQ(a->objectView()->frame().maxY(), chainView->frame().height() - 1);
}

TEST_F(ChainViewsTest, SpritesCollapseAndResizeFollowTheChain) {
    // Set before the element is added, so that its 280-point view is stretched to 300 wide and the
    // sprite positions below follow from a 300 by 120 view.
    chainView->setMinSize(Size{300, 1});
    auto e = add("e", 120);
    ObjectChainObjectView& v = e->view();
    v.updateSprites();
    // The title bar fills the top 15 points, from 120 - 15 = 105. The toggle sits one point inside
    // it, and the 12-point resize handle ends at the right edge, from 300 - 12 = 288.
    EXPECT_EQ(v.titleBarSprite()->rect(), Rect(0, 105, 300, 15));
    EXPECT_EQ(v.expandToggleSprite()->rect(), Rect(1, 106, 13, 13));
    EXPECT_EQ(v.resizeHandleSprite()->rect(), Rect(288, 0, 12, 12));

    // The chain keeps every view's top edge one point below its own top.
    auto gapAbove = [&] { return chainView->frame().size.height - v.frame().maxY(); };
    // Collapsing leaves only the title bar's 15 points. The chain must lay out again at once, or
    // the gap above would no longer be one point.
    v.setCollapsedFlag(true);
    EXPECT_EQ(v.frame().size, Size(300, 15));
    EXPECT_EQ(gapAbove(), 1);
    EXPECT_EQ(e->collapseNews, 1);
    v.updateSprites();
    // A collapsed view cannot be resized, so the handle is parked outside the bounds, where no
    // click in the view reaches it.
    EXPECT_EQ(v.resizeHandleSprite()->rect(), Rect(-1, -1, 1, 1));

    chainView->setFrameSize(Size{420, chainView->frame().size.height});  // the chain widens meanwhile
    v.setCollapsedFlag(false);
    // Expanding brings back the height from before the collapse, 120, but takes the chain's
    // present width, not the old 300.
    EXPECT_EQ(v.frame().size, Size(420, 120));
    EXPECT_EQ(v.bounds().origin, gfx::Point{});

    // The resize handle: never below the minimum size, the top edge stays.
    v.setMinSize(Size{200, 60});
    auto handle = v.resizeHandleSprite();
    handle->receivedEvent(kKXSpriteMouseDown, {410, 5}, 0);
    // From (410, 5) to (0, 400) is 410 points left and 395 up. The handle is at the bottom right,
    // so both directions shrink the view, to 10 by -275 if nothing stopped it. Each side is held
    // at its minimum instead, giving 200 by 60.
    handle->receivedEvent(kKXSpriteMouseDragged, {0, 400}, 0);
    EXPECT_EQ(v.frame().size, Size(200, 60));
    EXPECT_EQ(gapAbove(), 1);
    // Only a lower bound is checked, because the number of notices during one drag is not part of
    // the rule.
    EXPECT_GE(e->resizeNews, 1);
}

TEST_F(ChainViewsTest, SnapshotsCarryTheCollapsedStateOnlyWhileCollapsed) {
    auto e = add("e", 120);
    // An expanded element writes no key at all, so absence means expanded. The last step of this
    // test relies on that when loading.
    EXPECT_FALSE(e->createSnapshot().has("colps"));
    e->view().setCollapsedFlag(true);
    EXPECT_EQ(e->createSnapshot()["colps"], Value(true));

    auto other = add("other", 120);
    // Set beforehand to show that a stored collapse replaces an automatic one: after loading, the
    // view is collapsed but no longer marked as automatically collapsed.
    other->view().setAutoCollapsed(true);
    other->loadSnapshot(e->createSnapshot());
    EXPECT_TRUE(other->view().collapsedFlag());
    EXPECT_FALSE(other->view().autoCollapsed());
    // A snapshot without "colps" expands a collapsed view.
    other->loadSnapshot(Value::dictionary({{"className", other->className()}}));
    EXPECT_FALSE(other->view().collapsedFlag());
}

TEST(ChainElementViewDrag, StartsOnlyPastFifteenPoints) {
    struct Case {
        gfx::Point delta;
        bool starts;
    };
    // The distance is the sum of the absolute x and y parts, and it must exceed 15. (10, -6) gives
    // 16 and starts a drag, though its straight-line length is under 12; (8, 7) and (0, 15) give
    // exactly 15 and do not.
    for (const Case& c : {Case{{10, -6}, true}, Case{{8, 7}, false}, Case{{-16, 0}, true}, Case{{0, 15}, false}})
        EXPECT_EQ(ObjectChainObjectView::dragDistanceReached(c.delta), c.starts) << c.delta.x << "," << c.delta.y;
}

TEST_F(ChainViewsTest, DropsMoveBeforeOrAfterAndAcrossChainsOfOneType) {
    auto a = add("a", 40), b = add("b", 40), c = add("c", 40);
    auto other = manager->createChain();
    auto otherView = ObjectChainView::createForChain(other);
    host->addSubview(otherView);
    auto d = add("d", 40, other);
    // Joins the one-letter names in chain order, so that an order can be compared as a short
    // string. It walks a copy of the array taken under its lock.
    auto names = [](const Ref<ObjectChain>& ch) {
        std::string out;
        for (auto& e : ch->itemArray()->lockCreateArrayCopy()) out += e->name();
        return out;
    };
    // Plays a whole local drag onto one element: entering marks the target as processing a drop,
    // and concluding makes the move and clears the mark. The upper half of the target means before
    // it, the lower half after it.
    auto drop = [&](const Ref<ViewedElement>& dragged, const Ref<ViewedElement>& onto, bool upper) {
        ui::DraggingInfo info;
        info.isLocal = true;
        info.source = &dragged->view();
        // The drop point is given in window coordinates, so the target's bounds are converted with
        // a null view. The frame is read anew for each drop because earlier moves shift the views.
        Rect f = onto->view().convertRectToView(onto->view().bounds(), nullptr);
        info.locationInWindow = {f.midX(), upper ? f.maxY() - 2 : f.minY() + 2};
        EXPECT_EQ(onto->view().draggingEntered(info), ui::kDragOperationMove);
        EXPECT_TRUE(onto->view().processingDrop());
        onto->view().concludeDragOperation(info);
        EXPECT_FALSE(onto->view().processingDrop());
    };
    // From abc, dropping c on the upper half of a gives cab; dropping it then on the lower half of
    // b gives abc again.
    drop(c, a, true);
    EXPECT_EQ(names(chain), "cab");
    drop(c, b, false);
    EXPECT_EQ(names(chain), "abc");
    // A drop on the element itself is accepted as a move, yet it must neither lose the element nor
    // change the order.
    drop(a, a, true);
    EXPECT_EQ(names(chain), "abc");
    // Both chains have the same type, so d may cross over. The first chain then holds four views
    // of 40 points: 4 * (40 + 1) = 164.
    drop(d, b, false);
    EXPECT_EQ(names(chain), "abdc");
    EXPECT_EQ(names(other), "");
    EXPECT_EQ(chainView->frame().size.height, 164);

    // A drag from another process names no element; a refusing view accepts nothing.
    ui::DraggingInfo foreign;
    // The source points at a real element view, but isLocal is not set as it is in drop. That
    // alone must keep the order unchanged.
    foreign.source = &a->view();
    a->view().draggingEntered(foreign);
    b->view().concludeDragOperation(foreign);
    EXPECT_EQ(names(chain), "abdc");
    b->view().setAllowDrop(false);
    EXPECT_EQ(b->view().draggingEntered(foreign), ui::kDragOperationNone);
}

TEST_F(ChainViewsTest, DragOffersCopyOnlyWhenForcedAndNothingOutside) {
    auto a = add("a", 40);
    EXPECT_EQ(a->view().writableTypes(), std::vector<std::string>{"viewTestChain"});
    // The argument tells whether the drag stays inside the application. Forcing a copy changes the
    // answer for that case from move to copy.
    EXPECT_EQ(a->view().sourceOperationMask(true), ui::kDragOperationMove);
    EXPECT_EQ(a->view().sourceOperationMask(false), ui::kDragOperationNone);
    a->view().setForceCopyOnDrag(true);
    EXPECT_EQ(a->view().sourceOperationMask(true), ui::kDragOperationCopy);
}

TEST_F(ChainViewsTest, TeardownOnAWorkerLeavesTheViewToTheMainThread) {
    auto a = add("a", 40);
    Ref<ui::View> view = a->objectView();
    // The worker gets its own reference, and the test keeps another, so the view outlives the
    // thread and can still be inspected after the join.
    std::thread([view] { view->prepareToBeDeleted(); }).join();
    EXPECT_EQ(view->superview(), chainView.get()) << "removed off the main thread";
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view->superview() == nullptr; }, 5));
}

// A stored value replaces a default only if it is of the same kind; everything else in the
// defaults stays as it was.
TEST(ChainColorFamily, StoredThemeMergesOnlyValuesOfTheDefaultsKinds) {
    Value defaults = ObjectChainObjectView::defaultObjectChainColors();
    struct Case {
        const char* what;
        Value stored;
        std::optional<ui::Color> titleBar, fill;
    };
    auto grey = [](double g) { return ui::Color::white(g); };
    auto red = keyedarchive::colorValue(ui::Color::redColor());
    // The first case changes titleBar alone, so fill keeps its default grey. The second offers a
    // string and a number where colours are expected, and the third is no dictionary, so both
    // leave the defaults standing.
    std::vector<Case> cases = {
        {"only titleBar", Value::dictionary({{"titleBar", red}}), ui::Color::redColor(), grey(0.550011)},
        {"wrong kinds ignored", Value::dictionary({{"titleBar", Value("red")}, {"fill", Value(3)}}), grey(0.450004),
         grey(0.550011)},
        {"not a dictionary", Value(12), grey(0.450004), grey(0.550011)},
    };
    for (const Case& c : cases) {
        auto dict = ColorDict::make(defaults);
        dict->mergeStoredTheme(c.stored);
        EXPECT_EQ(dict->colorAt({"titleBar"}), c.titleBar) << c.what;
        EXPECT_EQ(dict->colorAt({"fill"}), c.fill) << c.what;
        // No case stores this nested colour, so it must survive each merge, including the one that
        // changes a top-level entry.
        EXPECT_EQ(dict->colorAt({"tableAttribs", "selection"}), ui::Color::deviceRGB(0.956481, 0.705699, 0.173892))
            << c.what;
    }
}

TEST(ChainColorFamily, EditorPostsTheTablesOrLabelsNewsBeforeTheFamilys) {
    auto manager = ObjectChainObjectView::_objectChainColorManager();
    std::vector<std::string> posted;
    // Declared after posted, which the observers write to by reference, so the tokens are
    // destroyed before it.
    std::vector<NotificationToken> tokens;
    for (const char* name : {kRedrawTablesNotification, kRedrawLabelsNotification, kRedrawObjectChainsNotification})
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const Notification& n) { posted.push_back(n.name); }));
    // Ties an editor well to the notifications it must cause, in order, and to the place of its
    // colour in the dictionary. Well name and path can differ: tableText lies three levels down.
    // An unknown well has no path and posts nothing.
    struct Case {
        std::string well;
        std::vector<std::string> expected;
        ColorDict::Path path;
    };
    std::vector<Case> cases = {
        {"tableText",
         {kRedrawTablesNotification, kRedrawObjectChainsNotification},
         {"tableAttribs", "textAttribs", "NSColor"}},
        {"expand", {kRedrawObjectChainsNotification}, {"expand"}},
        {"fill", {kRedrawLabelsNotification, kRedrawObjectChainsNotification}, {"fill"}},
        {"noSuchWell", {}, {}},
    };
    // The colour dictionary is shared by the element views, and the loop below overwrites entries
    // in it. This copy lets the last line put the colours back for later tests.
    auto original = ObjectChainObjectView::_objectChainColorDict()->copyValue();
    for (const Case& c : cases) {
        posted.clear();
        // The shown value must be in place before the change is announced, since
        // colorAttributeChanged is given only the well's name.
        manager->setShownValue(c.well, keyedarchive::colorValue(ui::Color::blueColor()));
        manager->colorAttributeChanged(c.well);
        EXPECT_EQ(posted, c.expected) << c.well;
        if (!c.path.empty()) {
            EXPECT_EQ(ObjectChainObjectView::_objectChainColorDict()->colorAt(c.path), ui::Color::blueColor())
                << c.well;
        }
    }
    ObjectChainObjectView::_objectChainColorDict()->mergeStoredTheme(original);
}
}  // namespace
