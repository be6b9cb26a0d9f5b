// The file inspector over movies made by ffmpeg: a single item plays in the inspector's own
// preview controllers with its stored attributes, the editors show which attributes the items
// store and write only what is enabled, and several items keep what each stores.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/filebrowser/FIChainObject.h"
#include "app/filebrowser/FIEditors.h"
#include "app/filebrowser/FileInspector.h"
#include "app/filebrowser/FileInspectorTriggerController.h"
#include "app/library/items/KXFileLayerItem.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/outputs/editors/CompositeeQuadSpriteView.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/text/MediaPlayerText.h"
#include "app/players/sources/text/MediaPlayerTextStyle.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/layers/Layer.h"
#include "app/render/layers/LayerFileItem.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/effects/EffectsTestSupport.h"
#include "tests/app/filebrowser/PanelFilter.h"
#include "tests/app/library/LibraryTestSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
class FileInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string movie = mediafix::make(
            "fi_green.mov", "ffmpeg -v error -y -f lavfi -i \"color=c=green:s=64x48:r=10:d=1\" -c:v mjpeg -q:v 2");
        ASSERT_FALSE(movie.empty());
        folder_ = testenv::makeTempFolder("inspector");
        for (const char* n : {"a.mov", "b.mov", "c.mov"}) {
            fs::copy_file(movie, folder_ + "/" + n);
            items_.push_back(KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(folder_ + "/" + n), nullptr));
        }
        inspector_ = FileInspector::shared();
    }
    void TearDown() override {
        inspector_->uninspectAll();
        inspector_->refresh();
        FileInspector::tearDown();
    }
    // Inspects the items and waits for the preview to have loaded a single one and for the
    // editors to be built.
    void inspect(std::initializer_list<int> which) {
        bool first = true;
        for (int i : which) {
            first ? inspector_->inspectThisObject(items_[size_t(i)])
                  : inspector_->inspectThisObjectToo(items_[size_t(i)]);
            first = false;
        }
        inspector_->refresh();
        ASSERT_TRUE(dispatch::runMainQueueUntil(
            [&] {
                // A single movie is loaded once its player has added the movie's own editors; a
                // load report arriving later would put the stored values back over an edit.
                return !inspector_->fileIsLoading() && inspector_->editorForKey("compOpacityGroup") &&
                       (which.size() > 1 || inspector_->editorForKey("movControls"));
            },
            20));
        dispatch::drainMainQueue();
    }
    Value stored(int i, const char* key) { return items_[size_t(i)]->attributeForKey(key); }
    Ref<FIChainObject> editor(const char* key) { return inspector_->editorForKey(key); }

    std::string folder_;
    std::vector<Ref<KXFile>> items_;
    Ref<FileInspector> inspector_;
};
}  // namespace

