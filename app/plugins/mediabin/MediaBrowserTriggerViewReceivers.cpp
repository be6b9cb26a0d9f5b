// The grid's node receivers: row receivers over a sliding window of clips (transpose), the seven
// navigation receivers, and the gates every value passes first. Handlers run on the thread
// that dispatched the value; they only decide which clip is meant, trigger it and set flags
// that the render pass picks up. They read the page as it is, not the list the grid last drew
// (its reload is queued on the main thread after each change).
#include <cmath>

#include "app/plugins/mediabin/MediaBrowserInspector.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Window.h"

namespace {
// Indexed like kNavKeys, navReceiverAtIndex and slotOfNav: 0 and 1 are bool receivers, 2 to 5
// float, 6 string. A new receiver or a changed order must be carried through all four and
// kNavReceiverCount.
constexpr const char* kNavDescriptions[] = {"%@ Transpose Up",       "%@ Transpose Down",   "%@ Transpose Float",
                                            "%@ Transpose By Index", "%@ Trigger by Float", "%@ Trigger by Index",
                                            "%@ Trigger by Name"};
// These are the keys in saved snapshots. If one is renamed, loadReceivers finds nothing under the
// new key in an older snapshot and leaves that receiver as it was.
constexpr const char* kNavKeys[] = {"transposeUpReceiver",  "transposeDownReceiver",  "transposeByFloatReceiver",
                                    "transposeReceiver",    "triggerByFloatReceiver", "triggerByIndexReceiver",
                                    "triggerByNameReceiver"};
constexpr const char* kRowDescription = "%@ -> Cell Trigger";

// The format must contain %@: without it find returns npos and replace throws. With "Grid 1", "%@
// Transpose Up" becomes "Grid 1 Transpose Up".
std::string described(const char* format, const std::string& d) {
    std::string out(format);
    out.replace(out.find("%@"), 2, d);
    return out;
}

// Truncation toward zero of a value from the network; nothing for NaN or infinities, and far
// values saturate well past any clip count.
std::optional<int64_t> truncated(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    // The clamp has to come before the cast, because converting a double outside the range of
    // int64_t is undefined. 3.9 gives 3, and -0.5 gives 0, not -1.
    return int64_t(std::trunc(std::clamp(x, -1e15, 1e15)));
}

// An index outside the list gives null, which the callers handle like an empty cell.
Ref<KXFile> clipAt(const std::vector<Ref<KXFile>>& clips, int64_t index) {
    return index >= 0 && size_t(index) < clips.size() ? clips[size_t(index)] : nullptr;
}

ReceiverInspectorSlot& slotOfNav(int32_t i) {
    return i < 2   ? BoolNodeReceiver::inspectorInstance()
           : i < 6 ? FloatNodeReceiver::inspectorInstance()
                   : StringNodeReceiver::inspectorInstance();
}
}  // namespace

void MediaBrowserTriggerView::makeNavReceivers() {
    // All seven must exist before the loop below, which uses each one without a null check.
    transposeUpReceiver_ = BoolNodeReceiver::createWithSrc(kNoSrcChosen, false);
    transposeDownReceiver_ = BoolNodeReceiver::createWithSrc(kNoSrcChosen, false);
    transposeByFloatReceiver_ = FloatNodeReceiver::createWithSrc(kNoSrcChosen, false);
    transposeReceiver_ = FloatNodeReceiver::createWithSrc(kNoSrcChosen, false);
    triggerByFloatReceiver_ = FloatNodeReceiver::createWithSrc(kNoSrcChosen, false);
    triggerByIndexReceiver_ = FloatNodeReceiver::createWithSrc(kNoSrcChosen, false);
    triggerByNameReceiver_ = StringNodeReceiver::createWithSrc(kNoSrcChosen, false);
    const Ref<Object> self = selfRef<Object>();
    for (int32_t i = 0; i < kNavReceiverCount; ++i) {
        Ref<KXNodeReceiver> r = navReceiverAtIndex(i);
        r->setDelegate(self);
        r->setEchoAllowed(false);
    }
    for (const Ref<FloatNodeReceiver>& r :
         {transposeByFloatReceiver_, transposeReceiver_, triggerByFloatReceiver_, triggerByIndexReceiver_}) {
        r->setUseNumFX(false);
        r->setScaleFlag(false);
    }
    // These two receive plain clip numbers. The two by-float receivers take a fraction that
    // floatReceiverValueReceived multiplies by the clip count.
    transposeReceiver_->setNormalizedFlag(false);
    triggerByIndexReceiver_->setNormalizedFlag(false);
}

