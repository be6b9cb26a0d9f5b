// The button control in an offscreen window: presses and clicks reach the model as the mouse
// gives them, Shift-click inspects without editing, the transition look of a momentary press
// shows for exactly one rendered image, a press from another thread while the control is out
// of its window or hidden asks for nothing, and soft takeover is armed on release.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tests/app/uiobjects/ShownStateTestSupport.h"
#include "tests/support/ScopedInspectorHook.h"

namespace {
using gfx::Rect;

// Drives button controls in an offscreen window with mouse events, model edits and calls from
// other threads, then checks the model, the inspected list and the rendered pixels. The fixture
// owns the models and puts a FakeInspector in the inspector's place. Showing a change takes steps
// in order: drain the main queue for layout, run a render pass, then read the control's rendered
// image. The button colours and the soft takeover mode are shared by the whole process, so tests
// that change them are followed by a reset.
uint32_t opaque(const ui::Color& c) { return c.withAlpha(1).rgba8(); }

// The button inspector as the tests see it: the inspected buttons, in order.
class FakeInspector : public ReceiverInspectorHook {
public:
    void setNeedsRefresh(bool) override {}
    void inspectThisObject(const Ref<Object>& obj) override {
        uninspectAll();
        // Plain inspection is clearing the list and then adding, so afterwards exactly one object
        // is listed.
        inspectThisObjectToo(obj);
    }
    void inspectThisObjectToo(const Ref<Object>& obj) override {
        // Nothing filters duplicates: a control that adds its button twice shows up in the size
        // checks.
        inspected.push_back(obj);
        if (auto b = std::dynamic_pointer_cast<ButtonUIObject>(obj)) b->setInspected(true);
    }
    void uninspectThisObject(const Object* obj) override {
        // Compares by address, and an object that is not listed changes nothing.
        std::erase_if(inspected, [&](const Ref<Object>& o) { return o.get() == obj; });
    }
    void uninspectAll() override { inspected.clear(); }
    Ref<Object> firstInspectedObject() const override { return inspected.empty() ? nullptr : inspected.front(); }
    std::vector<Ref<Object>> inspected;
};

class ButtonControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = ui::Application::sharedApplication();
        window = ui::Window::initWithContentRect(Rect(50, 50, 400, 300), ui::kTitledWindowMask);
        window->setContentView(ui::View::make());
        // The mode is a global, so it is set back before and after each test; otherwise the mode 2
        // of the takeover test could reach the next one.
        gButtonSoftTakeoverMode = 0;
    }
    void TearDown() override {
        gButtonSoftTakeoverMode = 0;
        ButtonUIObject::uninspectAll();
        window->close();
        // Runs what the test and the closing of the window left on the main queue while the
        // fixture's members still exist.
        dispatch::drainMainQueue();
    }
    // Makes a model that counts its actions in fired, and a control for it in the window. Each
    // control gets the same frame, so those left in the window overlap; the tests click only the
    // one added last.
    Ref<ButtonUIObjectControl> control(int64_t type) {
        auto b = ButtonUIObject::make();
        b->setButtonType(type);
        b->setTarget(b);
        b->setAction([this](const Ref<Object>&, const Ref<Object>&) { ++fired; });
        models.push_back(b);  // the owner keeps the model; the control holds it weakly
        auto c = ButtonUIObjectControl::initWithFrame(Rect(10, 10, 100, 20), b);
        window->contentView()->addSubview(c);
        // Lets the work queued by adding the view run before the test touches the control.
        dispatch::drainMainQueue();
        return c;
    }
    void click(const ButtonUIObjectControl& c, uint64_t modifiers = 0) {
        // The middle of a 100 by 20 control; with the frame at (10, 10) that is (60, 20) in the
        // content view. The null view asks for window coordinates, which the events carry.
        const gfx::Point at = c.convertPointToView({50, 10}, nullptr);
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, modifiers));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, modifiers));
    }
    // The colour of the set the button draws with now.
    static uint32_t fillOf(const ButtonUIObject& b, const char* key) {
        // Goes through the button's current set, so the expected colour follows its inspection and
        // receiver use.
        return opaque(*keyedarchive::colorFromValue(b.getRelevantColorDict()[key]));
    }
    static uint32_t bodyPixel(const ButtonUIObjectControl& c) {
        Ref<ui::Image> image = c.renderedImage();
        // Without an image the result is 0, which no opaque colour equals, so the comparison fails
        // instead of crashing. The point lies near the left end, away from the middle.
        return image ? image->rgbaAt(5, 10) : 0;
    }
    Ref<ui::Application> app;
    Ref<ui::Window> window;
    std::vector<Ref<ButtonUIObject>> models;
    Ref<FakeInspector> inspector = std::make_shared<FakeInspector>();
    // Must stay below inspector: members are initialised in the order of declaration, and this one
    // is built from it.
    const ScopedInspectorHook<TablesInspectorSlot> installed{ButtonUIObject::inspectorInstance(), inspector};
    // Atomic because some tests fire the button from another thread.
    std::atomic<int> fired{0};
};

