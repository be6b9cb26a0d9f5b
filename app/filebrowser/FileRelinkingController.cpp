/*
 * Finds new media for clips whose media file is missing. A run works through queue_ on its own
 * thread: for the head clip it searches by name, then by creation date or base name, lets
 * relinkrules choose, and either links the result or asks through a presenter on the main thread.
 * Starting or cancelling a run raises generation_, and the run stops when its own number no longer
 * matches. lock_ guards the run's state, and wake_ signals changes to it; threadLock_ guards the
 * list of missing clips. A relinked clip can carry others along through relinkSiblings.
 */
#include "app/filebrowser/FileRelinkingController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "app/filebrowser/FileRelinkingWindow.h"
#include "app/filebrowser/RelinkRules.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/kinds/KXSearchFile.h"
#include "app/library/pages/KXPageController.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/KXMetadataQuery.h"
#include "platform/metadata/MetadataIndex.h"

namespace {
std::mutex instanceLock;
Ref<FileRelinkingController> instance;
// A search that never ends is given up after this long.
constexpr double kSearchLimitSeconds = 120;

// A date as its description reads: "2026-12-29 14:37:08 +0000".
std::string dateDescription(const Value::Date& date) {
    // Rounded down, not toward zero, so that times before 1970 keep their second: -0.5 becomes -1,
    // which is 23:59:59 on 1969-12-31. gmtime_r gives UTC, which is why the offset in the text can
    // be fixed.
    const std::time_t t = std::time_t(std::floor(date.unixTime()));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}
}  // namespace

Ref<FileRelinkingController> FileRelinkingController::mainInstance() {
    std::lock_guard guard(instanceLock);
    if (!instance) instance = makeObject<FileRelinkingController>();
    return instance;
}

void FileRelinkingController::tearDown() {
    Ref<FileRelinkingController> old;
    {
        std::lock_guard guard(instanceLock);
        // Only the swap happens under instanceLock. The clean-up joins the run thread and can take
        // a while, and it should not block mainInstance() meanwhile.
        old.swap(instance);
    }
    if (old) old->prepareToBeDeleted();
}

void FileRelinkingController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Cancelled first, so the run is over before its callbacks are dropped. cancel() also
    // refreshes the missing list, so the list must be emptied after it, or clips would keep this
    // object as a delegate.
    cancel();
    {
        std::lock_guard guard(lock_);
        presenter_ = nullptr;
        openPanel_ = nullptr;
        observer_ = nullptr;
    }
    std::vector<Ref<KXFile>> old;
    {
        std::lock_guard guard(threadLock_);
        old.swap(allMissing_);
    }
    if (Ref<Object> self = weak_from_this().lock())
        for (const Ref<KXFile>& c : old) c->removeDelegate(self, false);
    Object::prepareToBeDeleted();
}

std::vector<std::string> FileRelinkingController::searchFolders() const {
    std::lock_guard guard(lock_);
    return folders_;
}

void FileRelinkingController::setSearchFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> kept;
    // Folders for which normalPath gives no result are left out. If none remain, scopes() falls
    // back to the roots of the index.
    for (const std::string& f : folders)
        if (std::optional<std::string> n = relinkrules::normalPath(f)) kept.push_back(*n);
    std::lock_guard guard(lock_);
    folders_ = std::move(kept);
}

std::vector<std::string> FileRelinkingController::scopes() const {
    std::vector<std::string> folders = searchFolders();
    return folders.empty() ? MetadataIndex::shared()->roots() : folders;
}

// ---- runs