Ref<KXNodeReceiver> MediaBrowserTriggerView::navReceiverAtIndex(int32_t index) const {
    switch (index) {
        case 0: return transposeUpReceiver_;
        case 1: return transposeDownReceiver_;
        case 2: return transposeByFloatReceiver_;
        case 3: return transposeReceiver_;
        case 4: return triggerByFloatReceiver_;
        case 5: return triggerByIndexReceiver_;
        case 6: return triggerByNameReceiver_;
        default: return nullptr;
    }
}

// Inspects the one receiver and releases the others. An index outside the range, such as -1,
// matches none and so releases all of them.
void MediaBrowserTriggerView::inspectNavReceiverAtIndex(int32_t index) {
    for (int32_t i = 0; i < kNavReceiverCount; ++i) {
        Ref<KXNodeReceiver> r = navReceiverAtIndex(i);
        if (!r) continue;
        if (i == index) {
            if (!r->inspected()) slotOfNav(i).inspectThisObject(r);
        } else if (r->inspected()) {
            slotOfNav(i).uninspectThisObject(r.get());
        }
    }
}

void MediaBrowserTriggerView::describeReceivers(const std::string& d) {
    for (int32_t i = 0; i < kNavReceiverCount; ++i)
        if (Ref<KXNodeReceiver> r = navReceiverAtIndex(i)) r->setReceiverDescription(described(kNavDescriptions[i], d));
    for (const Ref<MBTriggerReceiver>& r : triggerRowReceivers())
        r->setReceiverDescription(described(kRowDescription, d));
}

void MediaBrowserTriggerView::tearDownReceivers() {
    for (int32_t i = 0; i < kNavReceiverCount; ++i)
        if (Ref<KXNodeReceiver> r = navReceiverAtIndex(i)) r->prepareToBeDeleted();
    std::vector<Ref<MBTriggerReceiver>> rows;
    {
        std::lock_guard guard(rowReceiversLock_);
        // Swapping empties the list under the lock, so the receivers are torn down without it and
        // rowOf finds none of them any more.
        rows.swap(rowReceivers_);
    }
    for (const Ref<MBTriggerReceiver>& r : rows) r->prepareToBeDeleted();
}

void MediaBrowserTriggerView::saveReceivers(Value& snap) const {
    Value::Array rows;
    // The array keeps the row order, which loadReceivers depends on, since it recreates the rows
    // one after another.
    for (const Ref<MBTriggerReceiver>& r : triggerRowReceivers()) rows.push_back(r->createSnapshot());
    snap.set("triggerRowReceivers", Value(std::move(rows)));
    for (int32_t i = 0; i < kNavReceiverCount; ++i)
        if (Ref<KXNodeReceiver> r = navReceiverAtIndex(i)) snap.set(kNavKeys[i], r->createSnapshot());
}

void MediaBrowserTriggerView::loadReceivers(const Value& snap) {
    // A snapshot with a row array replaces all rows, and an empty array removes them. Without the
    // array the present rows stay.
    if (snap["triggerRowReceivers"].isArray()) {
        removeAllRowReceivers();
        const std::string d = uiDescription();
        for (const Value& entry : snap["triggerRowReceivers"].asArray()) {
            Ref<MBTriggerReceiver> r = createRowReceiver();
            // Creation returns null once the view is deleted, so further entries would fail as
            // well.
            if (!r) break;
            r->setReceiverDescription(described(kRowDescription, d));
            r->loadSnapshot(entry);
        }
    }
    for (int32_t i = 0; i < kNavReceiverCount; ++i)
        if (Ref<KXNodeReceiver> r = navReceiverAtIndex(i); r && snap[kNavKeys[i]].isDictionary())
            r->loadSnapshot(snap[kNavKeys[i]]);
}

