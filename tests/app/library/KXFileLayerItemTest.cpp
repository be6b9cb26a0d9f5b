// A layer's settings for a clip reach the clip's stored attributes, go to the user folder with
// the collection that lists the clip, and come back in a fresh library.

#include <gtest/gtest.h>

#include <fstream>

#include "app/library/items/KXFileLayerItem.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/kinds/KXRootFile.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/layers/Layer.h"
#include "tests/support/TestEnvironment.h"

namespace {

// A layer whose player hands its items to the layer through the library's seam.
Ref<Layer> playing(const Ref<KXFile>& file) {
    Ref<Layer> layer = Layer::create();
    layer->srcController()->filePlayerWillLoadFile(file);
    return layer;
}

TEST(KXFileLayerItemTest, APlayedClipsSettingsSurviveALibraryRestart) {
    layerservices::fileItemFor.install(KXFileLayerItem::forObject);
    const std::string path = testenv::makeTempFolder("attrs") + "/a.mov";
    std::ofstream(path) << "x";
    Ref<KXFile> movie = KXFileManager::fileAtPath(path);
    ASSERT_TRUE(movie);
    Ref<KXFileClip> made = KXFileClip::createFileClipWithFile(movie, nullptr);
    made->setAttribute(Value(1.0), "compOpacity");
    made->setAttribute(Value(100.0), "compXPos");
    made->setAttribute(Value("{{0, 0}, {1, 1}}"), "compCrop");
    auto favourites = std::dynamic_pointer_cast<KXFileCollection>(
        KXFileManager::fileAtPathOfType("jexo:/Attr Favourites", kxfiletype::Collection));
    ASSERT_TRUE(favourites);
    favourites->setIsReadOnly(false);
    favourites->moveFilesToIndex({made}, -1);
    ASSERT_EQ(favourites->contents().size(), 1u);
    Ref<KXFile> clip = favourites->contents().front();

    // Played and changed; the quit writes the playing file back, then the library saves.
    Ref<Layer> layer = playing(clip);
    layer->compController()->setOpacity(0.25);
    layer->compController()->setCropRect({0, 0, 0.5, 1});
    layer->updateFileAttributes();
    library::applicationWillTerminate();
    layer->prepareToBeDeleted();

    // A fresh library: the clip is gone from the registry and is made again from the folder.
    favourites->removeFilesFromArray({clip});
    KXFileManager::defaultManager()->purgeFile(clip);
    ASSERT_FALSE(KXFileManager::defaultManager()->registeredFileAtPath(clip->filePath()));
    auto reread = KXFileCollection::createWithName("Attr Favourites");
    reread->setFilePath("jexo:/Attr Reread");
    reread->threadedLoadMethod();
    reread->setShouldWriteToDisk(false);  // a look at the stored file: a later save keeps the one above
    ASSERT_EQ(reread->contents().size(), 1u);
    Ref<KXFile> again = reread->contents().front();
    EXPECT_NE(again, clip);
    EXPECT_EQ(again->mediaFilePath(), path);

    Ref<Layer> next = playing(again);
    EXPECT_DOUBLE_EQ(next->compController()->compositee()->opacity(), 0.25);
    EXPECT_EQ(next->valueForAttributeKey("compCrop"), Value("{{0, 0}, {0.5, 1}}"));
    EXPECT_EQ(next->pendingAttributes()["compXPos"], Value(100.0)) << "the position waits for the picture";
    next->prepareToBeDeleted();
    layerservices::fileItemFor.reset();
}

}  // namespace
