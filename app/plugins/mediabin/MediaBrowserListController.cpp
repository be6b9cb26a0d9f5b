/*
 * Holds a wished-for name and a weak reference to the bin that matches it. Picks from the pop-up,
 * restored snapshots and direct calls all meet in setName, which stores the wish, looks the name
 * up among the project's plugins, refills the pop-up and tells the delegate. The create, rename
 * and delete notifications then correct the match: they refill the pop-up each time, but tell the
 * delegate only when the match or its name changes.
 */
#include "app/plugins/mediabin/MediaBrowserListController.h"

#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/mediabin/MediaBrowser.h"

namespace {
constexpr const char* kNone = "-";
}

Ref<MediaBrowserListController> MediaBrowserListController::make() {
    Ref<MediaBrowserListController> c = makeObject<MediaBrowserListController>();
    WeakRef<MediaBrowserListController> weak = c;
    auto on = [&](const char* name, void (MediaBrowserListController::*fn)(const Ref<MediaBrowser>&)) {
        // The handler captures the controller weakly, so a subscription does not keep it alive; a
        // notification whose object is no media bin is dropped by the cast.
        c->tokens_.push_back(
            NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak, fn](const Notification& n) {
                Ref<MediaBrowserListController> self = weak.lock();
                Ref<MediaBrowser> bin = std::dynamic_pointer_cast<MediaBrowser>(n.object);
                if (self && bin && !self->deleted()) ((*self).*fn)(bin);
            }));
    };
    on(kMediaBrowserCreatedNotification, &MediaBrowserListController::browserCreated);
    on(kMediaBrowserRenamedNotification, &MediaBrowserListController::browserRenamed);
    on(kMediaBrowserDeletedNotification, &MediaBrowserListController::browserDeleted);
    return c;
}

void MediaBrowserListController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    tokens_.clear();
    delegate_.reset();
    selected_.reset();
    if (popUp_) popUp_->setAction(nullptr);
}

Value MediaBrowserListController::createSnapshot() const {
    Value snap = Value::dictionary({});
    if (hasDesired_) snap.set("name", Value(desiredName_));
    if (popUp_) snap.set("pop", popUp_->createSnapshot());
    return snap;
}

void MediaBrowserListController::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    // The name goes first: setName refills the menu for a new name, so its titles are there before
    // the pop-up loads its own state.
    if (snap["name"].isString()) setName(snap["name"].toString());
    if (popUp_ && snap.has("pop")) popUp_->loadSnapshotAndOutput(snap["pop"], false);
}

void MediaBrowserListController::choose(const Ref<MediaBrowser>& bin) {
    selected_ = bin;
    name_ = bin ? bin->pluginName() : std::string();
}

void MediaBrowserListController::tell() {
    if (Ref<MBListDelegateProtocol> d = delegate()) d->mediaBrowserTargetChanged(this);
}

void MediaBrowserListController::setName(const std::string& n) {
    // hasDesired_ tells "no wish yet" from a wish for an empty name: the first setName with an
    // empty string goes through, a second one returns here.
    if (deleted() || (hasDesired_ && desiredName_ == n)) return;
    desiredName_ = n;
    hasDesired_ = true;
    // The old choice is dropped before the lookup, so an unknown name, or a plugin that is no
    // media bin, leaves none chosen.
    choose(nullptr);
    if (Ref<MediaBrowser> bin = std::dynamic_pointer_cast<MediaBrowser>(ProjPlugins::findPluginNamed(n))) choose(bin);
    updatePopUpButton();
    tell();
}

void MediaBrowserListController::setPopUpButton(const Ref<PopUpButtonUIObject>& popUp) {
    if (deleted()) return;
    if (popUp_) popUp_->setAction(nullptr);
    popUp_ = popUp;
    if (!popUp_) return;
    bindModelAction(popUp_, selfRef<MediaBrowserListController>(),
                    [](MediaBrowserListController& c, PopUpButtonUIObject&) { c.popUpButtonUsed(); });
    updatePopUpButton();
}

void MediaBrowserListController::popUpButtonUsed() {
    // The dash entry takes the same path: "-" becomes the desired name, and with no bin called
    // that the choice is empty.
    if (!deleted() && popUp_) setName(popUp_->titleOfSelectedItem());
}

void MediaBrowserListController::updatePopUpButton() {
    if (deleted() || !popUp_) return;
    std::vector<std::string> titles{kNone};
    for (const std::string& n : MediaBrowser::mediaBrowsersNamesArray()) titles.push_back(n);
    popUp_->removeAllItems();
    popUp_->addItemsWithTitles(titles);
    Ref<MediaBrowser> bin = selectedBrowser();
    popUp_->selectItemWithTitle(bin ? bin->pluginName() : std::string(kNone), false);
}

void MediaBrowserListController::setDelegate(const Ref<MBListDelegateProtocol>& d) {
    delegate_.reset();
    if (!deleted()) delegate_ = d;
}

void MediaBrowserListController::browserCreated(const Ref<MediaBrowser>& bin) {
    // A bin is named after it is announced: its name is looked at again when it is renamed.
    if (!selectedBrowser() && hasDesired_ && bin->pluginName() == desiredName_) {
        choose(bin);
        tell();
    }
    updatePopUpButton();
}

void MediaBrowserListController::browserRenamed(const Ref<MediaBrowser>& bin) {
    if (bin == selectedBrowser()) {
        // The wish follows the rename: if "A" is chosen and becomes "B", a later snapshot stores
        // "B".
        name_ = desiredName_ = bin->pluginName();
        tell();
    } else if (!selectedBrowser() && hasDesired_ && bin->pluginName() == desiredName_) {
        choose(bin);
        tell();
    }
    updatePopUpButton();
}

void MediaBrowserListController::browserDeleted(const Ref<MediaBrowser>& bin) {
    if (bin == selectedBrowser()) {
        // desiredName_ stays, so a later bin that takes the name is adopted again.
        choose(nullptr);
        tell();
    }
    updatePopUpButton();
}