void FileRelinkingController::doMissingFileModalIfNeeded() {
    if (RenderContext::willFullscreenHideAModal()) return;
    updateAllMissingClips();
    if (allMissingClips().empty()) return;
    // During the launch the question waits for its end (and is not asked in installation mode).
    alertpanel::whenShown([weak = weakSelf<FileRelinkingController>()] {
        Ref<FileRelinkingController> self = weak.lock();
        if (!self) return;
        // Counted again because the alert may appear much later than the check above, and the
        // clips may have been found by then.
        const size_t count = self->allMissingClips().size();
        if (count == 0) return;
        const int choice = KXRunAlertPanel("Missing Files", std::to_string(count) + " Files are missing",
                                           "Smart Relink", "Ignore", "Manual Relink");
        if (choice == kAlertDefaultReturn)
            self->fastRelinkAllClips();
        else if (choice == kAlertOtherReturn)
            filerelinkwindow::show();
    });
}

// The clips the "Missing Files" alert counted: the missing clips of the project's pages.
std::vector<Ref<KXFile>> FileRelinkingController::missingClipsOfThePages() {
    updateAllMissingClips();
    return allMissingClips();
}

// Asks in doubtful cases, and takes related files along as the setting says. fastRelinkAllClips
// decides by itself and always includes related files.
void FileRelinkingController::relinkAllClips() {
    relinkFileClips(missingClipsOfThePages(), true, false, relinkRelatedFiles());
}

void FileRelinkingController::fastRelinkAllClips() { relinkFileClips(missingClipsOfThePages(), true, true, true); }

void FileRelinkingController::relinkFileClip(const Ref<KXFile>& clip) {
    if (clip) relinkFileClips({clip}, true, false, relinkRelatedFiles());
}

void FileRelinkingController::relinkFileClips(const std::vector<Ref<KXFile>>& clips, bool useSpotlight,
                                              bool automaticallyResolveConflicts, bool relinkRelated) {
    // Ends and joins the previous run first. Assigning to a std::thread that is still joinable
    // would terminate the program.
    cancel();
    if (objectDeleted()) return;
    uint64_t generation;
    {
        std::lock_guard guard(lock_);
        // cancel() has already raised the number once, so from 4 the old run sees 5 and the new
        // one gets 6.
        generation = ++generation_;
        useSpotlight_ = useSpotlight;
        automatic_ = automaticallyResolveConflicts;
        related_ = relinkRelated;
        queue_ = clips;
        running_ = true;
        // Started while lock_ is held: the new thread's first step in run() takes the same lock,
        // so it waits until the state is complete. The thread holds a strong reference, which
        // keeps the controller alive for the whole run.
        runThread_ = std::thread([self = selfRef<FileRelinkingController>(), generation] { self->run(generation); });
    }
    changed();
}

void FileRelinkingController::joinRun() {
    std::thread done;
    {
        std::lock_guard guard(lock_);
        if (!runThread_.joinable()) return;
        // A thread cannot join itself, so when the run ends up here on its own thread it is let go
        // instead.
        if (runThread_.get_id() == std::this_thread::get_id()) {
            runThread_.detach();
            return;
        }
        // Moved out under the lock and joined outside it, because the run needs lock_ to reach its
        // end.
        done.swap(runThread_);
    }
    done.join();
}

// Returns once the run thread has ended, unless called on that thread. The raised number releases
// the waits in search() and ask(), and the flags are reset after the join, so the old run cannot
// write over them. Must not be called with lock_ held.
void FileRelinkingController::cancel() {
    {
        std::lock_guard guard(lock_);
        ++generation_;
        queue_.clear();
        conflict_.reset();
        answer_ = Answer::Cancel;
    }
    wake_.notify_all();
    joinRun();
    stopSearch();
    {
        std::lock_guard guard(lock_);
        running_ = false;
        // Back to None, so the Cancel set above is not left behind as an answer.
        answer_ = Answer::None;
        status_.clear();
    }
    if (!objectDeleted()) updateAllMissingClips();
    changed();
}

bool FileRelinkingController::cancelled(uint64_t generation) const {
    std::lock_guard guard(lock_);
    return generation != generation_;
}

bool FileRelinkingController::isRunning() const {
    std::lock_guard guard(lock_);
    return running_;
}

// True at once when nothing is running, false when the run is still going after the given time. On
// the main thread it holds up the presenter and the open panel, which run there, so a run that has
// to ask cannot go on meanwhile.
bool FileRelinkingController::waitUntilFinished(double seconds) {
    std::unique_lock guard(lock_);
    return wake_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return !running_; });
}