// ---- row receivers

Ref<MBTriggerReceiver> MediaBrowserTriggerView::createRowReceiver() {
    if (deleted()) return nullptr;
    Ref<MBTriggerReceiver> r = MBTriggerReceiver::createWithSrc(kNoSrcChosen, false);
    r->setDelegate(selfRef<Object>());
    r->setToggleOnInputFlag(false);
    r->setReceiverDescription(described(kRowDescription, uiDescription()));
    {
        std::lock_guard guard(rowReceiversLock_);
        // Added only when fully set up, because other threads can reach the row as soon as the
        // lock is released.
        rowReceivers_.push_back(r);
    }
    setSpritesNeedUpdate(true);
    requestRedraw();
    refreshInspectorTables();
    return r;
}

void MediaBrowserTriggerView::removeAllRowReceivers() {
    if (deleted()) return;
    std::vector<Ref<MBTriggerReceiver>> gone;
    {
        std::lock_guard guard(rowReceiversLock_);
        gone.swap(rowReceivers_);
    }
    for (const Ref<MBTriggerReceiver>& r : gone) r->prepareToBeDeleted();
    setSpritesNeedUpdate(true);
    needsReloadData_ = true;
    // The weak reference lets the view go away before the main thread gets to the reload; the
    // block then does nothing.
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    dispatch::async(dispatch::main(), [weak] {
        if (Ref<MediaBrowserTriggerView> s = weak.lock()) s->reloadData();
    });
    requestRedraw();
    refreshInspectorTables();
}

void MediaBrowserTriggerView::removeRowReceiverAtIndex(long index) {
    if (deleted()) return;
    Ref<MBTriggerReceiver> gone;
    {
        std::lock_guard guard(rowReceiversLock_);
        // Checked under the same lock as the erase, so the list cannot shrink between the two.
        if (index < 0 || size_t(index) >= rowReceivers_.size()) return;
        gone = rowReceivers_[size_t(index)];
        rowReceivers_.erase(rowReceivers_.begin() + index);
    }
    // The local reference keeps the receiver alive after the erase, so its teardown can run
    // outside the lock.
    gone->prepareToBeDeleted();
    setSpritesNeedUpdate(true);
    requestRedraw();
    refreshInspectorTables();
}

// dropRow is a gap from 0 to count, counted before the row is taken out. With A B C D, from 1 and
// dropRow 3, the target is 2 and the result A C B D.
bool MediaBrowserTriggerView::moveRowReceiver(long from, long dropRow) {
    if (deleted()) return false;
    {
        std::lock_guard guard(rowReceiversLock_);
        const long count = long(rowReceivers_.size());
        if (from < 0 || from >= count || dropRow < 0 || dropRow > count || dropRow == from) return false;
        const long to = from < dropRow ? dropRow - 1 : dropRow;
        Ref<MBTriggerReceiver> moved = rowReceivers_[size_t(from)];
        rowReceivers_.erase(rowReceivers_.begin() + from);
        rowReceivers_.insert(rowReceivers_.begin() + to, moved);
    }
    // A row plays the clip at its own index plus the transpose, so the move gives the rows in
    // between other clips as well.
    statesNeedRefresh_ = true;
    setSpritesNeedUpdate(true);
    requestRedraw();
    return true;
}

long MediaBrowserTriggerView::rowReceiverCount() const {
    std::lock_guard guard(rowReceiversLock_);
    return long(rowReceivers_.size());
}

