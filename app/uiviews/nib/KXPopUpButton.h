#pragma once
// The pop-up control that panels place like an ordinary window-system pop-up button: it makes
// and owns a pop-up model of its own, takes its main-thread flag and key from the settings its
// interface builder gives it ("triggerOnMain", "key"), and forwards the pop-up programming surface
// (items, selection by title, tag and index, target and action, snapshots) to the model it
// shows. Another model's addView rebinds it; deleteLocalPopUpButtonUIObject drops the own one.
//
// OSCKXPopUpButton lists the nodes of the main address space of its node types (and the folders
// that lead to them), rebuilt at every press, and tells its delegate the address of the node
// chosen; a listed node that holds others can be chosen from the head of its submenu. Main thread.

#include <mutex>
#include <set>

#include "app/control/inspectors/OSCNSPopUpButton.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiviews/nib/KXNibCell.h"
#include "app/uiviews/nib/OwnedModel.h"
#include "platform/ui/Action.h"

class KXPopUpButton : public PopUpButtonUIObjectControl {
public:
    using Title = PopUpButtonUIObject::Title;
    using Item = PopUpButtonUIObject::Item;
    // What index lookups answer when nothing matches (also without a model).
    static constexpr int64_t kNotFound = -1;

    static Ref<KXPopUpButton> initWithFrame(const gfx::Rect& frame, const Ref<KXNibCell>& cell = nullptr);
    static Ref<KXPopUpButton> initWithCoder(const gfx::Rect& frame, const Value& archive);
    // A pop-up that shows an owner's model (its own one dropped).
    static Ref<KXPopUpButton> initShowing(const gfx::Rect& frame, const Ref<PopUpButtonUIObject>& model);

    void generalInit() override;
    void prepareToBeDeleted() override;
    Ref<PopUpButtonUIObject> popUpButtonUIObject() const;
    void deleteLocalPopUpButtonUIObject();
    void loadCoderDict(const Value& dict);
    const Ref<KXNibCell>& cell() const { return cell_; }
    bool isOpaque() const override { return true; }

    // ---- passed to the shown model (nothing, nil, 0 or -1 without one)
    void setTarget(const Ref<Object>& target);
    void setAction(KXUIObject::ActionFn action);
    // The panel form: the action runs with the control as sender while its target lives.
    void setAction(const ui::Action& action);
    void resetToDefault() { resetToDefaultAndOutput(true); }
    void resetToDefaultAndOutput(bool output);
    // The model's dictionary only (no grid frame).
    Value createSnapshot() override;
    Value createLocalSnapshot();
    void loadSnapshot(const Value& snap) override { loadSnapshotAndOutput(snap, true); }
    void loadSnapshotAndOutput(const Value& snap, bool output);
    void loadLocalSnapshot(const Value& snap) { loadLocalSnapshotAndOutput(snap, true); }
    void loadLocalSnapshotAndOutput(const Value& snap, bool output);

    void updateButtonMenuRepWithContentsOfMenuRep(const Ref<KXMenuRep>& menu);
    void setButtonMenuWithMenuRep(const Ref<KXMenuRep>& menu);
    void removeAllItems();
    void removeItemWithTitle(const Title& title);
    Ref<PUBMenuItem> addItemWithTitle(const Title& title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    void addItemsFromMenuRep(const Ref<KXMenuRep>& menu, const Item& toItem = nullptr);
    long indexOfSelectedItem() const;
    int32_t selectedItemIndex() const;
    void setSelectedItemIndex(int32_t index);
    std::string titleOfSelectedItem() const;
    Item selectedItem() const;
    Item itemWithTitle(const Title& title) const;
    int64_t indexOfItemWithTitle(const Title& title) const;
    Title lastSelectedItemName() const;
    int32_t selectedItemTag() const;
    int32_t menuItemCount() const;
    void shallowSortItemsWithComparator(const KXMenuRep::Comparator& comparator);
    std::vector<std::string> allItemNames() const;
    std::vector<std::string> allItemNamesRecursively() const;

    void selectItem(const Item& item, bool output = true);
    void selectItemWithTitle(const Title& title, bool output = true);
    void selectItemWithIndentedTitle(const Title& title, bool output = true);
    void selectItemWithTag(int32_t tag, bool output = true);
    void selectItemWithUserInfo(const Ref<Object>& info, bool output = true);
    void selectItemWithRepresentedObject(const Ref<Object>& object, bool output = true);
    void selectItemAtIndex(int32_t index, bool output = true);
    void selectLastItem(bool output = true);

protected:
    explicit KXPopUpButton(const gfx::Rect& frame, Ref<KXNibCell> cell)
        : PopUpButtonUIObjectControl(frame), cell_(std::move(cell)) {}
    friend struct ::ObjectFactory;
    // A new instance of the model class the control owns.
    virtual Ref<PopUpButtonUIObject> uiObjectClass() const { return PopUpButtonUIObject::make(); }

private:
    Ref<KXNibCell> cell_;
    OwnedModel<PopUpButtonUIObject> own_;
};

// A pop-up of the main address space's nodes: each press builds the menu afresh, so nodes
// added or removed since show at the next press; a choice goes to the delegate only.
class OSCKXPopUpButton : public KXPopUpButton {
public:
    static Ref<OSCKXPopUpButton> initWithFrame(const gfx::Rect& frame, const Ref<KXNibCell>& cell = nullptr);
    // Built from an interface builder: clicks never inspect its model.
    static Ref<OSCKXPopUpButton> initWithCoder(const gfx::Rect& frame, const Value& archive);

    // Held weakly; told only when it adopts OSCKXPopUpButtonDelegateProtocol.
    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const;
    std::set<int> nodeTypeIndexes() const;
    void setNodeTypeIndexes(std::set<int> types);
    // The menu of the latest press (nullptr before the first).
    Ref<KXMenuRep> oscMenu() const;

    void mouseDown(const ui::Event& e) override;
    void actionBgSprite(const Ref<KXSprite>& sprite) override;
    // The menu's action: the item's node address to the delegate.
    void oscNodeChosen(Object* item);

protected:
    using KXPopUpButton::KXPopUpButton;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex lock_;
    WeakRef<Object> delegate_;
    Ref<KXMenuRep> oscMenu_;
    std::set<int> nodeTypeIndexes_{0, 1, 2, 3, 4, 5};
};
