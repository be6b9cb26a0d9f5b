/*
 * Runs the echo controls of the receiver inspectors and applies source choices to the receivers.
 * Clicks enter through echoItemUsed and go straight to the inspected receivers; changes of the
 * MIDI setup or OSC outputs arrive as notifications, hop to the main thread, rebuild one menu and
 * request a refresh. showEcho reduces the receivers' settings to shared values and fills the
 * pop-up from the matching menu. echoDestPUBContents_ records which source kind the pop-up's items
 * belong to, so they are replaced only when the kind or a menu changes.
 */
#include "app/control/inspectors/KXNodeReceiverInspector.h"

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/control/senders/SenderOutputs.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

KXNodeReceiverInspector::KXNodeReceiverInspector() : MarkingInspector(false) {}

void KXNodeReceiverInspector::markInspected(const Ref<Object>& obj, bool on) {
    if (auto r = std::dynamic_pointer_cast<KXNodeReceiver>(obj)) r->setInspected(on);
}

void KXNodeReceiverInspector::installInSlot(ReceiverInspectorSlot& slot) {
    auto self = selfRef<KXNodeReceiverInspector>();
    // The observers hold the inspector weakly, as the slot's hook does; a queued block holds it
    // strongly just until it has run.
    WeakRef<KXNodeReceiverInspector> weak = self;
    auto& center = NotificationCenter::defaultCenter();
    midiObserver_ = center.addObserver(kMIDISetupChangedNotification, nullptr, [weak](const Notification&) {
        if (auto i = weak.lock()) dispatch::asyncMainOrNow([i] { i->midiSetupChangedNotification(); });
    });
    oscObserver_ = center.addObserver(kOSCOutPortsChangedNotification, nullptr, [weak](const Notification&) {
        if (auto i = weak.lock()) dispatch::asyncMainOrNow([i] { i->oscOutputsChangedNotification(); });
    });
    InspectorChainManager::registerInspectorObject(self);
    // The hook is typed on this base class, and virtual dispatch carries its calls to the derived
    // inspector.
    slot.set(std::make_shared<InspectorSlotHook<KXNodeReceiverInspector>>(self));
}

void KXNodeReceiverInspector::prepareToBeDeleted() {
    // A second call must do nothing. The observer tokens go before the base class takes the
    // inspector apart.
    if (deleted()) return;
    midiObserver_.reset();
    oscObserver_.reset();
    InspectorObject::prepareToBeDeleted();
}

void KXNodeReceiverInspector::awakeFromNib() {
    inspectoritems::preventClickInspect(echoDestPUB);
    InspectorObject::awakeFromNib();
}

void KXNodeReceiverInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    inspectoritems::describe(echoDestPUB, uiItemDescription() + " -> Echo Dest.");
}

std::vector<Ref<KXNodeReceiver>> KXNodeReceiverInspector::receivers() const {
    std::vector<Ref<KXNodeReceiver>> out;
    for (const auto& o : inspectedObjects()->lockCreateArrayCopy())
        if (auto r = std::dynamic_pointer_cast<KXNodeReceiver>(o)) out.push_back(r);
    return out;
}

void KXNodeReceiverInspector::echoItemUsed(Object* sender) {
    if (deleted() || !sender) return;
    auto rs = receivers();
    if (echoToggle && sender == echoToggle.get()) {
        // A mixed switch reads as on, so the first click on it enables echo for all of them.
        const bool on = inspectorcontrols::switchIsOn(*echoToggle);
        for (const auto& r : rs) r->setEchoEnabled(on);
    } else if (const InspectorItemPopUp* dest = inspectoritems::popUp(echoDestPUB);
               dest && sender == echoDestPUB.get()) {
        const std::string title = dest->selectedTitle();
        for (const auto& r : rs) {
            r->setEchoOutPortName(title);
            // Picking a destination also turns echo on, whatever the switch showed.
            r->setEchoEnabled(true);
        }
    }
}

Ref<ui::Menu> KXNodeReceiverInspector::makeDestMenu(const std::vector<std::string>& titles) {
    auto menu = ui::Menu::initWithTitle("");
    menu->setAutoenablesItems(false);
    // Entry 0 stands for no destination; showEcho falls back to it when a name isn't found.
    menu->addItemWithTitle(kNotSelectedTitle);
    for (const auto& t : titles) menu->addItemWithTitle(t);
    return menu;
}