TEST_F(FileInspectorTest, ASingleItemPlaysInThePreviewWithWhatItStores) {
    items_[0]->setAttribute(Value(0.4), "compOpacity");
    items_[0]->setAttribute(Value("{{0, 0}, {0.5, 1}}"), "compCrop");
    inspect({0});
    EXPECT_EQ(inspector_->filePlayer()->currentFile(), items_[0]);
    EXPECT_DOUBLE_EQ(inspector_->compController()->compositee()->opacity(), 0.4);
    EXPECT_EQ(inspector_->valueForAttributeKey("compCrop"), Value("{{0, 0}, {0.5, 1}}"));
    EXPECT_EQ(inspector_->pathField()->stringValue(), folder_ + "/a.mov");
    // Stored attributes are enabled, the others use the layer's setting.
    ASSERT_TRUE(editor("compOpacityGroup"));
    EXPECT_EQ(editor("compOpacityGroup")->enableState(), ui::ControlState::On);
    EXPECT_EQ(editor("compOpacityGroup")->infoTextField()->stringValue(), "<Custom Value>");
    EXPECT_EQ(editor("compPosModeGroup")->enableState(), ui::ControlState::Off);
    EXPECT_EQ(editor("compPosModeGroup")->infoTextField()->stringValue(), "<Use Layer Setting>");
    // The movie's own editors come from the preview player.
    EXPECT_TRUE(inspector_->editorForKey("movControls"));
    EXPECT_TRUE(inspector_->editorForKey("RateGroup"));
    // The corner-pin editor shows the preview's own quad: a corner moved there moves the
    // preview's, which Apply stores.
    auto quad = std::dynamic_pointer_cast<FIQuadSpriteView>(editor("compQuad"));
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->quadSpriteView()->compQuad(), inspector_->compController()->compQuadQuad());
    quad->enableButton()->setState(ui::ControlState::On);
    quad->enableButtonUsed();
    EXPECT_FALSE(stored(0, "compQuad").isNull());
    EXPECT_EQ(stored(0, "compQuad"), inspector_->valueForAttributeKey("compQuad"));

    // The crop editor's text goes to the preview; Apply writes it and tells the layers.
    auto crop = std::dynamic_pointer_cast<FITextFieldObject>(editor("compCropGroup"));
    ASSERT_TRUE(crop);
    crop->textField()->setStringValue("{{0.25, 0}, {0.5, 1}}");
    EXPECT_TRUE(crop->textFieldUsed());
    crop->textField()->setStringValue("{{0, 0}, {2, 1}}");  // not inside the picture
    EXPECT_FALSE(crop->textFieldUsed());
    std::vector<std::string> told;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kKXFileAttributesDidChange, nullptr,
        [&](const Notification& n) { told.push_back(n.userInfo["filePath"].toString()); });
    inspector_->applyChangedButtonUsed();
    EXPECT_EQ(stored(0, "compCrop"), Value("{{0.25, 0}, {0.5, 1}}"));
    EXPECT_EQ(told, std::vector<std::string>{items_[0]->filePath()});
    EXPECT_TRUE(stored(0, "compPosMode").isNull());

    // Unchecking removes the attribute and puts the preview back; checking writes it again.
    Ref<FIChainObject> opacity = editor("compOpacityGroup");
    opacity->enableButton()->setState(ui::ControlState::Off);
    opacity->enableButtonUsed();
    EXPECT_TRUE(stored(0, "compOpacity").isNull());
    EXPECT_TRUE(opacity->collapsed());
    opacity->enableButton()->setState(ui::ControlState::On);
    opacity->enableButtonUsed();
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.4));
    // The store-preset box stores the control's snapshot in place of the value.
    opacity->storePresetButton()->setState(ui::ControlState::On);
    opacity->storePresetButtonUsed();
    EXPECT_TRUE(stored(0, "compOpacity").isNull());
    EXPECT_TRUE(stored(0, "compOpacityControl").isDictionary());
    EXPECT_EQ(opacity->infoTextField()->stringValue(), "<All Settings>");
}

TEST_F(FileInspectorTest, LeavingSeveralItemsKeepsWhatEachStores) {
    items_[0]->setAttribute(Value(0.5), "compOpacity");
    items_[1]->setAttribute(Value(0.5), "compOpacity");
    items_[2]->setAttribute(Value(1.0), "compOpacity");
    items_[2]->setAttribute(Value(int64_t(2)), "compPosMode");
    // C previewed last, then A and B together, then nothing.
    inspect({2});
    inspect({0, 1});
    EXPECT_EQ(inspector_->nameField()->stringValue(), "Multiple Files");
    EXPECT_EQ(editor("compOpacityGroup")->enableState(), ui::ControlState::On);
    inspector_->uninspectAll();
    inspector_->refresh();
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.5));
    EXPECT_EQ(stored(1, "compOpacity"), Value(0.5));
    EXPECT_TRUE(stored(0, "compPosMode").isNull());

    // A and C differ: mixed, collapsed, and nothing of it is written.
    inspect({0, 2});
    Ref<FIChainObject> opacity = editor("compOpacityGroup");
    EXPECT_EQ(opacity->enableState(), ui::ControlState::Mixed);
    EXPECT_TRUE(opacity->collapsed());
    EXPECT_EQ(opacity->infoTextField()->stringValue(), "<Mixed Values>");
    EXPECT_EQ(editor("compPosModeGroup")->enableState(), ui::ControlState::Mixed);  // one stores it
    inspector_->applyChangedButtonUsed();
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.5));
    EXPECT_EQ(stored(2, "compOpacity"), Value(1.0));
    // The outline: "Preset" stores the preset form alone in both, "Default" removes it.
    Ref<FileInspectorTriggerController> outline = inspector_->triggerController();
    const long row = outline->rowForKey("compOpacityGroup");
    ASSERT_GE(row, 0);
    Ref<ui::TableColumn> active =
        outline->outlineView()->tableColumnWithIdentifier(FileInspectorTriggerController::kActiveColumn);
    EXPECT_EQ(outline->objectValueForTableColumn(nullptr, active.get(), row), Value("Value"));
    outline->setObjectValue(nullptr, active.get(), row, Value("Preset"));
    EXPECT_TRUE(stored(0, "compOpacity").isNull());
    EXPECT_TRUE(stored(2, "compOpacityControl").isDictionary());
    outline->setObjectValue(nullptr, active.get(), row, Value("Default"));
    EXPECT_TRUE(stored(0, "compOpacityControl").isNull());
    EXPECT_TRUE(stored(2, "compOpacityControl").isNull());
}

