// The grid's data senders, which announce every trigger, and the clip states of its row
// receivers, which the state sender shows on a controller's pads. States are computed on the
// render pass and when the view draws, never in a receiver callback.
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/render/layers/Layer.h"

// ---- senders

std::vector<Ref<DataSender>> MediaBrowserTriggerView::senderArray() const { return senders_->lockCreateArrayCopy(); }

// The new sender reports to this view, which is handed over as its delegate. Null comes back when
// the view is deleted or the sender cannot be made, so callers test the result.
Ref<DataSender> MediaBrowserTriggerView::createNewSender() {
    if (deleted()) return nullptr;
    Ref<DataSender> sender =
        DataSender::createWithDelegate(std::dynamic_pointer_cast<DataSenderDelegateProtocol>(selfRef<Object>()));
    if (!sender) return nullptr;
    sender->setOscSenderTypes(OSCSenderType::Int | OSCSenderType::Float | OSCSenderType::String);
    sender->setOscSenderType(OSCSenderType::Float);
    sender->setMidiSenderTypes(MIDISenderType::NoteRange | MIDISenderType::Controller);
    sender->setMidiSenderType(MIDISenderType::NoteRange);
    sender->setDmxSenderTypes(DMXSenderType::ChannelValue);
    sender->setDmxSenderType(DMXSenderType::ChannelValue);
    // The sender joins the list after its types are set, so a copy of the list taken meanwhile
    // holds no half-configured sender.
    senders_->lockAddObject(sender);
    refreshInspectorTables();
    return sender;
}

void MediaBrowserTriggerView::deleteAllSenders() {
    if (deleted()) return;
    // The copy keeps the senders alive once the list is emptied, so they are torn down after they
    // can no longer be found through it.
    std::vector<Ref<DataSender>> gone = senders_->lockCreateArrayCopy();
    senders_->lockRemoveAllObjects();
    for (const Ref<DataSender>& s : gone) s->prepareToBeDeleted();
    refreshInspectorTables();
}

void MediaBrowserTriggerView::deleteSenderAtIndex(long index) {
    if (deleted()) return;
    Ref<DataSender> gone = senders_->lockTakeObjectAtIndex(index);
    if (!gone) return;
    gone->prepareToBeDeleted();
    refreshInspectorTables();
}

// A negative index matches no sender and so uninspects whichever are inspected.
void MediaBrowserTriggerView::inspectSenderAtIndex(long index) {
    long i = 0;
    for (const Ref<DataSender>& ds : senderArray()) {
        // The counter moves on before the null test below, so a sender without a current one still
        // takes up its position. With index 1 and three senders, the second is wanted and the
        // others are not.
        const bool wanted = index >= 0 && i++ == index;
        Ref<MIDIOSCDMXSender> s = ds->currentSender();
        if (!s) continue;
        if (wanted && !s->inspected())
            s->classInspector().inspectThisObject(s);
        else if (!wanted && s->inspected())
            s->classInspector().uninspectThisObject(s.get());
    }
}

// Unlike deleteAllSenders this has no test for a deleted view and refreshes no inspector table, so
// it also does its work when the view is already marked deleted.
void MediaBrowserTriggerView::tearDownSenders() {
    std::vector<Ref<DataSender>> gone = senders_->lockCreateArrayCopy();
    senders_->lockRemoveAllObjects();
    for (const Ref<DataSender>& s : gone) s->prepareToBeDeleted();
    if (stateSender_) stateSender_->prepareToBeDeleted();
}

void MediaBrowserTriggerView::saveSenders(Value& snap) const {
    Value::Array list;
    for (const Ref<DataSender>& s : senderArray()) list.push_back(s->createSnapshot());
    snap.set("senderArray", Value(std::move(list)));
}