Ref<MBTriggerReceiver> MediaBrowserTriggerView::rowReceiverAtIndex(long index) const {
    std::lock_guard guard(rowReceiversLock_);
    return index >= 0 && size_t(index) < rowReceivers_.size() ? rowReceivers_[size_t(index)] : nullptr;
}

// Returns a copy, so callers can call into the receivers without holding the lock.
std::vector<Ref<MBTriggerReceiver>> MediaBrowserTriggerView::triggerRowReceivers() const {
    std::lock_guard guard(rowReceiversLock_);
    return rowReceivers_;
}

void MediaBrowserTriggerView::inspectRowReceiverAtIndex(long index) {
    const std::vector<Ref<MBTriggerReceiver>> rows = triggerRowReceivers();
    // The rows share this slot with the two bool navigation receivers. An index that fits no row,
    // such as -1, releases every inspected row.
    ReceiverInspectorSlot& slot = BoolNodeReceiver::inspectorInstance();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (index >= 0 && size_t(index) == i) {
            if (!rows[i]->inspected()) slot.inspectThisObject(rows[i]);
        } else if (rows[i]->inspected()) {
            slot.uninspectThisObject(rows[i].get());
        }
    }
}

// Compares by address. A navigation receiver, or a row that has since been removed, gives -1.
long MediaBrowserTriggerView::rowOf(const BoolNodeReceiver* receiver) const {
    std::lock_guard guard(rowReceiversLock_);
    for (size_t k = 0; k < rowReceivers_.size(); ++k)
        if (rowReceivers_[k].get() == receiver) return long(k);
    return -1;
}

void MediaBrowserTriggerView::markRowDirty(long row) {
    std::lock_guard guard(dirtyLock_);
    dirtyRows_.insert(row);
}

void MediaBrowserTriggerView::refreshInspectorTables() {
    if (!inspected()) return;
    inspectorTablesNeedRefresh_ = true;
    MediaBrowserInspector::shared()->setTablesNeedRefresh();
}

// ---- transpose

void MediaBrowserTriggerView::setTranspose(int64_t t) {
    if (deleted()) return;
    const int64_t R = rowReceiverCount();
    // Without rows there is no window, and this return also keeps the divisions by R below from
    // dividing by zero.
    if (R == 0) {
        transpose_ = 0;
        return;
    }
    const int64_t N = int64_t(clipsToTrigger().size());
    // The start of the last window that still holds a clip. 20 clips and 8 rows give 19 / 8 * 8 =
    // 16; with 16 clips it is 8, as N - 1 avoids an empty window at the end. The max covers an
    // empty list with one row, where the product is -1.
    const int64_t M = currentDirectoryFile() ? std::max<int64_t>(0, (N - 1) / R * R) : 0;
    transpose_ = int32_t(std::clamp<int64_t>(t, 0, M));
    const int64_t cols = columns();
    if (cols <= 0) return;
    const int64_t tr = transpose_.load();
    // first and last are the grid lines that the window covers. With 4 columns, 8 rows and
    // transpose 16 they are 4 and 5.
    const int64_t first = tr / cols;
    const int64_t last = (R + tr - 1) / cols;
    double total = std::ceil(float(N) / float(cols));
    // The number of full grid lines in the window, or 0 when there are fewer rows than columns.
    const int64_t rr = int64_t(float(R) / float(cols));
    // Rounded up to whole windows so that the last one scrolls exactly to the end: 20 clips in 4
    // columns make 5 lines, which become 6 for windows of 2.
    if (rr != 0) total = std::ceil(total / double(rr)) * double(rr);
    const double ratio = total / double(last - first + 1);
    // Less than two windows of lines needs no scrolling. The second test keeps the divisor of
    // position above zero.
    if (ratio < 2.0 || total - double(rr) <= 0) {
        requestRedraw();
        return;
    }
    statesNeedRefresh_ = true;
    // From 0 at the top to 1 at the end. In the same example, transpose 8 gives 2 / 4 = 0.5 and
    // transpose 16 gives 4 / 4 = 1.
    const double position = double(first) / (total - double(rr));
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    dispatch::async(dispatch::main(), [weak, position] {
        if (Ref<MediaBrowserTriggerView> s = weak.lock()) {
            s->setScrollPosition(position);
            s->requestRedraw();
            s->setNeedsDisplay(true);
        }
    });
}