std::string FileRelinkingController::statusText() const {
    std::lock_guard guard(lock_);
    return status_;
}

void FileRelinkingController::setStatus(const std::string& text) {
    {
        std::lock_guard guard(lock_);
        status_ = text;
    }
    changed();
}

void FileRelinkingController::setChangeObserver(std::function<void()> observer) {
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
}

// May be called from either thread; the observer runs on the main thread. It is copied under lock_
// and called without it, so it can use methods such as statusText() that take the lock.
void FileRelinkingController::changed() {
    WeakRef<FileRelinkingController> weak = std::dynamic_pointer_cast<FileRelinkingController>(weak_from_this().lock());
    if (weak.expired()) return;
    dispatch::async(dispatch::main(), [weak] {
        Ref<FileRelinkingController> self = weak.lock();
        if (!self) return;
        std::function<void()> observer;
        {
            std::lock_guard guard(self->lock_);
            observer = self->observer_;
        }
        if (observer) observer();
    });
}

// Removes every entry for the clip, so one queued twice is handled once. Does nothing when the
// clip is already gone, which is usual after a successful applyFound.
void FileRelinkingController::dropFromQueue(const Ref<KXFile>& clip) {
    std::lock_guard guard(lock_);
    queue_.erase(std::remove(queue_.begin(), queue_.end(), clip), queue_.end());
}

void FileRelinkingController::run(uint64_t generation) {
    for (;;) {
        Ref<KXFile> head;
        {
            std::lock_guard guard(lock_);
            if (generation != generation_ || queue_.empty()) break;
            // The head is read but stays in the queue while it is worked on, because applyFound
            // accepts a clip only if it is still at the front. The drop at the end of the loop
            // moves the run on, whatever the outcome.
            head = queue_.front();
        }
        setStatus("Finding " + head->fileName());
        if (head->type() != kxfiletype::Clip) {
            // Items that are not clips are logged and dropped. A clip that is no longer missing,
            // perhaps relinked in the meantime, is dropped without a search.
            KXLog("err: File not a clip in _threadedRelinkNextFile");
        } else if (head->status() == kxfilestatus::Missing) {
            relinkOne(head, generation);
        }
        dropFromQueue(head);
    }
    stopSearch();
    // A cancelled run leaves the status text to cancel(). The number reported covers all missing
    // clips of the pages, not just those queued for this run.
    if (!cancelled(generation)) {
        updateAllMissingClips();
        const size_t left = allMissingClips().size();
        setStatus(left == 0 ? "Found All Files" : std::to_string(left) + " Files Not Relinked");
    }
    {
        std::lock_guard guard(lock_);
        // Checked again under the lock, so a run that was overtaken does not clear the flag of the
        // one that followed.
        if (generation == generation_) running_ = false;
    }
    wake_.notify_all();
}

