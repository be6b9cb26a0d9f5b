#pragma once
// The pop-up model of a media bin's controls: a list of titles (with an optional represented
// object each), one selected index or none (-1) and an action sent when a selection is made
// with output; a change handler hears every change of the titles or the selection (on the
// changing thread, outside the lock), so a view can follow. Its snapshot is {"selectedTitle", "selectedIndex"}; loading selects the saved
// title when it is listed, else the saved index when it is in range. Any thread.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class MBPopUp : public Object {
    friend struct ::ObjectFactory;

public:
    using Action = std::function<void(MBPopUp& popUp)>;
    static Ref<MBPopUp> make() { return makeObject<MBPopUp>(); }

    void setAction(Action action);
    void setChangeHandler(std::function<void()> handler);
    std::string uiItemDescription() const;
    void setUIItemDescription(const std::string& description);

    // Replaces the items; the selection follows its title, or is cleared when it is gone.
    void setItemTitles(const std::vector<std::string>& titles);
    std::vector<std::string> itemTitles() const;
    long numberOfItems() const;
    long selectedItemIndex() const;
    std::string selectedTitle() const;
    // Selects and, with output, sends the action. False when nothing of that title or index.
    bool selectItemWithTitle(const std::string& title, bool output = true);
    bool selectItemAtIndex(long index, bool output = true);
    void sendAction();

    Value createSnapshot() const;
    // Selects as saved and sends the action.
    void loadSnapshot(const Value& snap);

protected:
    MBPopUp() = default;

private:
    mutable std::mutex lock_;
    std::vector<std::string> titles_;
    long selected_ = -1;
    std::string description_;
    Action action_;
    std::function<void()> changed_;
    void notifyChange();
};
