// The pop-up that lets another panel pick a bin by name follows bins made, renamed and deleted,
// and remembers the name asked for while no bin carries it.
#include "app/plugins/mediabin/MediaBrowserListController.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"

using namespace mbtest;

namespace {
struct Listener : MBListDelegateProtocol {
    int told = 0;
    void mediaBrowserTargetChanged(MediaBrowserListController*) override { ++told; }
};
}  // namespace

TEST_F(MediaBinTest, TheBinListFollowsBinsMadeRenamedAndDeleted) {
    Ref<MediaBrowserListController> list = MediaBrowserListController::make();
    Ref<PopUpButtonUIObject> pop = PopUpButtonUIObject::make();
    list->setPopUpButton(pop);
    auto listener = std::make_shared<Listener>();
    list->setDelegate(listener);
    EXPECT_EQ(pop->allItemNames(), (std::vector<std::string>{"-"}));

    // A snapshot names a bin that comes later: it is adopted when made.
    list->loadSnapshot(Value::dictionary({{"name", Value("Media Bin 2")}}));
    EXPECT_EQ(listener->told, 1);
    EXPECT_FALSE(list->selectedBrowser());
    Ref<MediaBrowser> first = makeBin();
    EXPECT_FALSE(list->selectedBrowser());
    Ref<MediaBrowser> second = makeBin();
    EXPECT_EQ(list->selectedBrowser(), second);
    EXPECT_EQ(list->name(), "Media Bin 2");
    EXPECT_EQ(listener->told, 2);
    EXPECT_EQ(pop->allItemNames(), (std::vector<std::string>{"-", "Media Bin 1", "Media Bin 2"}));
    EXPECT_EQ(pop->titleOfSelectedItem(), "Media Bin 2");

    // Renaming the chosen bin renames the wish; the same name again tells nobody.
    second->setPluginName("Clips");
    EXPECT_EQ(list->desiredName(), "Clips");
    EXPECT_EQ(pop->titleOfSelectedItem(), "Clips");
    EXPECT_EQ(listener->told, 3);
    list->setName("Clips");
    EXPECT_EQ(listener->told, 3);

    // Deleted, it is waited for; another bin renamed to the name is adopted.
    list_->pluginArray()->lockRemoveObject(second);
    second->prepareToBeDeleted();
    EXPECT_FALSE(list->selectedBrowser());
    EXPECT_EQ(list->desiredName(), "Clips");
    EXPECT_EQ(pop->titleOfSelectedItem(), "-");
    EXPECT_EQ(listener->told, 4);
    first->setPluginName("Clips");
    EXPECT_EQ(list->selectedBrowser(), first);
    EXPECT_EQ(list->name(), "Clips");
    EXPECT_EQ(listener->told, 5);

    // The pop-up chooses; "-" chooses none.
    pop->selectItemWithTitle("-");
    EXPECT_FALSE(list->selectedBrowser());
    EXPECT_EQ(list->desiredName(), "-");
    EXPECT_EQ(listener->told, 6);
    const Value snap = list->createSnapshot();
    EXPECT_EQ(snap["name"].toString(), "-");
    EXPECT_TRUE(snap.has("pop"));
    list->prepareToBeDeleted();
    makeBin();
    EXPECT_EQ(listener->told, 6) << "a deleted list tells nobody";
}