// Tries the searches in turn and ends by linking the clip, leaving it missing, or asking. After
// each wait it checks whether the run was cancelled. A clip without a known media path is left as
// it is.
void FileRelinkingController::relinkOne(const Ref<KXFile>& clipItem, uint64_t generation) {
    auto clip = std::dynamic_pointer_cast<KXFileClip>(clipItem);
    Ref<KXFile> media = clip ? clip->mediaFile() : nullptr;
    const std::string oldPath = clip ? clip->mediaFilePath() : std::string();
    if (!clip || oldPath.empty()) return;
    bool automatic, useSpotlight;
    {
        std::lock_guard guard(lock_);
        automatic = automatic_;
        useSpotlight = useSpotlight_;
    }
    const std::string name = relinkrules::lastComponent(oldPath), base = relinkrules::baseName(name);
    std::string kind = media ? media->kind() : std::string();
    if (kind.empty())
        if (const KXFileClass* cls = KXFile::classForFileAtPath(oldPath)) kind = cls->kind;
    std::vector<std::string> kinds{kind};
    // With no known kind the clause is "(false)", so the fallback search by base name, which
    // requires it, matches nothing.
    const std::string kindQuery = kind.empty() ? "(false)" : "(" + KXFile::searchStringForKinds(&kinds) + ")";
    const std::vector<std::string> folders = scopes();

    // What a search found, as the decision sees it: inside the folders and, for the searches by
    // name, literally named like the missing file (the query's wildcards only narrow the search).
    enum class By { Name, BaseAndKind, CreationDate };
    std::vector<Ref<KXFile>> found;
    // Fills found and the returned list in step, so an index chosen by relinkrules is also an
    // index into found. found is emptied on each call: a decision belongs to the latest search.
    auto candidates = [&](const std::vector<Ref<KXFile>>& results, By by) {
        found.clear();
        std::vector<relinkrules::Candidate> out;
        for (const Ref<KXFile>& r : results) {
            if (!r || r->isDirectory()) continue;
            const std::string path = r->filePath(), last = relinkrules::lastComponent(path);
            const bool sameKind = !kind.empty() && r->kind() == kind;
            const bool byBase = relinkrules::startsWithIgnoringCase(last, base) && sameKind;
            // For a missing "Intro.mov" with base "Intro", a file "Intro copy.mov" passes if it is
            // of the same kind. "Intro.mov.bak" passes the search by name whatever its kind. A
            // search by creation date does not look at names at all.
            const bool named =
                by == By::CreationDate ||
                (by == By::BaseAndKind ? byBase : relinkrules::startsWithIgnoringCase(last, name) || byBase);
            if (!named || !relinkrules::existsInsideFolders(path, folders)) continue;
            found.push_back(r);
            out.push_back({path, sameKind, r->allowAutomaticRelinking()});
        }
        return out;
    };

    // A disk-based file's hint is its creation date: the fallback then looks for a file created
    // then, whatever its name now.
    const Value hint = media ? media->relinkHint() : Value();
    const bool byDate = media && media->isDiskBased() && hint.isDate();
    relinkrules::Decision decision{relinkrules::Choice::Ask, 0};
    if (useSpotlight) {
        decision = relinkrules::decideByName(
            oldPath, candidates(search(relinkrules::nameQuery(name, kindQuery), generation), By::Name), automatic);
        if (cancelled(generation)) return;
        // The second search runs only if nothing from the first passed the filter; the number of
        // raw results does not matter.
        if (found.empty()) {
            const std::string fallback =
                byDate
                    ? relinkrules::creationDateQuery(hint.asDate().secondsSinceReferenceDate)
                    : "((kMDItemDisplayName == \"" + relinkrules::escapeQueryText(base) + "*\"cd)&&" + kindQuery + ")";
            decision = relinkrules::decideFallback(
                candidates(search(fallback, generation), byDate ? By::CreationDate : By::BaseAndKind), automatic);
            if (cancelled(generation)) return;
        }
        // Without automatic mode an empty result still goes to the user, who may know where the
        // file is.
        if (found.empty() && !automatic) decision = {relinkrules::Choice::Ask, 0};
    }
    switch (decision.choice) {
        case relinkrules::Choice::Take: applyFound(clip, found[decision.index]->filePath(), generation); return;
        case relinkrules::Choice::Skip: return;
        case relinkrules::Choice::Ask: break;
    }
    Conflict conflict;
    conflict.clip = clip;
    conflict.clipName = clip->fileName();
    const std::string hintText = hint.isDate() ? dateDescription(hint.asDate()) : hint.toString();
    if (!hintText.empty()) conflict.hint = (media->isDiskBased() ? "Created: " : "Hint: ") + hintText;
    conflict.candidates = found;
    // No row is preselected when there is nothing to choose from.
    conflict.preselected = found.empty() ? -1 : long(decision.index);
    std::string path;
    for (;;) {
        // A run without searching opens the file panel directly the first time. After that the
        // flag is set, so if the chosen path could not be used, the conflict is presented instead
        // of the panel coming straight back.
        Answer a = useSpotlight ? ask(conflict, &path, generation) : Answer::Browse;
        useSpotlight = true;
        if (a == Answer::Browse) {
            std::function<std::string(const std::string&, const std::string&)> runner;
            {
                std::lock_guard guard(lock_);
                runner = openPanel_;
            }
            // Without a panel to run, the clip stays missing and the run goes on.
            if (!runner) return;
            // For "/Media/Day1/a.mov" the panel gets "/Media/Day1".
            const std::string folder = oldPath.substr(0, oldPath.find_last_of('/'));
            const std::string message = "Locate missing file " + conflict.clipName;
            // The panel's answer comes through a state both sides hold: a cancel on the main
            // thread never waits for this thread, nor this thread for a panel that never runs.
            struct Pending {
                std::mutex m;
                std::condition_variable cv;
                bool done = false;
                std::string chosen;
            };
            auto pending = std::make_shared<Pending>();
            dispatch::async(dispatch::main(), [pending, runner, message, folder] {
                std::string p = runner(message, folder);
                std::lock_guard g(pending->m);
                pending->chosen = p;
                pending->done = true;
                pending->cv.notify_all();
            });
            std::string chosen;
            {
                std::unique_lock g(pending->m);
                while (!pending->done) {
                    if (cancelled(generation)) return;
                    // cancel() signals wake_, not this condition, so the wait ends every 100 ms to
                    // check for a cancelled run.
                    pending->cv.wait_for(g, std::chrono::milliseconds(100));
                }
                chosen = pending->chosen;
            }
            // Closing the panel without a choice leaves this clip missing; it is not asked about
            // again in this run.
            if (chosen.empty()) return;
            path = chosen;
            a = Answer::Path;
        }
        if (a != Answer::Path) return;
        if (applyFound(clip, path, generation)) return;
        // No library item for the path: the panel is asked again.
    }
}