TEST_F(ButtonControlTest, ClicksToggleAndInspectShiftClicksOnlyInspect) {
    auto c = control(ButtonUIObject::kToggle);
    Ref<ButtonUIObject> b = c->button();
    ASSERT_TRUE(b);
    click(*c);
    EXPECT_TRUE(b->boolValue());
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(ButtonUIObject::firstInspectedObject(), b) << "a click inspects";
    click(*c);
    EXPECT_FALSE(b->boolValue());
    auto second = control(ButtonUIObject::kToggle);
    Ref<ButtonUIObject> sb = second->button();
    ASSERT_TRUE(sb);
    click(*second, ui::kShiftKeyMask);
    EXPECT_FALSE(sb->boolValue()) << "Shift-click does not edit";
    // The first button is still listed from its plain clicks, so the Shift-click brings the list
    // to two.
    EXPECT_EQ(inspector->inspected.size(), 2u) << "but adds the button to the inspected ones";
    click(*second, ui::kShiftKeyMask);
    EXPECT_EQ(inspector->inspected.size(), 1u) << "and a second one takes it out";
    // Both actions came from the plain clicks on the first control; the two Shift-clicks fired
    // none.
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(c->state(), ui::ControlState::Off);

    auto other = control(ButtonUIObject::kToggle);
    other->setPreventClickInspect(true);
    // Empties the list first, or the first button would still be found and hide whether this click
    // inspects.
    ButtonUIObject::uninspectAll();
    Ref<ButtonUIObject> ob = other->button();
    ASSERT_TRUE(ob);
    click(*other);
    EXPECT_TRUE(ob->boolValue());
    EXPECT_EQ(ButtonUIObject::firstInspectedObject(), nullptr) << "never inspected";
}

TEST_F(ButtonControlTest, AMomentaryPressShowsTheTransitionLookForOneImage) {
    auto c = control(ButtonUIObject::kMomentary);
    c->setPreventClickInspect(true);
    Ref<ButtonUIObject> b = c->button();
    ASSERT_TRUE(b);
    // Gives the control its first image, so the off look is known before the press.
    ButtonUIObjectControl::controlRenderList()->renderAll();
    EXPECT_EQ(bodyPixel(*c), fillOf(*b, "offFillColor"));

    // Joined at once: the press happens on another thread, but the checks below start only after
    // it has ended.
    std::thread([&] { b->setBoolValue(true); }).join();  // a receiver's thread
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(c->needsExtraRedraw());
    // The press itself has to put the control on the render list; the test marks nothing.
    EXPECT_TRUE(ButtonUIObjectControl::controlRenderList()->contains(c.get()));
    std::thread([] { ButtonUIObject::_renderAllButtons(); }).join();
    // Rendering does not use up the flash. It lasts until the image has been copied, so a pass
    // that runs before the copy cannot lose it.
    EXPECT_EQ(bodyPixel(*c), fillOf(*b, "transitionFillColor"));
    ASSERT_TRUE(c->grab());  // the copy to the screen ends the flash
    EXPECT_FALSE(c->needsExtraRedraw());
    // Again the test marks nothing for this pass; ending the flash has to be enough to bring the
    // off look back.
    ButtonUIObject::_renderAllButtons();
    EXPECT_EQ(bodyPixel(*c), fillOf(*b, "offFillColor"));
    // A momentary button does not stay on after firing.
    EXPECT_FALSE(b->boolValue());

    // Out of its window the control asks for nothing, whatever thread fires the button.
    c->removeFromSuperview();
    std::thread([&] { b->setBoolValue(true); }).join();
    EXPECT_FALSE(c->needsExtraRedraw());
    EXPECT_FALSE(ButtonUIObjectControl::controlRenderList()->contains(c.get()));
    // The model still fires without a visible control; only the request to redraw is dropped.
    EXPECT_EQ(fired, 2);
}

