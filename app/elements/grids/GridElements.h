#pragma once
// The element boxes of a host input that is a list of values: a grid of buttons
// (MultiButtonElement, snapshot key "mbg") or of sliders (MultiSliderElement, "msg"). The
// element owns its group, keeps the group's key and description in step with its own ("%@ ->
// Multi-Button UI '%@'", "%@ -> Multi-Slider UI '%@'"), passes the group's use and grid changes
// on to its delegate and lets a press inspect the group (Shift toggles); the group's inspection
// reaches the element's inspect follower. Hosts read the cells as
// one array (normalizedValArray). The group's used callback arrives on the thread that changed
// a cell, so the delegate's does too.

#include <vector>

#include "app/elements/base/ElementBox.h"
#include "app/uiviews/groups/MultiButtonGroup.h"
#include "app/uiviews/groups/MultiSliderGroup.h"

class MultiButtonElement;
class MultiSliderElement;

class MultiButtonElementDelegate {
public:
    virtual ~MultiButtonElementDelegate() = default;
    virtual void multiButtonElementUsed(MultiButtonElement* element) = 0;
    virtual void multiButtonElementChanged(MultiButtonElement*) {}
    virtual bool isReceiverPathSafeForMultiButtonElement(KXNodeReceiver*, const std::string&, MultiButtonElement*) {
        return true;
    }
};

class MultiSliderElementDelegate {
public:
    virtual ~MultiSliderElementDelegate() = default;
    virtual void multiSliderElementUsed(MultiSliderElement* element) = 0;
    virtual void multiSliderElementChanged(MultiSliderElement*) {}
    virtual bool isReceiverPathSafeForMultiSliderElement(KXNodeReceiver*, const std::string&, MultiSliderElement*) {
        return true;
    }
};

// What both grid elements share; Group is the group class, Delegate the element's protocol.
template <class Group, class Delegate>
class GridElement : public ElementBox {
public:
    gfx::Size minGridSize() const override { return {4, 2}; }
    gfx::Size initialGridSize() const override { return {8, 8}; }
    const Ref<Group>& group() const { return group_; }
    // (1, 1) once deleted.
    CellGroup::Counts counts() const { return objectDeleted() || !group_ ? CellGroup::Counts{1, 1} : group_->counts(); }
    // The cells' values in grid order; empty once deleted or without cells.
    std::vector<double> normalizedValArray() const {
        return objectDeleted() || !group_ ? std::vector<double>{} : group_->normalizedValArray();
    }
    // The element's and the group's key.
    void setKey(const std::string& key) {
        if (objectDeleted()) return;
        ElementBox::setKey(key);
        group_->setKey(key);
    }
    // The label; the group's key becomes the label in use, else the element's key.
    void setLabel(const std::string& label) {
        if (objectDeleted()) return;
        ElementBox::setLabel(label);
        group_->setKey(useLabel() ? title() : key());
    }
    // Keeps only a delegate of the element's protocol.
    void setDelegate(const Ref<Object>& delegate) override {
        if (objectDeleted()) return;
        storeDelegate(dynamic_cast<Delegate*>(delegate.get()) ? delegate : nullptr);
    }
    // A press on the grid: Shift toggles the group's inspection, a plain press inspects it.
    void pressed(bool shift) {
        if (objectDeleted()) return;
        if (shift && group_->inspected())
            uninspectUnderlyingItem();
        else
            inspectUnderlyingItem();
    }
    void inspectUnderlyingItem() {
        if (!objectDeleted() && !group_->inspected()) group_->inspectGroup(false);
    }
    void uninspectUnderlyingItem() {
        if (!objectDeleted() && group_->inspected()) Group::uninspectThisObject(group_.get());
    }
    void prepareToBeDeleted() override {
        if (objectDeleted()) return;
        if (group_) group_->prepareToBeDeleted();
        ElementBox::prepareToBeDeleted();
    }

protected:
    Ref<Object> delegateHold(Delegate*& d) const {
        Ref<Object> hold = delegateObject();
        d = dynamic_cast<Delegate*>(hold.get());
        return hold;
    }
    Value snapshotWith(const char* key) {
        Value snap = ElementBox::createSnapshot();
        if (snap.isNull()) return snap;
        snap.set(key, group_->createSnapshot());
        return snap;
    }
    void loadWith(const Value& snap, const char* key) {
        if (objectDeleted() || snap.isNull()) return;
        ElementBox::loadSnapshot(snap);
        if (snap[key].isDictionary()) group_->loadSnapshot(snap[key]);
    }
    void describe(const std::string& d, const char* format) {
        if (objectDeleted()) return;
        const std::string text = d + format + key() + "'";
        ElementBox::setUIItemDescription(text);
        group_->setUIItemDescription(text);
    }

    Ref<Group> group_;
};

class MultiButtonElement : public GridElement<MultiButtonGroup, MultiButtonElementDelegate>,
                           public MultiButtonGroupDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<MultiButtonElement> make();
    const Ref<MultiButtonGroup>& mbg() const { return group_; }
    CellGroup::Counts buttonCounts() const { return counts(); }
    // The used callback to the delegate.
    void bang();

    Value createSnapshot() override { return snapshotWith("mbg"); }
    void loadSnapshot(const Value& snap) override { loadWith(snap, "mbg"); }
    void setUIItemDescription(const std::string& d) override { describe(d, " -> Multi-Button UI '"); }

    void multiButtonGroupUsed(MultiButtonGroup*) override { bang(); }
    void multiButtonGroupChanged(MultiButtonGroup*) override;
    void multiButtonGroupInspectChanged(MultiButtonGroup* g) override {
        if (g) tellInspectFollower(g->inspected());
    }
    bool isReceiverPathSafeForMultiButtonGroup(KXNodeReceiver* r, const std::string& path, MultiButtonGroup*) override;

protected:
    MultiButtonElement() = default;
};

class MultiSliderElement : public GridElement<MultiSliderGroup, MultiSliderElementDelegate>,
                           public MultiSliderGroupDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<MultiSliderElement> make();
    const Ref<MultiSliderGroup>& msg() const { return group_; }
    CellGroup::Counts sliderCounts() const { return counts(); }
    void bang();
    // The group's display range (0 once deleted); a change refreshes the inspector.
    double minRange() const { return objectDeleted() ? 0 : group_->minRange(); }
    double maxRange() const { return objectDeleted() ? 0 : group_->maxRange(); }
    void setMinRange(double v);
    void setMaxRange(double v);

    Value createSnapshot() override { return snapshotWith("msg"); }
    void loadSnapshot(const Value& snap) override { loadWith(snap, "msg"); }
    void setUIItemDescription(const std::string& d) override { describe(d, " -> Multi-Slider UI '"); }

    void multiSliderGroupUsed(MultiSliderGroup*) override { bang(); }
    void multiSliderGroupChanged(MultiSliderGroup*) override;
    void multiSliderGroupInspectChanged(MultiSliderGroup* g) override {
        if (g) tellInspectFollower(g->inspected());
    }
    bool isReceiverPathSafeForMultiSliderGroup(KXNodeReceiver* r, const std::string& path, MultiSliderGroup*) override;

protected:
    MultiSliderElement() = default;
};
