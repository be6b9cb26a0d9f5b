// UIBuilder: the DMX receiver element, made by the devices layer; each update marks the key.

#include "app/effects/coreimage/UIBuilder.h"
#include "platform/foundation/Log.h"

// The default is an empty DMXReceiverParts, so until a maker is installed the creation below ends
// at its check for an element and channels.
Hook<UIBuilder::DMXReceiverParts(std::function<void()> updated)> UIBuilder::dmxReceiverMaker{
    "UIBuilder::dmxReceiverMaker", UIBuilder::DMXReceiverParts{}};

Ref<ElementBox> UIBuilder::createDMXReceiverElementForKey(const std::string& key) {
    if (objectDeleted() || key.empty() || !isKeyUnique(key)) {
        KXLog("\t\terr: %s - refused the key \"%s\"", "-[UIBuilder createDMXReceiverElementForKey:]", key.c_str());
        return nullptr;
    }
    // Held weakly, so that the callback does not keep the builder alive, however long the receiver
    // holds on to it.
    WeakRef<UIBuilder> weak = selfRef<UIBuilder>();
    DMXReceiverParts parts = dmxReceiverMaker([weak, key] {
        Ref<UIBuilder> builder = weak.lock();
        // A key that is still unique has no item: an update that comes before addItem() or after
        // the item is gone marks nothing.
        if (builder && !builder->objectDeleted() && !builder->isKeyUnique(key)) builder->markTriggered(key, CIValue());
    });
    // The element and the channel reader are both required; the pop-up and the delegate may be
    // missing.
    if (!parts.element || !parts.channels) {
        KXLog("\t\terr: %s - no DMX receiver element here", "-[UIBuilder createDMXReceiverElementForKey:]");
        if (parts.element) parts.element->prepareToBeDeleted();
        return nullptr;
    }
    parts.element->setKey(key);
    parts.element->setTitle("Choose DMX Universe");
    const Ref<ElementBox> element = parts.element;
    return addItem(key, Item{.kind = Kind::DMXReceiver,
                             .element = element,
                             .elementDelegate = std::move(parts.delegate),
                             .dmxPopUp = std::move(parts.popUp),
                             .dmxChannels = std::move(parts.channels)})
               ? element
               : nullptr;
}

std::vector<float> UIBuilder::dmxChannelsForKey(const std::string& key) const {
    std::function<std::vector<float>()> channels;
    {
        std::lock_guard lock(lock_);
        const auto it = items_.find(key);
        if (it == items_.end() || !it->second.dmxChannels) return {};
        // Copied under the lock and called after it is released, so the reader can take locks or
        // call the builder without deadlocking on lock_.
        channels = it->second.dmxChannels;
    }
    return channels();
}

// Null for an unknown key and for an item made without a pop-up.
Ref<PopUpButtonUIObject> UIBuilder::dmxReceiverPopUpForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    const auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.dmxPopUp;
}
