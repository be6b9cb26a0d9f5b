#pragma once
// The rows of the client options' outline of a remote tree, each a cell of its own: a node (its
// name and type tags), one value (the kind of control it gets) and a node of one value and
// nothing else, on one line ("<name> (<kind>)"). Each row has an add and a remove button at its
// right end; a press on one makes or removes the controls of the row in the client's panel. A
// row keeps its node and client weakly, so one whose node or client has gone does nothing. A
// refresh whose node, value or index is missing from the mirror leaves the row as it was.
// Main thread.

#include <mutex>
#include <string>
#include <utility>

#include "app/control/mirror/J5OSCNodeValue.h"
#include "app/foundation/controls/KXCell.h"
#include "platform/osc/OSCNode.h"

class OSCQueryClient;

class OSCQueryClientViewInspRowCell : public KXCell {
public:
    static constexpr double kButtonSide = 15;
    static constexpr const char* kAddTitle = "+";
    static constexpr const char* kRemoveTitle = "\u2212";

    bool addButtonHidden() const;
    bool removeButtonHidden() const;
    // Where the buttons sit in the row's cell frame (the right end; empty when hidden).
    gfx::Rect addButtonRect(const gfx::Rect& frame) const;
    gfx::Rect removeButtonRect(const gfx::Rect& frame) const;
    // The text the row shows left of its buttons.
    virtual std::string shownText() const = 0;
    virtual void addButtonUsed() = 0;
    virtual void removeButtonUsed() = 0;

    // A press on a shown button uses it; presses elsewhere do nothing.
    bool trackMouse(const ui::Event& e, const gfx::Rect& frame, ui::View* view, bool untilMouseUp) override;
    void drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) override;

protected:
    OSCQueryClientViewInspRowCell() = default;
    friend struct ::ObjectFactory;
    void setButtonsHidden(bool addHidden, bool removeHidden);
    // Marks the options pane for refresh after the panel changed.
    static void panelChanged();

    mutable std::mutex valLock_;

private:
    bool addHidden_ = true, removeHidden_ = true;
};

// A node: its name, its type tags, and buttons that act on every value of its mirrored subtree
// (shown unless the node and its direct child nodes hold no value).
class OSCQueryClientViewInspOVNodeView : public OSCQueryClientViewInspRowCell {
public:
    static Ref<OSCQueryClientViewInspOVNodeView> make();
    void refreshWithNode(const Ref<OSCNode>& node, const Ref<OSCQueryClient>& client);
    std::string name() const;
    std::string typeTagString() const;
    std::string shownText() const override;
    // Makes a control for every value of the node's subtree that starts one and has none yet.
    void addButtonUsed() override;
    // Removes the controls of every value of the node's subtree.
    void removeButtonUsed() override;

protected:
    OSCQueryClientViewInspOVNodeView() = default;
    friend struct ::ObjectFactory;

private:
    std::pair<Ref<OSCNode>, Ref<OSCQueryClient>> held() const;
    std::string name_, typeTagString_;
    WeakRef<OSCNode> node_;
    WeakRef<OSCQueryClient> client_;
};

// One value: the kind of control it gets (a value inside a multi-value run shows the run's
// kind), with add or remove shown for a value that starts a control.
class OSCQueryClientViewInspValRefView : public OSCQueryClientViewInspRowCell {
public:
    static Ref<OSCQueryClientViewInspValRefView> make();
    virtual void refreshWithValueRef(const Ref<J5OSCNodeValueRef>& ref, const Ref<OSCQueryClient>& client);
    std::string uiItemKind() const;
    std::string shownText() const override { return uiItemKind(); }
    Ref<J5OSCNodeValueRef> valRef() const;
    void addButtonUsed() override;
    // Only while the client and its panel are inspected (logged otherwise).
    void removeButtonUsed() override;

protected:
    OSCQueryClientViewInspValRefView() = default;
    friend struct ::ObjectFactory;
    // The node value of the reference's node on the client's server, when it holds the index.
    static Ref<J5OSCNodeValue> checkedValue(const Ref<J5OSCNodeValueRef>& ref, const Ref<OSCQueryClient>& client,
                                            Ref<OSCNode>* node = nullptr);
    void store(const Ref<J5OSCNodeValueRef>& ref, const Ref<OSCQueryClient>& client, const std::string& kind);

private:
    std::pair<Ref<J5OSCNodeValueRef>, Ref<OSCQueryClient>> held() const;
    std::string uiItemKind_;
    Ref<J5OSCNodeValueRef> valRef_;
    WeakRef<OSCQueryClient> client_;
};

// A node of one value and nothing else, on one line: "<name> (<kind>)".
class OSCQueryClientViewInspOVSimpleView : public OSCQueryClientViewInspValRefView {
public:
    static Ref<OSCQueryClientViewInspOVSimpleView> make();
    void refreshWithValueRef(const Ref<J5OSCNodeValueRef>& ref, const Ref<OSCQueryClient>& client) override;

protected:
    OSCQueryClientViewInspOVSimpleView() = default;
    friend struct ::ObjectFactory;
};
