/*
 * Keeps the list of network inputs in step with the sources the finder reports. Notifications from
 * the finder's thread are turned into main-thread calls that add or remove inputs, matched by
 * source name, or sort the list and reload the table. The inputs live in the shared list of their
 * kind, not in this object. make() must register its observers before it starts the finder, and
 * teardown undoes this in the same order.
 */
#include "app/video_io/NDIVidInputsCtrlr.h"

#include <algorithm>

#include "app/video_io/NDIInput.h"
#include "app/video_io/NDIInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

Ref<NDIVidInputsCtrlr> NDIVidInputsCtrlr::make() {
    Ref<NDIVidInputsCtrlr> c = makeObject<NDIVidInputsCtrlr>();
    c->build(kNDIInputRunningChangedNotification);
    // Name and running switch only.
    if (Ref<ui::TableColumn> status = c->tableView()->tableColumnWithIdentifier(kStatusColumn))
        c->tableView()->removeTableColumn(status);
    WeakRef<NDIVidInputsCtrlr> weak = c;
    // Wraps a member function as an observer. The name is copied out of the notification before
    // the hop to the main thread, and the weak reference lets a block that is still queued run
    // harmlessly after the list has gone.
    auto onMain = [weak](void (NDIVidInputsCtrlr::*fn)(const std::string&)) {
        return [weak, fn](const Notification& n) {
            const Value& name = n.userInfo[kKXNDIServerNameKey];
            if (!name.isString()) return;
            dispatch::async(dispatch::main(), [weak, fn, source = name.asString()] {
                if (Ref<NDIVidInputsCtrlr> self = weak.lock(); self && !self->objectDeleted())
                    (self.get()->*fn)(source);
            });
        };
    };
    // Observers come before start() and before the sweep of known names below, so a source found
    // in between is not missed. One seen both ways is added once, as serverAdded skips a source
    // name that is already listed.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    c->finderTokens_.push_back(
        center.addObserver(kKXNDIServerCreatedNotification, nullptr, onMain(&NDIVidInputsCtrlr::serverAdded)));
    c->finderTokens_.push_back(
        center.addObserver(kKXNDIServerDeletedNotification, nullptr, onMain(&NDIVidInputsCtrlr::serverRemoved)));
    c->finderTokens_.push_back(
        center.addObserver(kKXNDIServersUpdatedNotification, nullptr, [weak](const Notification&) {
            dispatch::async(dispatch::main(), [weak] {
                if (Ref<NDIVidInputsCtrlr> self = weak.lock(); self && !self->objectDeleted()) self->serversChanged();
            });
        }));
    std::vector<std::string> addresses;
    for (const Value& v : UserDefaults::standard().arrayForKey("ndiExtIPs"))
        if (v.isString()) addresses.push_back(v.asString());
    // The extra addresses are handed over before the finder starts, so its first search has them.
    // Entries that are not strings are skipped.
    KXNDIServerFinder::setIPAddressArray(addresses);
    KXNDIServerFinder::start();
    // Sources found before the list existed.
    for (const std::string& name : allServerNames()) c->serverAdded(name);
    c->serversChanged();
    return c;
}

std::vector<std::string> NDIVidInputsCtrlr::allServerNames() { return KXNDIServerFinder::allServerNames(); }

void NDIVidInputsCtrlr::serverAdded(const std::string& sourceName) {
    const auto names = allServerNames();
    // This runs some time after the announcement, so the finder is asked again whether the source
    // still exists.
    if (std::find(names.begin(), names.end(), sourceName) == names.end()) return;  // gone again
    const auto& list = ProjVideoInputs::listOfKind(LiveInputKind::NDI);
    for (const Ref<LiveInput>& input : list->lockCreateArrayCopy())
        if (input->deviceName() == sourceName) return;
    if (Ref<NDIInput> input = NDIInput::initWithServerName(sourceName)) list->lockAddObject(input);
}

void NDIVidInputsCtrlr::serverRemoved(const std::string& sourceName) {
    const auto& list = ProjVideoInputs::listOfKind(LiveInputKind::NDI);
    std::vector<Ref<LiveInput>> removed;
    list->wrlock();
    for (const Ref<LiveInput>& input : list->array())
        if (input->deviceName() == sourceName) removed.push_back(input);
    // Matches are gathered first and removed in a second loop, because removing inside the first
    // would change the array being walked.
    for (const Ref<LiveInput>& input : removed) list->removeObject(input);
    list->unlock();
    // Stopped and torn down with no lock held: stopping posts notifications.
    for (const Ref<LiveInput>& input : removed) {
        input->stop();
        input->prepareToBeDeleted();
    }
}

void NDIVidInputsCtrlr::serversChanged() {
    // Sorted before the reload, so the table shows the new order; the selection is then handled
    // again because rows may have moved.
    ProjVideoInputs::listOfKind(LiveInputKind::NDI)->lockSortUsingComparator(LiveInput::JEXONameCompare);
    reloadData();
    tableViewSelectionDidChange(tableView().get());
    NotificationCenter::defaultCenter().post(kNDIInputDevicesReloadedNotification, selfRef<Object>());
}

void NDIVidInputsCtrlr::tableViewSelectionDidChange(ui::TableView* table) {
    VidInputsListCtrlr::tableViewSelectionDidChange(table);
    if (objectDeleted()) return;
    auto* input = dynamic_cast<NDIInput*>(selectedInput().get());
    Ref<NDIInputController> tab = input ? input->controller() : nullptr;
    // With no network input selected, or with its tab already open in a window, the inspector is
    // cleared so that it does not show the tab of an earlier selection.
    if (!tab || tab->dragTabWindow()) {
        NDIInputController::uninspectAll();
        return;
    }
    NDIInputController::inspectThisObject(tab);
}

void NDIVidInputsCtrlr::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Observers go first, so stopping the finder cannot call back into a list that is being torn
    // down.
    for (const NotificationToken& t : finderTokens_) NotificationCenter::defaultCenter().removeObserver(t);
    finderTokens_.clear();
    KXNDIServerFinder::stop();  // its thread ends with the list
    VidInputsListCtrlr::prepareToBeDeleted();
}