// Both steps move by a whole window and leave the limits to setTranspose: up from 5 with 8 rows
// asks for -3 and gets 0.
void MediaBrowserTriggerView::transposeUp() { setTranspose(int64_t(transpose()) - rowReceiverCount()); }
void MediaBrowserTriggerView::transposeDown() { setTranspose(int64_t(transpose()) + rowReceiverCount()); }

// ---- gates

bool MediaBrowserTriggerView::hasVisibleView() const {
    // Receiver values can arrive on other threads, which get the answer the main thread last
    // stored. The window and the view hierarchy are read on the main thread only.
    if (!dispatch::isMainThread()) return visible_.load();
    const ui::Window* w = window();
    const gfx::Rect v = visibleRect();
    const bool shown = w && w->isVisible() && !isHiddenOrHasHiddenAncestor() && v.size.width > 0 && v.size.height > 0;
    visible_ = shown;
    return shown;
}

void MediaBrowserTriggerView::viewDidMoveToWindow() {
    ThreadedCallbackSpriteView::viewDidMoveToWindow();
    // Called for its side effect: it renews the stored answer that other threads read.
    hasVisibleView();
}

// Returns false when the first part of the path equals the plugin's name. For a plugin named Grid,
// "/Grid/x" and "Grid" give false and "/Grid 2/x" gives true, since whole parts are compared. An
// empty path or plugin name gives true.
bool MediaBrowserTriggerView::isPathSafe(const std::string& path) const {
    if (path.empty()) return true;
    const size_t start = path[0] == '/' ? 1 : 0;
    const size_t end = path.find('/', start);
    const std::string top = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string name = pluginName();
    return name.empty() || top != name;
}

bool MediaBrowserTriggerView::droppedWhileHidden() const { return ignoreReceiversIfNotVisible() && !hasVisibleView(); }

// Reads the list the grid last drew, under its own lock, while the receiver handlers below go by
// clipsToTrigger.
Ref<KXFile> MediaBrowserTriggerView::displayedFileAt(int64_t index) const {
    std::lock_guard guard(listLock_);
    return index >= 0 && size_t(index) < displayed_.size() ? displayed_[size_t(index)] : nullptr;
}

// ---- values

void MediaBrowserTriggerView::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) {
    if (deleted() || !receiver) return;
    if (droppedWhileHidden()) {
        // The value is dropped, but the cell states are still marked as due for a refresh.
        statesNeedRefresh_ = true;
        return;
    }
    // The navigation receivers are told apart by address before any row look-up. They act on true
    // only, so letting a button go does not move the window a second time.
    if (receiver == transposeUpReceiver_.get()) {
        if (value) transposeUp();
        return;
    }
    if (receiver == transposeDownReceiver_.get()) {
        if (value) transposeDown();
        return;
    }
    const long k = rowOf(receiver);
    // The cast holds only for receivers from the row list, so row may be used only once k is known
    // to be 0 or more.
    auto* row = static_cast<MBTriggerReceiver*>(receiver);
    if (value) {
        if (k < 0) return;
        // Row 3 with transpose 8 plays clip 11. The sum is made in 64 bits, and a result past the
        // last clip gives null.
        Ref<KXFile> clip = clipAt(clipsToTrigger(), int64_t(k) + transpose());
        if (!clip || clip->isEmptyFile()) {
            if (ejectOnEmptyClip()) triggerFile(nullptr, true, receiver->srcString());
        } else {
            triggerFile(clip, true, receiver->srcString(), row->layerName());
        }
    } else {
        // Ejecting goes by the source path and comes before the row check, so a row that was
        // removed while its note was held still ends what it started.
        if (stopOnNoteOff()) ejectLayersWithEventPath(receiver->srcString());
        if (k < 0) return;
    }
    statesNeedRefresh_ = true;
    markRowDirty(k);
    requestRedraw();
}