std::vector<Ref<KXFile>> FileRelinkingController::search(const std::string& query, uint64_t generation) {
    stopSearch();
    // Searches are library items by their query: a clause every file meets (no file name holds
    // "/") makes each one new, so an earlier search of the same name is never waited on.
    static std::atomic<uint64_t> searches{0};
    const std::string unique = "(" + query + ")&&(kMDItemFSName != \"/relink " + std::to_string(++searches) + "\")";
    Ref<KXSearchFile> s = KXSearchFile::createWithQueryString(unique);
    if (!s) return {};
    std::vector<std::string> folders = searchFolders();
    // With no folders set the query covers the whole computer, while the filter in relinkOne still
    // limits the results to the roots of the index.
    s->setSearchScopes(folders.empty() ? std::vector<std::string>{KXMetadataQuery::kLocalComputerScope} : folders);
    {
        std::lock_guard guard(lock_);
        if (generation != generation_) return {};
        // Set before the delegate is added, because fileDidLoad counts only for search_. The
        // counter starts at 0 for every search.
        search_ = s;
        searchLoads_ = 0;
    }
    s->addDelegate(selfRef<Object>());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSearchLimitSeconds);
    std::unique_lock guard(lock_);
    // Decided only once gathering ended: results that arrive late are never passed over. The
    // search tells it has loaded (its query started) and again when its gathering ended.
    while (generation == generation_ && searchLoads_ < 2) {
        // After the time limit the wait ends, and whatever the search holds by then is used.
        if (std::chrono::steady_clock::now() > end) {
            KXLog("err: relinking search did not finish: %s", query.c_str());
            break;
        }
        wake_.wait_for(guard, std::chrono::milliseconds(50));
    }
    if (generation != generation_) return {};
    return s->contents();
}