// A receiver's thread fires the momentary button while the main thread takes the control out
// of its window and back and hides it: the flash reads only what the main thread recorded (the
// thread checker's run stays clean), and asks for nothing while the control shows nothing.
TEST_F(ButtonControlTest, ReceiverThreadsFlashOnlyWhatTheMainThreadShows) {
    auto c = control(ButtonUIObject::kMomentary);
    Ref<ButtonUIObject> b = c->button();
    ASSERT_TRUE(b);
    // The helper is given the view, the control and three callbacks: one fires the model, one
    // clears the flash, one reads whether a flash is asked for.
    uitest::checkFlashesOnlyWhileShown(
        *window->contentView(), c, [&] { b->setBoolValue(true); }, [&] { c->setNeedsExtraRedraw(false); },
        [&] { return c->needsExtraRedraw(); });
}

TEST_F(ButtonControlTest, ReleasingArmsSoftTakeoverWithABoundReceiver) {
    struct Case {
        int32_t mode;
        bool toggleOnInput;
        // Takeover is armed only in the first case: mode 0 keeps it off, and so does a receiver
        // that toggles on input, even in mode 2.
        bool armed;
    } cases[] = {{2, false, true}, {0, false, false}, {2, true, false}};
    for (const auto& t : cases) {
        gButtonSoftTakeoverMode = t.mode;
        auto c = control(ButtonUIObject::kToggle);
        c->setPreventClickInspect(true);
        Ref<ButtonUIObject> b = c->button();
        ASSERT_TRUE(b);
        auto r = std::dynamic_pointer_cast<BoolNodeReceiver>(b->createNewReceiver());
        // Each case has its own address, from /OSC/button-control/0 to 2, because the fixture
        // keeps the earlier buttons, and with them their receivers.
        r->setSrcString("/OSC/button-control/" + std::to_string(&t - cases));
        r->setToggleOnInputFlag(t.toggleOnInput);
        r->setEnabled(true);
        // The release that ends the click is what arms the takeover, after the press has switched
        // the button on.
        click(*c);
        EXPECT_TRUE(b->boolValue());
        EXPECT_EQ(b->softTakeoverFlag(), t.armed) << t.mode << t.toggleOnInput;
        // Taken out so that the next case's control does not overlap this one.
        c->removeFromSuperview();
    }
}

TEST_F(ButtonControlTest, AClickOnAPresetButtonRestoresWhatItsFlagSays) {
    auto c = control(ButtonUIObject::kToggle);
    c->setPreventClickInspect(true);
    Ref<ButtonUIObject> b = c->button();
    ASSERT_TRUE(b);
    b->setBoolValue(true);
    b->createNewSender();
    auto p = std::dynamic_pointer_cast<ButtonUIObjectPreset>(b->createNewPreset());
    ASSERT_TRUE(p);
    // The snapshot holds both the state and the sender, so the flag alone decides which of them
    // comes back.
    p->setSnap(b->createLocalSnapshot());  // on, one sender
    p->setPresetUpdateFlag(ButtonUIObjectPreset::kRestoreState);
    b->setBoolValue(false);
    // State and sender are both undone, so whatever the click restores can be seen.
    b->deleteAllSenders();
    ButtonUIObjectControl::controlRenderList()->renderAll();  // the pass lays the preset button out
    ASSERT_EQ(c->presetSprites().size(), 1u);
    const gfx::Rect r = c->presetSprites()[0]->rect();
    // Aims at the middle of the preset's own rectangle; click() would hit the middle of the whole
    // control instead.
    const gfx::Point at = c->convertPointToView({r.midX(), r.midY()}, nullptr);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
    EXPECT_TRUE(b->boolValue()) << "the state came back";
    EXPECT_EQ(b->senderArray()->count(), 0u) << "the senders did not";
}

