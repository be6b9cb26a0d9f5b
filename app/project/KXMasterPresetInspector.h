#pragma once
// The preset inspector: the pane that shows and edits the one workspace preset selected in the
// presets list. Its fields edit the name, the description, the lock and the fade-out and
// fade-in times (maths expressions, kept within 0 to 2 s); a button replaces the thumbnail with
// the current output; an outline shows the preset's restore tree with each node's choice:
// whether layers and plug-ins are restored at all, which layers fade, and for each panel of a
// layer and each plug-in whether its window, its contents, both or neither come back. Every
// choice is written into the preset's stored snapshot, from which the tree is rebuilt. The
// restore choices of one preset can be copied and pasted onto another. Edits of a locked
// preset (tree, name, description, thumbnail) ask to unlock it first. Main thread.

#include <map>
#include <string>

#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/project/KXMasterPreset.h"

namespace ui {
class Button;
class TextField;
}  // namespace ui

class KXMasterPresetInspector : public InspectorObject, public KXNSOutlineViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kNameColumn = "name";
    static constexpr const char* kChoiceColumn = "choice";
    static constexpr double kMaxFadeSeconds = 2.0;

    // Made and registered with the inspector chains once.
    static Ref<KXMasterPresetInspector> shared();

    // Either form makes the preset the only one inspected.
    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override;
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    bool refresh() override;
    Ref<KXMasterPreset> preset() const;
    void setTablesNeedRefresh(bool flag);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_; }

    // The restore choice of a node: the root's "Enable" (0/1), a layer's fade (0/1) or a
    // panel's state (0 "none", 1 "UI", 2 "state", 3 "all"); written into the snapshot.
    void setChoice(const Ref<KXPresetNode>& node, int value);
    static int choiceOf(const KXMasterPreset& preset, const KXPresetNode& node);
    // Copies the restore choices ({"layers", "plugins"}) to the pasteboard; pastes them onto
    // the inspected preset (no lock question): only layers and plug-ins both sides have.
    void copyRestoreChoices();
    void copyFirstInspectedObject() override { copyRestoreChoices(); }
    void pasteFirstInspectedObject() override;
    // A typed fade time: a maths expression, kept within 0 to 2 s; false (with a log line) for
    // text that is no number.
    bool fadeDurationTyped(bool fadeIn, const std::string& text);
    // A name another preset holds is refused (the field shows the old one).
    void nameTyped(const std::string& text);
    // An empty text keeps the old description.
    void descriptionTyped(const std::string& text);
    void lockBoxUsed(bool on);
    void updateThumbButtonUsed();

    const Ref<KXNSOutlineView>& outlineView() const { return outlineView_; }
    const Ref<ui::TextField>& nameField() const { return nameField_; }
    const Ref<ui::TextField>& descriptionField() const { return descriptionField_; }
    const Ref<ui::TextField>& fadeOutField() const { return fadeOutField_; }
    const Ref<ui::TextField>& fadeInField() const { return fadeInField_; }
    const Ref<ui::Button>& lockBox() const { return lockBox_; }

    long numberOfChildrenOfItem(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Ref<Object> childOfItem(KXNSOutlineView* outline, long index, const Ref<Object>& item) override;
    bool isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Value objectValueForTableColumnByItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                          const Ref<Object>& item) override;
    // A typed choice: its number, or the state's name ("none", "UI", "state", "all").
    void setObjectValueForTableColumnByItem(KXNSOutlineView* outline, const Value& value, ui::TableColumn* column,
                                            const Ref<Object>& item) override;

protected:
    KXMasterPresetInspector() = default;
    friend struct ::ObjectFactory;

private:
    void buildViews();
    // Whether an edit of a locked preset may go on: "Yes" unlocks it.
    bool askToUnlock(const Ref<KXMasterPreset>& preset);
    // Expansion is remembered by node name, so it carries over to every preset.
    void rememberExpansion();
    void reloadKeepingExpansion();
    void showFields(const KXMasterPreset& preset);

    bool tablesNeedRefresh_ = true;
    std::map<std::string, bool> expanded_;
    Ref<KXNSOutlineView> outlineView_;
    Ref<ui::TextField> nameField_, descriptionField_, fadeOutField_, fadeInField_;
    Ref<ui::Button> lockBox_, updateThumbButton_;
};
