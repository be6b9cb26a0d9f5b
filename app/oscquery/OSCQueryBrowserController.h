#pragma once
// The OSCQuery browser window: the tree of one remote OSCQuery server, picked in a pop-up (or
// added by "host:port"), filtered by words, with value editors over the rows in view and rows
// that drag out as remote values ("com.tallok.OSCSendDrag_Value") or nodes ("OSCSendDrag_Node").
// It follows its server by full name and falls back to the first listed server when its own
// goes. Every node is open unless the user closed it; that record is kept across reloads.
//
// Main thread, except the server-list notification and the server's callbacks, which arrive
// on other threads: they only mark what must be rebuilt and queue one rebuild on the main
// queue however many arrive before it runs. Showing, hiding and the menu item's state move
// themselves to the main thread.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/control/mirror/J5OSCNodeValue.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/oscquery/J5OSCQueryServerHolder.h"
#include "app/oscquery/KXOSCQueryRemoteServers.h"
#include "app/oscquery/OSCQueryOVObject.h"
#include "app/oscquery/OSCValueView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

// The editors of one value row: the current value (editable; an edit sets the mirror and is
// sent to the server at once) and the minimum and maximum, shown and never edited.
class OSCQueryBrowserTableValueView : public ui::View {
public:
    static Ref<OSCQueryBrowserTableValueView> initWithFrame(const gfx::Rect& frame);
    // Nothing for a nil reference or node value.
    void refreshWithValueRef(const Ref<J5OSCNodeValueRef>& ref, const Ref<J5OSCNodeValue>& val,
                             const Ref<J5OSCQueryServerProxy>& server);
    Ref<J5OSCQueryServerProxy> server() const;
    Ref<J5OSCNodeValueRef> valRef() const;
    Ref<J5OSCNodeValue> val() const;

    // Outlets.
    Ref<OSCValueView> valueView;
    Ref<OSCValueView> minView;
    Ref<OSCValueView> maxView;

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex valLock_;
    WeakRef<J5OSCQueryServerProxy> server_;
    Ref<J5OSCNodeValueRef> valRef_;
    Ref<J5OSCNodeValue> val_;
};

// The texts a node row or a one-value row shows, each cut to kMaxShownBytes (a remote's name,
// type or description may be of any length; laying out a megabyte of text holds the main
// thread for a second).
struct OSCQueryBrowserRowText {
    static constexpr size_t kMaxShownBytes = 256;
    std::string name;           // "/<last path component>"
    std::string typeTagString;  // empty when there is none
    std::string oscDesc;        // the description in double quotes, or empty
};