TEST_F(ButtonControlTest, EveryRenderGivesTheLookOfItsStateWhateverWasKept) {
    // One control renders each step after the ones before (its kept looks meet some steps
    // again); a new control of the same model renders the step alone. Same bytes each time.
    auto c = control(ButtonUIObject::kToggle);
    c->setPreventClickInspect(true);
    Ref<ButtonUIObject> b = c->button();
    ASSERT_TRUE(b);
    b->setTitle("Off");
    b->setTitle2("On");
    Ref<ColorDict> dict = ButtonUIObject::_buttonColorDict();
    // The button is neither inspected nor driven by a receiver, so this is the set it draws with.
    const ColorDict::Path fillPath{"unselected", "unsync", "onFillColor"};
    const Value originalFill = dict->valueAt(fillPath);
    struct Step {
        const char* what;
        std::function<void()> edit;
    };
    // The edits add up: no step undoes an earlier one unless it sets the same thing. The on fill
    // is edited while the button is on, so the change has to show at once.
    const Step steps[] = {
        {"off", [] {}},
        {"on", [&] { b->setBoolValue(true); }},
        {"off again", [&] { b->setBoolValue(false); }},
        {"on again", [&] { b->setBoolValue(true); }},
        {"other on title", [&] { b->setTitle2("Lit"); }},
        {"other on colour", [&] { dict->setValueAt(fillPath, keyedarchive::colorValue(ui::Color::redColor())); }},
        {"other clear colour", [&] { c->setClearColor(ui::Color::blueColor()); }},
        {"off over the new clear colour", [&] { b->setBoolValue(false); }},
        {"wider", [&] { c->setFrame(Rect(10, 10, 120, 20)); }},
        {"segment", [&] { b->setButtonDrawType(2); }},
        {"flash", [&] { c->setNeedsExtraRedraw(true); }},
    };
    for (const Step& step : steps) {
        step.edit();
        dispatch::drainMainQueue();  // layouts
        c->layOutSpritesIfNeeded();
        // Asked for in each step, since an edit such as the first one may change nothing.
        c->setNeedsRender();
        ButtonUIObject::_renderAllButtons();
        // Made only after the kept control has rendered, and with no looks of its own from earlier
        // steps.
        auto fresh = ButtonUIObjectControl::initWithFrame(c->frame(), b);
        fresh->setPreventClickInspect(true);
        // The clear colour belongs to the control and not to the model, so it has to be copied
        // over.
        fresh->setClearColor(c->clearColor());
        window->contentView()->addSubview(fresh);
        dispatch::drainMainQueue();
        if (c->needsExtraRedraw()) fresh->setNeedsExtraRedraw(true);  // only in a window
        fresh->layOutSpritesIfNeeded();
        ButtonUIObject::_renderAllButtons();
        Ref<ui::Image> kept = c->renderedImage(), alone = fresh->renderedImage();
        ASSERT_TRUE(kept && alone) << step.what;
        // Compares the whole image: a look kept under too weak a key would differ somewhere.
        EXPECT_EQ(kept->pixels(), alone->pixels()) << step.what;
        fresh->removeFromSuperview();
        fresh->prepareToBeDeleted();
    }
    // The dictionary is shared by all buttons, so the red fill must not outlive the test.
    dict->setValueAt(fillPath, originalFill);
}

TEST_F(ButtonControlTest, ColoursChangeWhileAHundredButtonsRender) {
    std::vector<Ref<ButtonUIObjectControl>> controls;
    for (int i = 0; i < 100; ++i)
        controls.push_back(control(i % 2 ? ButtonUIObject::kToggle : ButtonUIObject::kMomentary));
    Ref<ColorDict> dict = ButtonUIObject::_buttonColorDict();
    const ColorDict::Path path{"unselected", "unsync", "offFillColor"};
    const Value original = dict->valueAt(path);
    std::atomic<bool> done{false};
    // Marks and renders without pause while the main thread edits the colour the off looks use.
    std::thread renderer([&] {
        while (!done) {
            for (const auto& c : controls) c->setNeedsRender();
            ButtonUIObject::_renderAllButtons();
        }
    });
    // Runs through greys from 0.00 to 0.99. Nothing is compared during the race, as any of them
    // may be the one drawn.
    for (int i = 0; i < 100; ++i) dict->setValueAt(path, keyedarchive::colorValue(ui::Color::white(i / 100.0)));
    done = true;
    // Joined before the colour is restored, so the pass below is the only one left running.
    renderer.join();
    dict->setValueAt(path, original);
    for (const auto& c : controls) c->setNeedsRender();
    ButtonUIObject::_renderAllButtons();
    const Ref<ButtonUIObject> b = controls[0]->button();
    ASSERT_TRUE(b);
    // After the restore the off look must have the original fill; a look kept from one of the
    // greys would fail here.
    EXPECT_EQ(bodyPixel(*controls[0]), fillOf(*b, "offFillColor"));
    for (const auto& c : controls) c->removeFromSuperview();
    dispatch::drainMainQueue();
}

}  // namespace
