#pragma once
// One row of the data-source mappings window: a node of the main address space, or one
// delegate (mostly a receiver) of a node, described by the receiver's or its owner's
// description. The tree is rebuilt from the live address space; filtering copies the rows
// whose path or description holds one of the words, with their ancestors.

#include <optional>
#include <string>
#include <vector>

#include "platform/basics/ObjectHolder.h"
#include "platform/osc/OSCNode.h"

class WorkspaceDSObject : public Object {
public:
    // The delegate is kept only when it is an ObjectHolder (it then fills the description).
    static Ref<WorkspaceDSObject> createWithName(const std::string& name, const std::string& path,
                                                 const Ref<Object>& delegate);
    // The tree below a node, reduced to the nodes with delegates; nullptr for none.
    static Ref<WorkspaceDSObject> createObjectForOSCNode(const Ref<OSCNode>& node);
    // The filtered copy; nullptr when nothing in it matches.
    static Ref<WorkspaceDSObject> createObjectForObject(const Ref<WorkspaceDSObject>& object,
                                                        const std::vector<std::string>& words);

    std::string description() const override;
    void addObjectAsSubNode(const Ref<WorkspaceDSObject>& child);
    Ref<WorkspaceDSObject> createShallowCopy() const;
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    const std::optional<std::string>& delegateDescription() const { return delegateDescription_; }
    const Ref<ObjectHolder>& delegate() const { return delegate_; }
    bool inspectDelegateButtonVisibility() const { return inspectVisible_; }
    long numberOfChildren() const { return static_cast<long>(subNodes_.size()); }
    bool isExpandable() const { return !subNodes_.empty(); }
    Ref<WorkspaceDSObject> subNodeAtIndex(long index) const;
    bool fuzzyMatchForStringArray(const std::vector<std::string>& words) const;

    // Whether the object's class can show it in its inspector, and does so.
    static bool canInspect(const Ref<Object>& object);
    static void inspect(const Ref<Object>& object);

protected:
    WorkspaceDSObject(std::string name, std::string path, Ref<ObjectHolder> delegate)
        : name_(std::move(name)), path_(std::move(path)), delegate_(std::move(delegate)) {}
    friend struct ::ObjectFactory;

private:
    void populateDelegateDescription();

    std::string name_, path_;
    std::optional<std::string> delegateDescription_;
    Ref<ObjectHolder> delegate_;
    bool inspectVisible_ = false;
    std::vector<Ref<WorkspaceDSObject>> subNodes_;
};