class OSCQueryBrowserController : public Object,
                                  public KXNSOutlineViewDataSource,
                                  public KXNSTableViewDelegateProtocol,
                                  public KXNSOutlineViewDelegate,
                                  public ui::WindowDelegate,
                                  public J5OSCQueryServerHolderDelegate {
public:
    static constexpr const char* kNoServersTitle = "No servers found!";
    static constexpr double kValueRowHeight = 25;
    static constexpr double kNodeRowHeight = 17;
    static constexpr double kSimpleRowHeight = 43;

    // The window and its controls. list and remotes default to the process's own.
    static Ref<OSCQueryBrowserController> make(const Ref<J5OSCQueryManager>& list = nullptr,
                                               const Ref<KXOSCQueryRemoteServers>& remotes = nullptr);
    void prepareToBeDeleted() override;
    // A holder's callback on another thread may let go of the last reference: the window and
    // its views are then handed to the main thread, which releases them.
    ~OSCQueryBrowserController() override;

    void beginDisplaying();
    void endDisplaying();
    bool displaying() const;
    // The workspace menu's action: hides when shown, shows when hidden.
    void toggleDisplaying();
    void windowWillClose(ui::Window* window) override;
    void searchFieldUsed(Object* sender);
    void serverPickerPUBUsed(Object* sender);
    // The "host:port" field's text, added to the remote servers; false for a malformed text or
    // a server already known (the field then says why).
    bool addServerFieldUsed(Object* sender);
    // The server list changed (any thread).
    void queryServersUpdatedNotification();
    void setFilterString(const std::optional<std::string>& text);
    void resetOutlineExpandStates();

    // Holder callbacks (any thread).
    void queryServerAddressSpaceRenamed(const std::string& from, const std::string& to) override;
    void queryServerAddressSpaceChanged(const Ref<J5OSCQueryServerProxy>& server) override;
    void queryServerGoingOffline(const Ref<J5OSCQueryServerProxy>& server) override;

    // The outline.
    long numberOfChildrenOfItem(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Ref<Object> childOfItem(KXNSOutlineView* outline, long index, const Ref<Object>& item) override;
    bool isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Value objectValueForTableColumnByItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                          const Ref<Object>& item) override;
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                  gfx::Context& ctx) override;
    double heightOfRow(ui::TableView* table, long row) override;
    void tableViewMouseDown(ui::TableView*, const ui::Event&) override {}
    void tableViewDeleteKeyPressed(ui::TableView*) override {}
    void outlineViewItemDidExpand(KXNSOutlineView* outline, const Ref<Object>& item) override;
    void outlineViewItemDidCollapse(KXNSOutlineView* outline, const Ref<Object>& item) override;
    // Writes the first item's drag; false (nothing written) without a server or full name.
    bool writeItemsToPasteboard(const std::vector<Ref<Object>>& items, ui::Pasteboard& pasteboard);

    // The server shown (nullptr when none is).
    Ref<J5OSCQueryServerProxy> server() const;
    Ref<OSCQueryOVObject> data() const;
    // The expanded flag the user gave the node, when there is one.
    std::optional<bool> expandStateForAddress(const std::string& address) const;
    // The editors over the rows in view (row number to editors).
    std::map<long, Ref<OSCQueryBrowserTableValueView>> editorsInView() const;
    // The editors of the row showing that value (nullptr when it is not in view).
    Ref<OSCQueryBrowserTableValueView> editorForAddress(const std::string& address, int32_t index) const;
    // Places the editors over the value column of the rows in view.
    void layoutEditors();
    // The texts of a node row and a one-value row.
    static OSCQueryBrowserRowText textForNode(const Ref<OSCNode>& node);
    static OSCQueryBrowserRowText textForValueRef(const Ref<J5OSCNodeValueRef>& ref, const Ref<J5OSCNodeValue>& val,
                                                  const Ref<OSCNode>& node);
    // How often the picker and tree were rebuilt, and whether every rebuild ran on the main
    // thread (tests).
    size_t rebuildCount() const { return rebuilds_.load(); }
    // How often the tree was built from the mirror (tests).
    size_t reloadCount() const { return reloads_.load(); }
    bool rebuildsStayedOnMain() const { return !rebuiltOffMain_.load(); }

    // Outlets.
    Ref<ui::MenuItem> browserMenuItem;
    Ref<ui::Window> browserWindow;
    Ref<ui::TextField> searchField;
    Ref<ui::ScrollView> outlineScrollView;
    Ref<KXNSOutlineView> outlineView;
    Ref<ui::PopUpButton> serverPickerPUB;
    Ref<ui::TextField> addServerField;
    Ref<ui::Button> addServerButton;

protected:
    OSCQueryBrowserController(const Ref<J5OSCQueryManager>& list, const Ref<KXOSCQueryRemoteServers>& remotes)
        : list_(list), remotes_(remotes) {}
    friend struct ::ObjectFactory;

private:
    Ref<J5OSCQueryManager> list() const { return list_ ? list_ : J5OSCQueryManager::mainManager(); }
    Ref<KXOSCQueryRemoteServers> remotes() const { return remotes_ ? remotes_ : KXOSCQueryRemoteServers::shared(); }
    // What a queued rebuild does; called elsewhere it queues itself (once until it has run).
    void scheduleRebuild(bool servers, bool tree);
    void runRebuild();
    void serversChanged();
    void populateServerPickerPUB();
    void reloadData();
    void restoreExpandStates();
    void updateMenuItem();
    Ref<OSCQueryOVObject> itemOf(const Ref<Object>& o) const;
    Ref<OSCNode> mirrorNodeAt(const std::string& address) const;
    // The value item a row shows editors for (a value row, or a node row with one value).
    Ref<OSCQueryOVObject> valueItemOfRow(long row) const;

    const Ref<J5OSCQueryManager> list_;
    const Ref<KXOSCQueryRemoteServers> remotes_;
    Ref<J5OSCQueryServerHolder> serverHolder_;
    NotificationToken observer_;

    mutable std::mutex propLock_;
    bool displaying_ = false;
    Ref<OSCQueryOVObject> data_;
    std::optional<std::string> filterString_;
    std::map<std::string, bool> expandStateDict_;

    std::mutex rebuildLock_;
    bool rebuildQueued_ = false;
    bool rebuildServers_ = false, rebuildTree_ = false;
    std::atomic<size_t> rebuilds_{0};
    std::atomic<size_t> reloads_{0};
    std::atomic<bool> rebuiltOffMain_{false};

    std::map<long, Ref<OSCQueryBrowserTableValueView>> editors_;
    std::vector<Ref<OSCQueryBrowserTableValueView>> spareEditors_;
    uint64_t dataGeneration_ = 0, laidOutGeneration_ = ~uint64_t(0);
    gfx::Rect laidOutRect_;
};
