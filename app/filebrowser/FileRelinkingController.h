#pragma once
// Finds the media of clips whose files are missing. A run works through a queue of clips, one
// at a time, on a thread of its own: it searches the chosen folders for files named like the
// missing one (then, failing that, created when the missing one was, or of its base name and
// kind where no creation date is stored), takes a file by itself only when nothing is in doubt
// (one file of the same name, or one fallback hit of the same kind), asks through the
// conflicts panel otherwise (a Smart run skips those instead), and once one file
// of a folder is found elsewhere looks for the clips that lay beside it at the same place.
// The run ends with "Found All Files" or "%d Files Not Relinked".
//
// Every path taken lies inside the folders searched (every link resolved, none followed in a
// loop). Decisions, the relinking of a clip and of its siblings happen on the run's thread;
// the panels and texts on the main thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/library/items/KXFileDelegateProtocol.h"
#include "platform/foundation/Object.h"

class KXFile;
class KXSearchFile;

class FileRelinkingController : public Object, public KXFileDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kWindowTitle = "File Relinker";

    // The instance, made on first use; tearDown ends its run and drops it.
    static Ref<FileRelinkingController> mainInstance();
    static void tearDown();
    void prepareToBeDeleted() override;

    // The folders searched; none: every folder of the metadata index.
    std::vector<std::string> searchFolders() const;
    void setSearchFolders(const std::vector<std::string>& folders);

    // After a project opened: "Missing Files" with "Smart Relink", "Ignore", "Manual Relink".
    void doMissingFileModalIfNeeded();
    // Every missing clip, asking where in doubt; related clips as the window's check box says.
    void relinkAllClips();
    // Every missing clip, without asking ("Smart Relink").
    void fastRelinkAllClips();
    void relinkFileClip(const Ref<KXFile>& clip);
    void relinkFileClips(const std::vector<Ref<KXFile>>& clips, bool useSpotlight, bool automaticallyResolveConflicts,
                         bool relinkRelatedFiles);
    void cancel();
    // Rebuilds the list of the pages' missing clips.
    void updateAllMissingClips();
    std::vector<Ref<KXFile>> allMissingClips() const;

    bool relinkRelatedFiles() const { return relinkRelated_.load(); }
    void setRelinkRelatedFiles(bool on) { relinkRelated_.store(on); }
    bool isRunning() const;
    // Blocks until the run has ended (tests, benchmarks); false when it did not in time.
    bool waitUntilFinished(double seconds);
    std::string statusText() const;

    // A clip the run cannot decide alone: the panel shows it and answers with one call.
    struct Conflict {
        Ref<KXFile> clip;
        std::string clipName;
        std::string hint;                     // "Created: %@" / "Hint: %@", or empty
        std::vector<Ref<KXFile>> candidates;  // in search order
        long preselected = -1;
    };
    // Shows the conflict (main thread); nobody installed: the clip is skipped.
    void setConflictPresenter(std::function<void(const Conflict&)> presenter);
    std::optional<Conflict> pendingConflict() const;
    void relinkConflictWithPath(const std::string& path);
    void skipConflict();
    // Locating by hand: the presenter's panel answers a path or nothing (skip).
    void setOpenPanelRunner(std::function<std::string(const std::string& message, const std::string& folder)> runner);
    void browseForConflict();

    // Status and list changes, on the main thread (the window follows them).
    void setChangeObserver(std::function<void()> observer);

    // Search items call back here.
    void fileDidLoad(const Ref<KXFile>& file) override;
    void fileDidChange(const Ref<KXFile>& file) override;
    int64_t statusForFile(const Ref<KXFile>& file) override;
    void fileWillBeDeleted(const Ref<KXFile>& file) override;
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

protected:
    FileRelinkingController() = default;

private:
    enum class Answer { None, Path, Skip, Browse, Cancel };
    std::vector<Ref<KXFile>> missingClipsOfThePages();
    void run(uint64_t generation);
    void relinkOne(const Ref<KXFile>& clip, uint64_t generation);
    // Runs the search and answers its results once gathering ended (empty when cancelled).
    std::vector<Ref<KXFile>> search(const std::string& query, uint64_t generation);
    void stopSearch();
    bool applyFound(const Ref<KXFile>& clip, const std::string& path, uint64_t generation);
    void relinkSiblings(const std::string& oldPath, const std::string& newPath, uint64_t generation);
    Answer ask(const Conflict& conflict, std::string* path, uint64_t generation);
    void answer(Answer a, const std::string& path);
    bool cancelled(uint64_t generation) const;
    void dropFromQueue(const Ref<KXFile>& clip);
    void setStatus(const std::string& text);
    void changed();
    std::vector<std::string> scopes() const;
    void joinRun();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::thread runThread_;
    uint64_t generation_ = 0;  // a new run or a cancel moves it on
    bool running_ = false;
    std::vector<Ref<KXFile>> queue_;
    std::vector<Ref<KXFile>> allMissing_;
    std::vector<std::string> folders_;
    bool useSpotlight_ = true, automatic_ = false, related_ = false;
    Ref<KXSearchFile> search_;
    int searchLoads_ = 0;
    std::optional<Conflict> conflict_;
    Answer answer_ = Answer::None;
    std::string answerPath_;
    std::string status_;
    std::function<void(const Conflict&)> presenter_;
    std::function<std::string(const std::string&, const std::string&)> openPanel_;
    std::function<void()> observer_;
    std::atomic<bool> relinkRelated_{true};
    mutable std::recursive_mutex threadLock_;  // the missing list's rebuild and a found file's relink
};
