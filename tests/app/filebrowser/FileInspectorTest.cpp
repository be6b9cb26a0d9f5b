#include <gtest/gtest.h>

#include <fstream>

#include "app/filebrowser/FileInspector.h"
#include "app/library/items/KXFileLayerItem.h"
#include "app/library/items/KXFileManager.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/layers/Layer.h"
#include "app/render/layers/LayerFileItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "tests/support/TestEnvironment.h"

namespace {
class FileInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testenv::makeTempFolder("inspector");
        for (const char* n : {"a.mov", "b.mov", "c.mov"}) {
            std::ofstream(folder_ + "/" + n) << "x";
            items_.push_back(KXFileManager::fileAtPath(folder_ + "/" + n));
        }
        inspector_ = FileInspector::shared();
    }
    void TearDown() override {
        inspector_->uninspectAll();
        inspector_->refresh();
    }
    void inspect(std::initializer_list<int> which) {
        bool first = true;
        for (int i : which) {
            first ? inspector_->inspectThisObject(items_[size_t(i)])
                  : inspector_->inspectThisObjectToo(items_[size_t(i)]);
            first = false;
        }
        inspector_->refresh();
    }
    Value stored(int i, const char* key) { return items_[size_t(i)]->attributeForKey(key); }

    std::string folder_;
    std::vector<Ref<KXFile>> items_;
    Ref<FileInspector> inspector_;
};
}  // namespace

TEST_F(FileInspectorTest, OnlyWhatTheUserEditsIsWrittenAndMixedValuesShowAsMixed) {
    items_[0]->setAttribute(Value(0.5), "compOpacity");
    items_[1]->setAttribute(Value(0.5), "compOpacity");
    items_[2]->setAttribute(Value(1.0), "compOpacity");
    // C previewed last, then A and B together, then nothing: their stored values stay.
    inspect({2});
    inspect({0, 1});
    EXPECT_EQ(inspector_->shownValue("compOpacity"), "0.5");
    EXPECT_EQ(inspector_->shownValue("compCrop"), FileInspector::kDefault);
    inspector_->uninspectAll();
    inspector_->refresh();
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.5));
    EXPECT_EQ(stored(1, "compOpacity"), Value(0.5));

    // A and C differ: an edit of the crop writes the crop alone.
    inspect({0, 2});
    EXPECT_EQ(inspector_->shownValue("compOpacity"), FileInspector::kMixed);
    std::vector<std::string> told;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kKXFileAttributesDidChange, nullptr,
        [&](const Notification& n) { told.push_back(n.userInfo["filePath"].toString()); });
    const long crop = 1;
    ASSERT_EQ(FileInspector::attributes()[crop].key, "compCrop");
    inspector_->setObjectValue(nullptr,
                               inspector_->outline()->tableColumnWithIdentifier(FileInspector::kValueColumn).get(),
                               crop, Value("{{0.25, 0.25}, {0.5, 0.5}}"));
    EXPECT_EQ(stored(0, "compCrop"), Value("{{0.25, 0.25}, {0.5, 0.5}}"));
    EXPECT_EQ(stored(2, "compCrop"), Value("{{0.25, 0.25}, {0.5, 0.5}}"));
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.5));
    EXPECT_EQ(stored(2, "compOpacity"), Value(1.0));
    EXPECT_EQ(told, (std::vector<std::string>{items_[0]->filePath(), items_[2]->filePath()}));
    // Typing "Mixed" back, or text that is no value, writes nothing.
    const long opacity = 0;
    inspector_->setObjectValue(nullptr,
                               inspector_->outline()->tableColumnWithIdentifier(FileInspector::kValueColumn).get(),
                               opacity, Value(FileInspector::kMixed));
    EXPECT_FALSE(inspector_->setAttribute("compOpacity", "half"));
    EXPECT_FALSE(inspector_->setAttribute("compCrop", "{{0, 0}, {0, 0}}"));
    EXPECT_EQ(stored(2, "compOpacity"), Value(1.0));
    EXPECT_TRUE(inspector_->setAttribute("compOpacity", "3/4"));
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.75));
    // Empty text goes back to the layer's own setting; Revert to the last refresh.
    EXPECT_TRUE(inspector_->setAttribute("compCrop", ""));
    EXPECT_TRUE(stored(0, "compCrop").isNull());
    EXPECT_TRUE(inspector_->setAttribute("compCrop", "{{0, 0}, {0.5, 1}}"));
    inspector_->revert();
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.5));
    EXPECT_TRUE(stored(2, "compCrop").isNull());
}

TEST_F(FileInspectorTest, LockAndRevertOnEjectBoxesShowMixedAndSetEveryItem) {
    items_[0]->setIsLocked(true);
    items_[1]->setIsLocked(false);
    items_[0]->setRevertOnEject(true);
    items_[1]->setRevertOnEject(true);
    inspect({0, 1});
    EXPECT_EQ(inspector_->lockBox()->state(), ui::ControlState::Mixed);
    EXPECT_EQ(inspector_->revertOnEjectBox()->state(), ui::ControlState::On);
    inspector_->lockBoxUsed();  // mixed turns on: both unlocked
    EXPECT_FALSE(items_[0]->isLocked());
    EXPECT_FALSE(items_[1]->isLocked());
    inspector_->lockBox()->setState(ui::ControlState::Off);
    inspector_->lockBoxUsed();
    EXPECT_TRUE(items_[0]->isLocked());
    EXPECT_TRUE(items_[1]->isLocked());
    inspector_->revertOnEjectBox()->setState(ui::ControlState::Off);
    inspector_->revertOnEjectBoxUsed();
    EXPECT_FALSE(items_[1]->revertOnEject());
    EXPECT_EQ(inspector_->nameField()->stringValue(), "Multiple Files");
}

TEST_F(FileInspectorTest, ALayerPlayingTheItemAppliesWhatTheInspectorStores) {
    layerservices::fileItemFor.install(KXFileLayerItem::forObject);
    Ref<Layer> layer = Layer::create();
    layer->srcController()->filePlayerWillLoadFile(items_[0]);
    Ref<Layer> other = Layer::create();
    other->srcController()->filePlayerWillLoadFile(items_[1]);
    inspect({0});
    ASSERT_TRUE(inspector_->setAttribute("compOpacity", "0.5"));
    ASSERT_TRUE(inspector_->setAttribute("compCrop", "{{0, 0}, {0.5, 1}}"));
    inspector_->apply();
    EXPECT_DOUBLE_EQ(layer->compController()->compositee()->opacity(), 0.5);
    EXPECT_EQ(layer->valueForAttributeKey("compCrop"), Value("{{0, 0}, {0.5, 1}}"));
    EXPECT_DOUBLE_EQ(other->compController()->compositee()->opacity(), 1.0);  // another item
    layer->prepareToBeDeleted();
    other->prepareToBeDeleted();
    layerservices::fileItemFor.reset();
}
