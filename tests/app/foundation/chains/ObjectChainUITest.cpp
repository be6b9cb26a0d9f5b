/*
 * Checks how a chain of elements keeps its views in step with its model through stacking, sizing,
 * reparenting, loading and teardown. The fixture builds a manager, a chain and a chain view inside
 * a window view; the tests then change the chain and read back frames and superviews. Views stack
 * from the top down with one point above each, so the last one added ends at y 0. The teardown
 * tests act on a second thread and then run the main queue, because the view work finishes there.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/foundation/chains/ObjectChain.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/View.h"
#include "tests/app/foundation/chains/ChainTestElements.h"

// An element with an interface: one 50-point view connected to the owner's objectView.
class ChainTestNibbed : public ChainTestElement {
public:
    // Must equal the name given to JEXO_REGISTER_INTERFACE below, since an element finds its
    // interface by its class name.
    std::string className() const override { return "ChainTestNibbed"; }
    int awakened = 0;
    void awakeFromNib() override {
        ChainTestElement::awakeFromNib();
        ++awakened;
    }

protected:
    ChainTestNibbed() = default;
    friend struct ::ObjectFactory;
};

namespace {
std::vector<Ref<Object>> buildNibbedInterface(const Ref<Object>& owner) {
    auto view = ui::View::initWithFrame(gfx::Rect(0, 0, 280, 50));
    // The owner arrives as a plain Object. One that is not a chain element gets nothing connected,
    // but the view is still returned as the top-level object.
    if (auto element = std::dynamic_pointer_cast<ObjectChainObject>(owner)) element->setObjectView(view);
    return {view};
}
}  // namespace

JEXO_REGISTER_INTERFACE(ChainTestNibbed, buildNibbedInterface)

namespace {

using Element = Ref<ObjectChainObject>;

// Counts the layouts its chains report.
class CountingManager : public ObjectChainManager {
public:
    static Ref<CountingManager> make() { return makeObject<CountingManager>(); }
    int layouts = 0;
    void chainSizeChanged(const Ref<ObjectChain>&) override { ++layouts; }

protected:
    // Element views in this manager's chains register this string as their dragged type.
    CountingManager() { setChainType("testChainType"); }
    friend struct ::ObjectFactory;
};

class ObjectChainViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerChainTestClasses();
        manager = CountingManager::make();
        chain = manager->createChain();
        window = ui::View::initWithFrame(gfx::Rect(0, 0, 400, 600));
        chainView = ui::View::initWithFrame(gfx::Rect(0, 0, 280, 280));
        // Gives the chain view a superview, so that a test can see whether teardown has removed
        // it.
        window->addSubview(chainView);
        chain->setChainView(chainView);
    }
    // The view is attached before the element joins a chain. Its width already matches the
    // fixture's chain view, so a test only has to reckon with heights.
    Element element(const std::string& name, double height) {
        Element e = makeTestElement("ChainTestX", name);
        e->setObjectView(ui::View::initWithFrame(gfx::Rect(0, 0, 280, height)));
        return e;
    }

    Ref<CountingManager> manager;
    Ref<ObjectChain> chain;
    Ref<ui::View> window, chainView;
};

TEST_F(ObjectChainViewTest, AddingStacksViewsAndQuietFormsWaitForTheCaller) {
    auto a = element("a", 40), b = element("b", 60), c = element("c", 20);
    chain->addObject(a);
    chain->addObject(b);
    EXPECT_EQ(a->objectView()->superview(), chainView.get());
    // Each view takes its height plus one point: 40 + 1 + 60 + 1 = 102. The first element is on
    // top, at 102 - 1 - 40 = 61, and the second at 61 - 1 - 60 = 0.
    EXPECT_EQ(chainView->frame().size, gfx::Size(280, 102));
    EXPECT_EQ(a->objectView()->frame(), gfx::Rect(0, 61, 280, 40));
    EXPECT_EQ(b->objectView()->frame(), gfx::Rect(0, 0, 280, 60));
    EXPECT_EQ(a->objectView()->registeredDraggedTypes(), std::vector<std::string>{"testChainType"});
    int layouts = manager->layouts;
    EXPECT_GT(layouts, 0);

    // The quiet form inserts the element and its view but leaves the size, the positions and the
    // layout count alone until the caller asks for them.
    EXPECT_TRUE(chain->quietlyAddObject(c));
    EXPECT_EQ(c->objectView()->superview(), chainView.get());
    EXPECT_EQ(chainView->frame().size.height, 102);  // not laid out yet
    EXPECT_EQ(manager->layouts, layouts);
    // Resize first, then place: positions are measured down from the chain view's top, which the
    // new height sets. The new height is 102 + 20 + 1 = 123, and the two calls together report a
    // single layout.
    chain->updateChainViewSize();
    chain->recalculateObjectLocations();
    EXPECT_EQ(chainView->frame().size.height, 123);
    EXPECT_EQ(c->objectView()->frame(), gfx::Rect(0, 0, 280, 20));
    EXPECT_EQ(manager->layouts, layouts + 1);

    chain->removeObject(b);
    EXPECT_EQ(b->objectView()->superview(), nullptr);
    // Without b the stack is 40 + 1 + 20 + 1 = 62, so removal lays out again by itself.
    EXPECT_EQ(chainView->frame().size.height, 62);
}

TEST_F(ObjectChainViewTest, MovingAcrossChainsReparentsTheView) {
    auto otherView = ui::View::initWithFrame(gfx::Rect(0, 0, 300, 10));
    auto other = manager->createChain();
    other->setChainView(otherView);
    auto a = element("a", 30), b = element("b", 50), d = element("d", 10);
    chain->addObject(a);
    chain->addObject(b);
    other->addObject(d);
    // One call changes both chains: the source shrinks to 30 + 1 = 31, and the destination grows
    // to 10 + 1 + 50 + 1 = 62.
    chain->moveObjectToAfterObject(b, d);
    EXPECT_EQ(b->objectView()->superview(), otherView.get());
    EXPECT_EQ(b->chain(), other);
    EXPECT_EQ(chainView->frame().size.height, 31);
    EXPECT_EQ(otherView->frame().size.height, 62);
    EXPECT_EQ(b->objectView()->frame(), gfx::Rect(0, 0, 300, 50));  // the destination's width
}

TEST_F(ObjectChainViewTest, LoadingTearsDownLeftoverViews) {
    auto a = element("a", 30), z = element("z", 30);
    chain->addObject(a);
    chain->addObject(z);
    // The snapshot lists one ChainTestX item while the chain holds two. The first element is kept
    // for it, view included, and the surplus one is marked deleted and loses its view.
    chain->loadSnapshot(
        Value::dictionary({{"itemArray", Value::array({Value::dictionary({{"className", "ChainTestX"}})})}}));
    EXPECT_EQ(a->objectView()->superview(), chainView.get());
    EXPECT_EQ(z->objectView()->superview(), nullptr);
    EXPECT_TRUE(z->deleted());
}

TEST_F(ObjectChainViewTest, TeardownOnAnotherThreadRemovesTheViewOnTheMainThread) {
    // Joining at once means the worker has finished while the main queue has not yet run, so the
    // next check sees the view still in place.
    std::thread([&] { chain->prepareToBeDeleted(); }).join();
    EXPECT_EQ(chainView->superview(), window.get());  // queued for the main thread
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return chainView->superview() == nullptr; }, 5));

    // A chain freed on another thread hands its view to the main thread to be released there.
    auto second = manager->createChain();
    WeakRef<ui::View> weak;
    {
        // The local reference ends with this block. From then on the test watches the view only
        // through the weak one and does not keep it alive itself.
        auto view = ui::View::initWithFrame(gfx::Rect(0, 0, 10, 10));
        weak = view;
        second->setChainView(view);
    }
    std::thread([&] {
        second->prepareToBeDeleted();
        second.reset();
    }).join();
    EXPECT_FALSE(weak.expired());
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return weak.expired(); }, 5));
}

TEST_F(ObjectChainViewTest, ElementsLoadTheInterfaceNamedLikeTheirClass) {
    // Registration has to come before allocObjectFromSnap, which gets from the snapshot nothing
    // but this class name.
    ClassRegistry::shared().registerClass("ChainTestNibbed", "ObjectChainObject",
                                          [] { return ObjectChainObject::makeElement<ChainTestNibbed>(); });
    auto first = std::static_pointer_cast<ChainTestNibbed>(
        manager->allocObjectFromSnap(Value::dictionary({{"className", "ChainTestNibbed"}})));
    auto second = ObjectChainObject::makeElement<ChainTestNibbed>();
    ASSERT_TRUE(first && first->objectView() && second->objectView());
    EXPECT_NE(first->objectView(), second->objectView());  // one cached interface, separate views
    EXPECT_EQ(first->nibTopLevelObjects(), std::vector<Ref<Object>>{first->objectView()});
    EXPECT_EQ(first->awakened, 1);

    chain->addObject(first);
    EXPECT_EQ(chainView->frame().size.height, 51);

    // Without an interface the element has no view and still works as a model.
    auto plain = makeTestElement("ChainTestY", "plain");
    EXPECT_EQ(plain->objectView(), nullptr);
    EXPECT_TRUE(plain->nibTopLevelObjects().empty());
    chain->addObject(plain);
    EXPECT_EQ(chain->count(), 2);
    // An element without a view still takes its one-point gap: 51 + 1 = 52.
    EXPECT_EQ(chainView->frame().size.height, 52);
}

TEST_F(ObjectChainViewTest, ElementFreedOnAnotherThreadReleasesItsViewOnTheMainThread) {
    auto e = element("e", 10);
    WeakRef<ui::View> weak = e->objectView();
    // The move capture leaves the worker with the test's only reference, so the element is let go
    // on that thread. The lambda is mutable because reset changes the captured copy.
    std::thread([e = std::move(e)]() mutable { e.reset(); }).join();
    EXPECT_FALSE(weak.expired());
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return weak.expired(); }, 5));
}

}  // namespace
