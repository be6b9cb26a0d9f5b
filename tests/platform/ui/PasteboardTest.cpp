// Pasteboards: strings, property lists and custom types round-trip on the general and named
// pasteboards; drops deliver the dragged items to views registered for their type.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"
#include "platform/ui/private/PasteboardPrivate.h"
#include "platform/ui/private/ViewBacking.h"

using namespace ui;

namespace {
const char* kChainType = "JEXOChainElementPboardType";

// Accepts drags and keeps what a drop delivered, so the test can look at it after the event.
// `received` stays empty when no drop arrives or when the pasteboard has no property list of the
// chain type.
class DropTarget : public View {
public:
    // The height of 100 matters to the test: the expected drop location is worked out from it.
    static Ref<DropTarget> make() { return makeObject<DropTarget>(gfx::Rect(0, 0, 100, 100)); }
    unsigned draggingEntered(const DraggingInfo&) override {
        ++entered;
        // Agrees with the `Qt::CopyAction` that the test's drag events offer.
        return kDragOperationCopy;
    }
    bool performDragOperation(const DraggingInfo& info) override {
        received = info.pasteboard->propertyListForType(kChainType);
        local = info.isLocal;
        location = info.locationInWindow;
        // The answer decides whether the Qt drop event ends up accepted.
        return received.has_value();
    }
    int entered = 0;
    std::optional<Value> received;
    bool local = false;
    gfx::Point location;

protected:
    using View::View;
    friend struct ::ObjectFactory;
};
}  // namespace

class PasteboardTest : public ::testing::Test {
protected:
    // The clipboard and widgets need a running application object, so it is made before the test
    // body.
    void SetUp() override { Application::sharedApplication(); }
};

TEST_F(PasteboardTest, ItemsRoundTripByType) {
    // Nests an array in a dictionary and mixes strings, a fraction and a whole number, so a type
    // lost on the way shows up in the comparison.
    const Value snapshot =
        Value::dictionary({{"className", "Blur"}, {"radius", 2.5}, {"items", Value::array({1, "two"})}});
    // Starts with a zero byte and ends with bytes that are not valid UTF-8, so handling the data
    // as text would spoil it.
    const Value::Data blob = {0, 1, 2, 250, 255};
    for (Ref<Pasteboard> pb : {Pasteboard::generalPasteboard(), Pasteboard::pasteboardWithName("JEXOTestPboard"),
                               Pasteboard::pasteboardWithUniqueName()}) {
        SCOPED_TRACE(pb->name());
        long before = pb->changeCount();
        // `clearContents` returns the new change count, which has to be higher than the one read
        // before.
        EXPECT_GT(pb->clearContents(), before);
        EXPECT_TRUE(pb->types().empty());
        ASSERT_TRUE(pb->setString("héllo wörld"));
        ASSERT_TRUE(pb->setPropertyList(snapshot, kChainType));
        ASSERT_TRUE(pb->setData(blob, "com.jexo.raw"));
        EXPECT_EQ(pb->stringForType(), "héllo wörld");
        EXPECT_EQ(pb->propertyListForType(kChainType), snapshot);
        EXPECT_EQ(pb->dataForType("com.jexo.raw"), blob);
        // The order of the caller's list decides: "missing" is skipped, and the chain type comes
        // before the string type although the string was written first.
        EXPECT_EQ(pb->availableTypeFromArray({"missing", kChainType, kPasteboardTypeString}), kChainType);
        EXPECT_EQ(pb->dataForType("missing"), std::nullopt);
        EXPECT_EQ(pb->propertyListForType("com.jexo.raw"), std::nullopt);  // not a property list
        // Replacing a type keeps one entry.
        pb->setString("again");
        EXPECT_EQ(pb->stringForType(), "again");
        // String, chain type and raw data: the second `setString` replaced the first instead of
        // adding a fourth entry.
        EXPECT_EQ(pb->types().size(), 3u);
        pb->clearContents();
        EXPECT_EQ(pb->stringForType(), std::nullopt);
    }
    // Asking for the same name twice gives the same pasteboard, while two unique ones differ in
    // name.
    EXPECT_EQ(Pasteboard::pasteboardWithName("JEXOTestPboard"), Pasteboard::pasteboardWithName("JEXOTestPboard"));
    EXPECT_NE(Pasteboard::pasteboardWithUniqueName()->name(), Pasteboard::pasteboardWithUniqueName()->name());
}

TEST_F(PasteboardTest, FilePathsTravelAsFileURLs) {
    Ref<Pasteboard> pb = Pasteboard::pasteboardWithUniqueName();
    // The space in the first path is escaped in a file URL, so reading has to turn it back.
    pb->writeFilePaths({"/tmp/a clip.mov", "/tmp/b.png"});
    EXPECT_EQ(pb->readFilePaths(), (std::vector<std::string>{"/tmp/a clip.mov", "/tmp/b.png"}));
}

TEST_F(PasteboardTest, DropsReachRegisteredViewsWithTheDraggedItems) {
    Ref<DropTarget> target = DropTarget::make();
    // The events go to the Qt widget behind the view, which is where a real drag would arrive.
    QWidget* w = detail::widgetOf(target.get());
    Ref<Pasteboard> drag = Pasteboard::pasteboardWithUniqueName();
    Value element = Value::dictionary({{"className", "Blur"}});
    drag->setPropertyList(element, kChainType);

    struct Case {
        const char* name;
        std::vector<std::string> registered;
        bool local;
        bool accepted;
    };
    const Case cases[] = {
        {"registered, from this process", {kChainType}, true, true},
        {"registered, from elsewhere", {"other", kChainType}, false, true},
        {"not registered for the type", {"other"}, true, false},
    };
    for (const Case& c : cases) {
        // Registrations would otherwise carry over, and the last row, which must refuse, would
        // still accept the chain type from the row before.
        target->unregisterDraggedTypes();
        target->registerForDraggedTypes(c.registered);
        target->received.reset();
        target->entered = 0;
        // The events only point to the mime data, so it has to outlive both of them. It also
        // carries the `local` flag that the view later reads back as `isLocal`.
        std::unique_ptr<QMimeData> mime(detail::mimeDataFromPasteboard(*drag, c.local));
        QDragEnterEvent enter(QPoint(10, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.name;
        // For an unregistered type the view is not asked at all, rather than asked and overruled.
        EXPECT_EQ(target->entered, c.accepted ? 1 : 0) << c.name;
        QDropEvent drop(QPointF(10, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // Sent even after a refused drag, to show that the drop alone does not reach the view
        // either.
        QApplication::sendEvent(w, &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_FALSE(target->received) << c.name;
            continue;
        }
        EXPECT_EQ(target->received, element) << c.name;
        EXPECT_EQ(target->local, c.local) << c.name;
        // Qt counts y from the top and the view from the bottom: 100 - 20 = 80.
        EXPECT_EQ(target->location, gfx::Point(10, 80)) << c.name;
    }
}
