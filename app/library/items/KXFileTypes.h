#pragma once
// The fixed numbers of library items: kinds (stored in snapshots and project files, read by
// the layer sources to choose a player) and load states. 33 is unused; nothing is above 44.

#include <cstdint>

namespace kxfiletype {
enum : int64_t {
    Base = 0,
    Movie = 1,
    QuartzComposer = 2,
    Image = 3,
    Text = 4,
    LiveInput = 5,
    Web = 6,
    VideoReceiver = 7,
    CIGenerator = 8,
    FFGLSource = 9,
    Clip = 10,
    Page = 11,
    PageController = 12,
    Folder = 13,
    Volumes = 14,
    LiveInputManager = 15,
    Search = 16,
    Collection = 17,
    CIGeneratorManager = 18,
    ReceiverManager = 19,
    FFGLSourceManager = 20,
    QCSourceManager = 21,
    Root = 22,
    SyphonServer = 23,
    SyphonManager = 24,
    PluginReceiver = 25,
    PluginReceiverManager = 26,
    WebBookmarksManager = 27,
    TextFileManager = 28,
    Flash = 29,
    WindowInput = 30,
    WindowInputManager = 31,
    BlackMagicInput = 32,
    ISFGenerator = 34,
    ISFGeneratorManager = 35,
    GIF = 36,
    VuoGenerator = 37,
    PDF = 38,
    VuoGeneratorManager = 39,
    DisplayInput = 40,
    DisplayInputManager = 41,
    SynopsisManager = 42,
    NDIClient = 43,
    NDIClientManager = 44,
};
}  // namespace kxfiletype

namespace kxfilestatus {
enum : int64_t {
    New = 0,
    NotLoaded = 1,
    Missing = 2,
    WaitingToUnload = 3,        // loaded, no longer needed
    WaitingToDropCache = 4,     // loaded and cached, cache no longer needed
    WaitingToLoad = 5,          // needed
    WaitingToCache = 6,         // loaded, cache needed
    WaitingToLoadAndCache = 7,  // needed with its cache
    Loading = 8,
    LoadingAndCaching = 9,
    Changed = 10,  // must be loaded again
    Loaded = 11,
    LoadedAndCached = 12,
};
}  // namespace kxfilestatus

// The flag word of a change on disk, as the file watcher reports it.
namespace kxfilechange {
enum : uint32_t { Deleted = 1, Written = 2, Attributes = 8, Renamed = 32 };
}