// An item leaving from another thread (a folder unloaded by a loading thread) leaves on the
// main thread, where the editors' views are.
TEST_F(FileInspectorTest, AnItemLeavingFromAnotherThreadLeavesOnTheMainThread) {
    inspect({0});
    std::thread([&] { inspector_->uninspectThisObject(items_[0]); }).join();
    EXPECT_EQ(inspector_->countOfObjectsInInspector(), 1) << "the other thread changed the inspector";
    dispatch::drainMainQueue();
    EXPECT_EQ(inspector_->countOfObjectsInInspector(), 0);
    inspect({1});
    std::thread([&] { inspector_->uninspectAll(); }).join();
    EXPECT_EQ(inspector_->countOfObjectsInInspector(), 1);
    dispatch::drainMainQueue();
    EXPECT_EQ(inspector_->countOfObjectsInInspector(), 0);
}

TEST_F(FileInspectorTest, TheItemLeavingThePreviewKeepsTheValuesItWasShownWith) {
    items_[0]->setAttribute(Value(0.5), "compOpacity");
    items_[1]->setAttribute(Value(0.7), "compOpacity");
    inspect({0});
    inspector_->setValueForAttributeKey(Value(0.8), "compOpacity");
    // Another item: the one leaving takes what the preview showed for the keys it stores.
    inspect({1});
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.8));
    EXPECT_TRUE(stored(0, "compCrop").isNull());
    EXPECT_DOUBLE_EQ(inspector_->compController()->compositee()->opacity(), 0.7);
    // Several items disagreeing: leaving writes nothing into any of them.
    inspect({0, 1});
    inspect({2});
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.8));
    EXPECT_EQ(stored(1, "compOpacity"), Value(0.7));
}

TEST_F(FileInspectorTest, AnApplyAfterARevertKeepsTheRevertedValues) {
    items_[0]->setAttribute(Value(0.5), "compOpacity");
    inspect({0});
    inspector_->setValueForAttributeKey(Value(0.8), "compOpacity");  // the editor's slider moved
    inspector_->applyChangedButtonUsed();
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.8));
    inspector_->revertButtonUsed();
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.5));
    inspector_->applyChangedButtonUsed();
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.5));
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !inspector_->fileIsLoading(); }, 20));
    dispatch::drainMainQueue();
    inspector_->applyChangedButtonUsed();
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.5));
    EXPECT_DOUBLE_EQ(inspector_->compController()->compositee()->opacity(), 0.5);
    // Revert then Cancel writes nothing and stops inspecting.
    inspector_->setValueForAttributeKey(Value(0.3), "compOpacity");
    inspector_->cancelButtonUsed();
    inspector_->refresh();
    EXPECT_EQ(stored(0, "compOpacity"), Value(0.5));
    EXPECT_TRUE(inspector_->files().empty());
}