// Can be called repeatedly: the swap leaves search_ empty, so a second call finds nothing to do.
// From then on a late fileDidLoad of the old search is not counted for the next one.
void FileRelinkingController::stopSearch() {
    Ref<KXSearchFile> s;
    {
        std::lock_guard guard(lock_);
        s.swap(search_);
    }
    if (!s) return;
    s->cancelLoad();
    if (Ref<Object> self = weak_from_this().lock()) s->removeDelegate(self);
    KXFileManager::defaultManager()->purgeFile(s);
}

// Returns false when the path gives no usable library item or when the clip is no longer the head
// of this run. relinkOne then asks again, and after a cancel that question returns at once.
bool FileRelinkingController::applyFound(const Ref<KXFile>& clipItem, const std::string& path, uint64_t generation) {
    auto clip = std::dynamic_pointer_cast<KXFileClip>(clipItem);
    Ref<KXFile> found = path.empty() ? nullptr : KXFileManager::fileAtPath(path);
    if (!clip || !found || found->status() == kxfilestatus::Missing || found->isDirectory()) {
        KXLog("err: no library item to relink %s to %s", clip ? clip->fileName().c_str() : "?", path.c_str());
        return false;
    }
    // threadLock_ is taken before lock_ here. Code that holds lock_ must not take threadLock_, or
    // two threads could block each other.
    std::lock_guard relink(threadLock_);
    bool related;
    {
        std::lock_guard guard(lock_);
        // Only the clip being worked on, in the run that decided it.
        if (generation != generation_ || queue_.empty() || queue_.front() != clipItem) return false;
        related = related_;
    }
    // Read before the media is replaced: afterwards the clip gives the new path, and
    // relinkSiblings needs the old one.
    const std::string oldPath = clip->mediaFilePath();
    setStatus("Comparing " + clip->fileName());
    clip->setMediaFile(found);
    KXLog("relinked %s to %s", oldPath.c_str(), path.c_str());
    dropFromQueue(clipItem);
    if (related) relinkSiblings(oldPath, path, generation);
    return true;
}

void FileRelinkingController::relinkSiblings(const std::string& oldPath, const std::string& newPath,
                                             uint64_t generation) {
    std::vector<Ref<KXFile>> others;
    {
        std::lock_guard guard(threadLock_);
        // A copy, so changes to the list during the loop do not disturb it.
        others = allMissing_;
    }
    const std::vector<std::string> folders = scopes();
    for (const Ref<KXFile>& item : others) {
        if (cancelled(generation)) return;
        auto clip = std::dynamic_pointer_cast<KXFileClip>(item);
        // Clips that have been linked since the copy was made are passed over.
        if (!clip || clip->status() != kxfilestatus::Missing) continue;
        std::optional<std::string> at = relinkrules::relatedPath(oldPath, newPath, clip->mediaFilePath());
        // Nobody is asked about related clips: a path that does not exist inside the folders just
        // leaves the clip missing. If it is queued, it still gets its own search later.
        if (!at || !relinkrules::existsInsideFolders(*at, folders)) continue;
        Ref<KXFile> media = KXFileManager::fileAtPath(*at);
        if (!media || media->status() == kxfilestatus::Missing || media->isDirectory()) continue;
        KXLog("relinked %s to %s", clip->mediaFilePath().c_str(), at->c_str());
        clip->setMediaFile(media);
        dropFromQueue(clip);
    }
}

// ---- conflicts

void FileRelinkingController::setConflictPresenter(std::function<void(const Conflict&)> presenter) {
    std::lock_guard guard(lock_);
    presenter_ = std::move(presenter);
}

void FileRelinkingController::setOpenPanelRunner(
    std::function<std::string(const std::string&, const std::string&)> runner) {
    std::lock_guard guard(lock_);
    openPanel_ = std::move(runner);
}

std::optional<FileRelinkingController::Conflict> FileRelinkingController::pendingConflict() const {
    std::lock_guard guard(lock_);
    return conflict_;
}