// A toggle carries no value, so each one counts as a press. Rows do nothing here.
void MediaBrowserTriggerView::boolReceiverToggleReceived(BoolNodeReceiver* receiver) {
    if (deleted() || !receiver) return;
    if (droppedWhileHidden()) {
        statesNeedRefresh_ = true;
        return;
    }
    if (receiver == transposeUpReceiver_.get())
        transposeUp();
    else if (receiver == transposeDownReceiver_.get())
        transposeDown();
}

void MediaBrowserTriggerView::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    if (!deleted() && receiver) receiver->resendLastEchoMsg();
}

void MediaBrowserTriggerView::boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) {
    if (deleted()) return;
    refreshInspectorTables();
    requestRedraw();
    (void)receiver;
}

// A missing clip and an empty one are treated alike: they eject if that option is on and otherwise
// trigger nothing.
void MediaBrowserTriggerView::triggerOrEject(const Ref<KXFile>& file, bool retrigger) {
    if (!file || file->isEmptyFile()) {
        if (ejectOnEmptyClip()) triggerFile(nullptr, retrigger);
    } else {
        triggerFile(file, retrigger);
    }
    requestRedraw();
}

void MediaBrowserTriggerView::floatReceiverValueReceived(FloatNodeReceiver* receiver, double x) {
    // Values are also ignored during a preset or snapshot load, when the pages and layers may be
    // changing.
    if (deleted() || !receiver || droppedWhileHidden() || presetLoading() || snapshotLoading()) return;
    const std::optional<int64_t> whole = truncated(x);
    // The shown clips: a search filters them, and every index here is one of theirs.
    const std::vector<Ref<KXFile>> clips = clipsToTrigger();
    const int64_t N = int64_t(clips.size());
    if (receiver == transposeReceiver_.get()) {
        // A value that is not finite leaves the transpose unchanged; one out of range is limited
        // by setTranspose.
        if (whole) setTranspose(*whole);
        requestRedraw();
    } else if (receiver == transposeByFloatReceiver_.get()) {
        // The fraction marks the end of the window, hence the subtraction. With 20 clips and 8
        // rows, 1.0 gives 12 and 0.5 gives 2, while 0.2 gives -4, which setTranspose raises to 0.
        if (std::optional<int64_t> t = truncated(double(N) * x - double(rowReceiverCount()))) setTranspose(*t);
        requestRedraw();
    } else if (receiver == triggerByFloatReceiver_.get()) {
        // A value that arrives while another trigger holds the lock is dropped rather than waited
        // for, so the sending thread is not blocked. Trigger by index uses the same lock.
        std::unique_lock guard(triggerLock_, std::try_to_lock);
        if (!guard.owns_lock()) return;
        // With 20 clips, 0.5 gives index 10 and 0.99 gives 19, the last one.
        const std::optional<int64_t> index = truncated(double(N) * x);
        triggerOrEject(index ? clipAt(clips, *index) : nullptr, false);
    } else if (receiver == triggerByIndexReceiver_.get()) {
        // A value that is not finite has no index and goes the way of an empty cell.
        Ref<KXFile> clip = whole ? clipAt(clips, *whole) : nullptr;
        std::unique_lock guard(triggerLock_, std::try_to_lock);
        if (!guard.owns_lock()) return;
        triggerOrEject(clip, true);
    }
}

void MediaBrowserTriggerView::stringReceiverValueReceived(StringNodeReceiver* receiver, const std::string& name) {
    if (deleted() || receiver != triggerByNameReceiver_.get()) return;
    // The name must match exactly, including case. The loop does not stop at the first match, so
    // clips that share the name are all triggered, in list order.
    for (const Ref<KXFile>& f : clipsToTrigger())
        if (f && !f->isEmptyFile() && f->fileName() == name) triggerFile(f, true);
}
