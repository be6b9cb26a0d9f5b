#pragma once
// Lets another panel pick a media bin by name from a pop-up ("-" and every bin's name), and
// keeps the choice while bins are made, renamed and deleted: the name asked for is remembered
// while no bin has it and adopted by the first bin that does. The delegate hears every change
// of the chosen bin. Main thread (bins announce themselves there).

#include <string>
#include <vector>

#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/NotificationCenter.h"

class MediaBrowser;
class MediaBrowserListController;

class MBListDelegateProtocol {
public:
    virtual ~MBListDelegateProtocol() = default;
    virtual void mediaBrowserTargetChanged(MediaBrowserListController* list) = 0;
};

class MediaBrowserListController : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaBrowserListController> make();
    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    // {"name": the desired name, "pop": the pop-up's snapshot}, each only when there is one.
    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);

    // Chooses the bin of that name, or none (the name is kept); the same name again does nothing.
    void setName(const std::string& name);
    std::string name() const { return name_; }
    std::string desiredName() const { return desiredName_; }
    Ref<MediaBrowser> selectedBrowser() const { return selected_.lock(); }

    void setPopUpButton(const Ref<PopUpButtonUIObject>& popUp);
    const Ref<PopUpButtonUIObject>& popUpButton() const { return popUp_; }
    void popUpButtonUsed();
    void updatePopUpButton();
    void setDelegate(const Ref<MBListDelegateProtocol>& delegate);
    Ref<MBListDelegateProtocol> delegate() const { return delegate_.lock(); }

protected:
    MediaBrowserListController() = default;

private:
    void browserCreated(const Ref<MediaBrowser>& bin);
    void browserRenamed(const Ref<MediaBrowser>& bin);
    void browserDeleted(const Ref<MediaBrowser>& bin);
    void choose(const Ref<MediaBrowser>& bin);
    void tell();

    std::string name_, desiredName_;
    bool hasDesired_ = false;
    WeakRef<MediaBrowser> selected_;
    Ref<PopUpButtonUIObject> popUp_;
    WeakRef<MBListDelegateProtocol> delegate_;
    std::vector<NotificationToken> tokens_;
};