// Blocks the run thread until answer() or cancel() is called. The path is written only when an
// answer came.
FileRelinkingController::Answer FileRelinkingController::ask(const Conflict& conflict, std::string* path,
                                                             uint64_t generation) {
    std::function<void(const Conflict&)> presenter;
    {
        std::lock_guard guard(lock_);
        if (generation != generation_) return Answer::Cancel;
        presenter = presenter_;
        // With nobody to show the conflict to, the clip is skipped; waiting would never end.
        if (!presenter) return Answer::Skip;
        // Set before the presenter is posted, because answer() ignores a reply while no conflict
        // is pending.
        conflict_ = conflict;
        answer_ = Answer::None;
    }
    changed();
    dispatch::async(dispatch::main(), [presenter, conflict] { presenter(conflict); });
    std::unique_lock guard(lock_);
    wake_.wait(guard, [&] { return generation != generation_ || answer_ != Answer::None; });
    // Checked before the answer is read. After a cancel the fields belong to cancel() or to a
    // newer run and are left alone.
    if (generation != generation_) return Answer::Cancel;
    const Answer a = answer_;
    *path = answerPath_;
    answer_ = Answer::None;
    conflict_.reset();
    return a;
}

void FileRelinkingController::answer(Answer a, const std::string& path) {
    {
        std::lock_guard guard(lock_);
        if (!conflict_) return;
        answer_ = a;
        answerPath_ = path;
    }
    wake_.notify_all();
}

void FileRelinkingController::relinkConflictWithPath(const std::string& path) {
    // An empty path counts as a skip.
    answer(path.empty() ? Answer::Skip : Answer::Path, path);
}
void FileRelinkingController::skipConflict() { answer(Answer::Skip, {}); }
void FileRelinkingController::browseForConflict() { answer(Answer::Browse, {}); }

// ---- the missing list

void FileRelinkingController::updateAllMissingClips() {
    Ref<Object> self = weak_from_this().lock();
    if (!self) return;
    Ref<KXPageController> pages = KXPageController::defaultController();
    std::vector<Ref<KXFile>> now = pages ? pages->allMissingClips() : std::vector<Ref<KXFile>>();
    std::vector<Ref<KXFile>> old;
    {
        std::lock_guard guard(threadLock_);
        old.swap(allMissing_);
        allMissing_ = now;
    }
    for (const Ref<KXFile>& c : old)
        if (std::find(now.begin(), now.end(), c) == now.end()) c->removeDelegate(self, false);
    for (const Ref<KXFile>& c : now)
        if (std::find(old.begin(), old.end(), c) == old.end()) c->addDelegate(self, false);
    changed();
}

std::vector<Ref<KXFile>> FileRelinkingController::allMissingClips() const {
    std::lock_guard guard(threadLock_);
    return allMissing_;
}

void FileRelinkingController::fileDidLoad(const Ref<KXFile>& file) {
    {
        std::lock_guard guard(lock_);
        // Counts loads of the current search alone; missing clips report here too, since this
        // object is their delegate.
        if (file && file == search_) ++searchLoads_;
    }
    wake_.notify_all();
}
// Changes no state; it just makes the waiting threads look at their conditions again.
void FileRelinkingController::fileDidChange(const Ref<KXFile>&) { wake_.notify_all(); }

// Loaded is given for the search in progress and NotLoaded for anything else, including a null
// file and the missing clips.
int64_t FileRelinkingController::statusForFile(const Ref<KXFile>& file) {
    std::lock_guard guard(lock_);
    return file && file == search_ ? kxfilestatus::Loaded : kxfilestatus::NotLoaded;
}

// The two locks are taken one after the other, not nested, so this cannot clash with the order
// used in applyFound.
void FileRelinkingController::fileWillBeDeleted(const Ref<KXFile>& file) {
    {
        std::lock_guard guard(threadLock_);
        allMissing_.erase(std::remove(allMissing_.begin(), allMissing_.end(), file), allMissing_.end());
    }
    std::lock_guard guard(lock_);
    // The head stays until its run lets go of it; a clip waiting behind it just leaves.
    if (!queue_.empty() && queue_.front() != file)
        queue_.erase(std::remove(queue_.begin(), queue_.end(), file), queue_.end());
}