TEST_F(FileInspectorTest, LockRevertOnEjectAndEffectChainBoxes) {
    items_[0]->setIsLocked(true);
    items_[1]->setIsLocked(false);
    items_[0]->setRevertOnEject(true);
    items_[1]->setRevertOnEject(true);
    items_[0]->setAttribute(Value::dictionary(), "FXChain");
    inspect({0, 1});
    EXPECT_EQ(inspector_->lockBox()->state(), ui::ControlState::Mixed);
    EXPECT_EQ(inspector_->revertOnEjectBox()->state(), ui::ControlState::On);
    EXPECT_EQ(inspector_->enableFXChainAttributeButton()->state(), ui::ControlState::Mixed);
    inspector_->lockButtonUsed();  // mixed turns on: both unlocked
    EXPECT_FALSE(items_[0]->isLocked());
    EXPECT_FALSE(items_[1]->isLocked());
    inspector_->revertOnEjectBox()->setState(ui::ControlState::Off);
    inspector_->revertSettingsButtonUsed();
    EXPECT_FALSE(items_[1]->revertOnEject());
    inspector_->enableFXChainAttributeButtonUsed();  // mixed turns on: both store the chain
    EXPECT_FALSE(stored(1, "FXChain").isNull());
    inspector_->enableFXChainAttributeButton()->setState(ui::ControlState::Off);
    inspector_->enableFXChainAttributeButtonUsed();
    EXPECT_TRUE(stored(0, "FXChain").isNull());
}

TEST_F(FileInspectorTest, ALayerPlayingTheItemAppliesWhatTheInspectorStores) {
    layerservices::fileItemFor.install(KXFileLayerItem::forObject);
    Ref<Layer> layer = Layer::create();
    layer->srcController()->filePlayerWillLoadFile(items_[0]);
    Ref<Layer> other = Layer::create();
    other->srcController()->filePlayerWillLoadFile(items_[1]);
    inspect({0});
    Ref<FIChainObject> opacity = editor("compOpacityGroup");
    inspector_->setValueForAttributeKey(Value(0.5), "compOpacity");
    opacity->enableButton()->setState(ui::ControlState::On);
    opacity->enableButtonUsed();
    inspector_->applyChangedButtonUsed();
    EXPECT_DOUBLE_EQ(layer->compController()->compositee()->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(other->compController()->compositee()->opacity(), 1.0);  // another item
    layer->prepareToBeDeleted();
    other->prepareToBeDeleted();
    layerservices::fileItemFor.reset();
}

// A load report arriving after the user's edits (a movie reports again once its own editors
// are made) keeps what the user changed, in a field or a shared control, and applies the rest.
TEST_F(FileInspectorTest, ALateLoadReportKeepsTheUsersEdits) {
    items_[0]->setAttribute(Value(0.4), "compOpacity");
    items_[0]->setAttribute(Value("{{0, 0}, {0.5, 1}}"), "compCrop");
    inspect({0});
    auto crop = std::dynamic_pointer_cast<FITextFieldObject>(editor("compCropGroup"));
    auto opacity = std::dynamic_pointer_cast<FIControlEditor>(editor("compOpacityGroup"));
    ASSERT_TRUE(crop && opacity);
    crop->textField()->setStringValue("{{0.25, 0}, {0.5, 1}}");
    ASSERT_TRUE(crop->textFieldUsed());
    auto slider = std::dynamic_pointer_cast<SliderUIObject>(opacity->model());
    ASSERT_TRUE(slider);
    slider->setValueWithRangedValue(0.7);
    ASSERT_DOUBLE_EQ(inspector_->compController()->compositee()->opacity(), 0.7);
    items_[0]->setAttribute(Value(0.5), "compWidth");  // not edited: the report applies it

    // A movie reports again once its own editors are made: the second report keeps them too.
    for (int report = 1; report <= 2; ++report) {
        SCOPED_TRACE(report);
        inspector_->srcController()->filePlayerLoadedNewFile(*inspector_->filePlayer());
        dispatch::drainMainQueue();
        EXPECT_EQ(inspector_->valueForAttributeKey("compCrop"), Value("{{0.25, 0}, {0.5, 1}}"));
        EXPECT_DOUBLE_EQ(inspector_->compController()->compositee()->opacity(), 0.7);
        EXPECT_DOUBLE_EQ(inspector_->valueForAttributeKey("compWidth").toDouble(), 0.5);
    }
    inspector_->applyChangedButtonUsed();
    EXPECT_EQ(stored(0, "compCrop"), Value("{{0.25, 0}, {0.5, 1}}"));
    EXPECT_DOUBLE_EQ(stored(0, "compOpacity").toDouble(), 0.7);
}

// A load report comes from the player's loader thread whenever its load ends, also while the
// main thread applies: it is applied once the apply is done, not dropped (a load whose report
// was dropped never ended, and the inspector wrote nothing back from then on).
TEST_F(FileInspectorTest, ALoaderReportDuringAnApplyIsApplied) {
    inspect({0});
    items_[0]->setAttribute(Value(0.5), "compWidth");  // the report brings it
    NotificationToken token =
        NotificationCenter::defaultCenter().addObserver(kKXFileAttributesDidChange, nullptr, [&](const Notification&) {
            std::thread([&] {
                inspector_->srcController()->filePlayerLoadedNewFile(*inspector_->filePlayer());
            }).join();
        });
    inspector_->applyChangedButtonUsed();
    NotificationCenter::defaultCenter().removeObserver(token);
    dispatch::drainMainQueue();
    EXPECT_DOUBLE_EQ(inspector_->valueForAttributeKey("compWidth").toDouble(), 0.5);
}

// The effect chain is edited in the preview's own panel, not through an editor: a load report
// arriving after the user added an effect keeps that chain, and Apply stores it.
TEST_F(FileInspectorTest, ALateLoadReportKeepsTheEffectChainTheUserBuilt) {
    items_[0]->setAttribute(Value::dictionary(), "FXChain");
    inspect({0});
    Ref<VidFXChain> chain = inspector_->fxController()->chain();
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->count(), 0u);
    chain->addObject(fxtest::TintEffect::make(rendertest::RGBA{0, 0, 255, 255}));

    // A movie reports again once its own editors are made: the second report keeps it too.
    for (int report = 1; report <= 2; ++report) {
        inspector_->srcController()->filePlayerLoadedNewFile(*inspector_->filePlayer());
        dispatch::drainMainQueue();
        EXPECT_EQ(chain->count(), 1u) << "report " << report << ": the stored empty chain replaced the user's";
    }
    inspector_->applyChangedButtonUsed();
    EXPECT_EQ(stored(0, "FXChain"), inspector_->valueForAttributeKey("FXChain"));
    EXPECT_NE(stored(0, "FXChain"), Value::dictionary());
}