void MediaBrowserTriggerView::loadSenders(const Value& snap) {
    // A snapshot without the list keeps the present senders, while an empty list removes them.
    if (!snap["senderArray"].isArray()) return;
    deleteAllSenders();
    for (const Value& entry : snap["senderArray"].asArray())
        if (Ref<DataSender> s = createNewSender()) s->loadSnapshot(entry);
}

// ---- clip states

void MediaBrowserTriggerView::updateAllReceiverStates() {
    if (deleted()) return;
    const std::vector<Ref<MBTriggerReceiver>> rows = triggerRowReceivers();
    const std::vector<Ref<KXFile>> shown = displayedFiles();
    Ref<Layer> layer = currentLayer();
    const std::string current = layer ? layer->layerNameString() : std::string();
    const int64_t t = transpose();
    std::vector<int32_t> states;
    states.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Row i shows clip i + transpose. With a transpose of 8, row 0 shows clip 8; with -2, rows
        // 0 and 1 fall on -2 and -1 and stay empty.
        const int64_t index = int64_t(i) + t;
        const Ref<KXFile> clip = index >= 0 && size_t(index) < shown.size() ? shown[size_t(index)] : nullptr;
        int32_t state = kClipStateEmpty;
        if (clip) {
            Ref<MBLayerItem> item = layerItemForFilePath(clip->filePath());
            const std::vector<std::string> users = clip->delegateDisplayNames();
            const int64_t status = clip->status();
            // The order of the tests decides: a clip that waits on a layer shows as queued even
            // while it plays, and ready is left for a loaded clip that no one uses. A clip that is
            // not loaded keeps the empty state.
            if (item && item->active() && item->waitingForTrigger())
                state = kClipStateQueued;
            else if (!users.empty())
                state = layer && std::find(users.begin(), users.end(), current) != users.end()
                            ? kClipStatePlayingHere
                            : kClipStatePlayingElsewhere;
            else if ((status == kxfilestatus::Loaded || status == kxfilestatus::LoadedAndCached) &&
                     !clip->isEmptyFile())
                state = kClipStateReady;
        }
        // One state is pushed per row, empty rows included, because the state sender pairs
        // receivers and states by position.
        states.push_back(state);
    }
    {
        std::lock_guard guard(statesLock_);
        states_ = states;
    }
    if (stateSender_) stateSender_->updateReceivers(std::vector<Ref<KXNodeReceiver>>(rows.begin(), rows.end()), states);
}

std::vector<int32_t> MediaBrowserTriggerView::receiverStates() const {
    std::lock_guard guard(statesLock_);
    return states_;
}

void MediaBrowserTriggerView::updateDirtyStateForFile(const Ref<KXFile>& file) {
    if (!file || deleted()) return;
    const std::vector<Ref<KXFile>> shown = displayedFiles();
    const auto it = std::find(shown.begin(), shown.end(), file);
    if (it == shown.end()) return;
    // The clip's place is turned back into a row. With a transpose of 4 and 8 receivers, clip 6
    // marks row 2 and clip 12 is outside the rows and marks nothing.
    const long a = long(it - shown.begin()), t = transpose();
    if (a >= t && a < t + rowReceiverCount()) markRowDirty(a - t);
}

bool MediaBrowserTriggerView::statesPending() const {
    if (statesNeedRefresh_.load()) return true;
    std::lock_guard guard(dirtyLock_);
    return !dirtyRows_.empty();
}

std::set<long> MediaBrowserTriggerView::dirtyReceiverIndexes() const {
    std::lock_guard guard(dirtyLock_);
    return dirtyRows_;
}

// Marks made while the states are computed stay for the next pass: they are taken first.
void MediaBrowserTriggerView::refreshStatesIfMarked() {
    bool marked = statesNeedRefresh_.exchange(false);
    {
        std::lock_guard guard(dirtyLock_);
        marked = !dirtyRows_.empty() || marked;
        dirtyRows_.clear();
    }
    // One marked row is enough to compute the states of the whole grid; the row numbers themselves
    // are not used here.
    if (marked) updateAllReceiverStates();
}