void KXNodeReceiverInspector::midiSetupChangedNotification() {
    std::vector<std::string> names;
    if (auto outputs = SenderOutputs::shared())
        for (const auto& d : outputs->midiDestinations())
            if (d) names.push_back(d->fullName());
    echoMIDIDestMenu_ = makeDestMenu(names);
    // Clears the record of what the pop-up holds. Otherwise showEcho would see the same source
    // kind and keep the old titles.
    echoDestPUBContents_ = 0;
    setNeedsRefresh(true);
}

void KXNodeReceiverInspector::oscOutputsChangedNotification() {
    std::vector<std::string> labels;
    if (auto outputs = SenderOutputs::shared())
        for (const auto& p : outputs->oscOutputs())
            if (p) labels.push_back(p->portLabel());
    echoOSCDestMenu_ = makeDestMenu(labels);
    echoDestPUBContents_ = 0;
    setNeedsRefresh(true);
}

void KXNodeReceiverInspector::buildEchoMenusIfNeeded() {
    if (echoMIDIDestMenu_ || echoOSCDestMenu_) return;
    midiSetupChangedNotification();
    oscOutputsChangedNotification();
}

void KXNodeReceiverInspector::showEcho(const std::vector<Ref<KXNodeReceiver>>& rs, int64_t srcType) {
    InspectorItemPopUp* dest = inspectoritems::popUp(echoDestPUB);
    if (!echoToggle || !dest) return;
    inspectorcontrols::Shared<bool> capable, allowed, enabled;
    inspectorcontrols::Shared<std::string> portName;
    for (const auto& r : rs) {
        capable.add(r->echoCapable());
        allowed.add(r->echoAllowed());
        enabled.add(r->echoEnabled());
        portName.add(r->echoOutPortName());
    }
    // A mixed or empty result is nullopt, which doesn't equal true. With one capable receiver and
    // one not, capable is mixed and both controls hide.
    const bool show = capable.common() == true && allowed.common() == true;
    echoToggle->setHidden(!show);
    echoDestPUB->setHidden(!show);
    if (!show) return;
    if (srcType == kNodeReceiverSrcMIDI || srcType == kNodeReceiverSrcOSC) {
        dest->setItemEnabled(true);
        if (echoDestPUBContents_ != srcType) {
            const auto& kept = srcType == kNodeReceiverSrcMIDI ? echoMIDIDestMenu_ : echoOSCDestMenu_;
            // Held here: a menu made for the loop would die before the loop reads its items.
            const Ref<ui::Menu> menu = kept ? kept : makeDestMenu({});
            std::vector<std::string> titles;
            for (const auto& item : menu->items()) titles.push_back(item->title());
            dest->setItemTitles(titles);
            echoDestPUBContents_ = srcType;
        }
    } else {
        // For another source kind the old items stay, unusable, and echoDestPUBContents_ still
        // describes them.
        dest->setItemEnabled(false);
    }
    inspectorcontrols::showState(*echoToggle, enabled);
    auto name = portName.common();
    // The lookup must follow the refill above, since it searches the new titles. Differing names,
    // an empty name or a port that is gone give -1 and show entry 0.
    const long at = name && !name->empty() ? dest->indexOfTitle(*name) : -1;
    dest->showIndex(at < 0 ? 0 : at);
}

void KXNodeReceiverInspector::applyChosenSource(const std::vector<Ref<KXNodeReceiver>>& rs,
                                                const std::optional<std::string>& address) {
    for (const auto& r : rs) {
        if (address) {
            r->setSrcString(*address);
            r->setEnabled(true);
        } else {
            // The order mirrors the branch above: the address goes in before enabling and comes
            // out after disabling, so a receiver isn't left enabled on the placeholder.
            r->setEnabled(false);
            r->setSrcString(kNoSrcChosen);
        }
    }
}

void KXNodeReceiverInspector::startDetect(const std::vector<Ref<KXNodeReceiver>>& rs, ReceiverDetectKind kind) {
    for (const auto& r : rs) r->startDetect(kind);
}

void KXNodeReceiverInspector::endEditing() {
    if (auto view = objectView())
        if (auto* w = view->window()) w->makeFirstResponder(view.get());
}