// An image-filter composition mode brings its parameter panel as an editor of its own: the
// preview's panel, which "Inspect" hands to the panel inspector and Apply stores.
TEST_F(FileInspectorTest, AnImageFilterModesPanelIsAnEditorThatInspectsAndStores) {
    PanelFilter::registerOnce();
    inspect({0});
    assettest::scannedCompModes();  // the pop-up lists the modes once the folders are read
    EXPECT_FALSE(editor("CompositeeCIUIBuilder"));
    ASSERT_TRUE(inspector_->compController()->selectCompModeNamed("Test Panel"));
    Ref<UIBuilder> preview = inspector_->compController()->parameterPanel();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            auto e = std::dynamic_pointer_cast<FIUIBuilderObject>(editor("CompositeeCIUIBuilder"));
            return e && e->uiBuilder() == preview;
        },
        20));
    auto panel = std::dynamic_pointer_cast<FIUIBuilderObject>(editor("CompositeeCIUIBuilder"));
    ASSERT_TRUE(panel->inspectButton());
    panel->inspectButton()->performClick();
    EXPECT_TRUE(UIBuilder::classInspector()->inspectedObjects()->lockContainsIdenticalPtr(preview));
    UIBuilder::uninspectThisObject(preview);

    panel->enableButton()->setState(ui::ControlState::On);
    panel->enableButtonUsed();
    Ref<FIChainObject> mode = editor("compCompositionModeGroup");
    mode->enableButton()->setState(ui::ControlState::On);
    mode->enableButtonUsed();
    inspector_->applyChangedButtonUsed();
    EXPECT_TRUE(stored(0, "ciCompUI").isDictionary());
    EXPECT_EQ(stored(0, "ciCompUI"), preview->createSnapshot());
}

// Each editor describes itself by its name, below the description it is given.
TEST_F(FileInspectorTest, EditorsDescribeThemselvesAsFileAttributeInspectorItems) {
    inspect({0});
    Ref<FIChainObject> opacity = editor("compOpacityGroup");
    ASSERT_TRUE(opacity);
    EXPECT_EQ(opacity->uiItemDescription(), "File Attrib Inspector 'Opacity'");
    for (const Ref<FIChainObject>& e : inspector_->compChain())
        EXPECT_EQ(e->uiItemDescription(), "File Attrib Inspector '" + e->name() + "'");
    opacity->setUIItemDescription("Media Bin");
    EXPECT_EQ(opacity->uiItemDescription(), "Media Bin -> File Attrib Inspector 'Opacity'");
}

// A chapter's time takes a number, an expression or a time code; text that is no time, or a
// time before the start, leaves the chapter where it was.
TEST_F(FileInspectorTest, AChaptersTimeTakesOnlyATimeOnTheMovie) {
    inspect({0});
    auto chapters = std::dynamic_pointer_cast<FIMovieChapters>(editor("chapters"));
    ASSERT_TRUE(chapters);
    chapters->plusUsed();
    ASSERT_EQ(chapters->chapters().size(), 1u);
    ui::TableColumn* time = chapters->tableView()->tableColumnWithIdentifier("time").get();
    ASSERT_TRUE(time);
    const struct {
        const char* typed;
        double seconds;
    } cases[] = {{"0.5", 0.5}, {"abc", 0.5}, {"-1", 0.5}, {"1e999", 0.5}, {"1/4", 0.25}, {"00:00:00.05", 0.5}};
    for (const auto& c : cases) {
        chapters->setObjectValue(nullptr, time, 0, Value(c.typed));
        chapters->refresh();
        ASSERT_EQ(chapters->chapters().size(), 1u) << c.typed;
        EXPECT_NEAR(chapters->chapters()[0]["time"].toDouble(), c.seconds, 1e-6) << c.typed;
    }
}

// A text item's style editor offers the text styles with the stored one chosen; a choice there
// draws the preview in it and Apply stores the element's snapshot; unchecked, the item stores
// no style.
TEST_F(FileInspectorTest, ATextItemsStyleIsChosenInItsSourceElementEditor) {
    std::ofstream(folder_ + "/words.txt") << "hello";
    Ref<KXFile> text = KXFileManager::fileAtPath(folder_ + "/words.txt");
    ASSERT_TRUE(text);
    ASSERT_EQ(text->type(), kxfiletype::Text);
    auto style = [](const char* name) {
        return Value::dictionary({{"PUB", Value::dictionary({{"selectedItemName", Value(name)}})}});
    };
    text->setAttribute(style("Drop Shadow Text"), "TXTStyleControl");
    // The words are read before the inspection: read later, they would load the preview again
    // under the editors the test uses.
    auto keep = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    text->addDelegate(keep);
    ASSERT_TRUE(libtest::waitFor([&] { return text->status() == kxfilestatus::Loaded && keep->loads > 0; }));
    inspector_->inspectThisObject(text);
    inspector_->refresh();
    auto picked = [&] { return std::dynamic_pointer_cast<FISrcElementChainObject>(editor("txtSrcElementGroup")); };
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !inspector_->fileIsLoading() && picked(); }, 20));
    dispatch::drainMainQueue();
    Ref<FISrcElementChainObject> picker = picked();
    ASSERT_TRUE(picker);
    auto source = std::dynamic_pointer_cast<MediaPlayerText>(inspector_->filePlayer()->currentSource());
    ASSERT_TRUE(source);
    EXPECT_EQ(picker->name(), "Text Style");
    EXPECT_EQ(picker->popUpButton()->numberOfItems(), long(MediaPlayerTextStyle::styleNames().size()));
    EXPECT_EQ(picker->popUpButton()->titleOfSelectedItem(), "Drop Shadow Text");
    EXPECT_EQ(picker->enableState(), ui::ControlState::On);
    EXPECT_EQ(picker->infoTextField()->stringValue(), "<Custom Setting>");

    ASSERT_TRUE(picker->popUpButton()->selectItemWithTitle("Outlined Text"));
    picker->popUpButtonUsed();
    EXPECT_EQ(source->selectedStyleName(), "Outlined Text");
    inspector_->applyChangedButtonUsed();
    EXPECT_EQ(text->attributeForKey("TXTStyleControl"), style("Outlined Text"));

    dispatch::drainMainQueue();
    picker = picked();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->popUpButton()->titleOfSelectedItem(), "Outlined Text");
    picker->enableButton()->setState(ui::ControlState::Off);
    picker->enableButtonUsed();
    EXPECT_TRUE(text->attributeForKey("TXTStyleControl").isNull());
}
