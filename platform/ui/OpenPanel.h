/*
 * Adds to SavePanel three switches for what may be chosen, which start as files only, one at a
 * time. The constructor is protected, so instances come from openPanel(); code holding a SavePanel
 * tells the two kinds apart through isOpenPanel().
 */
#pragma once
#include "platform/ui/SavePanel.h"

namespace ui {
class OpenPanel : public SavePanel {
public:
    static Ref<OpenPanel> openPanel();

    bool canChooseFiles() const { return canChooseFiles_; }
    void setCanChooseFiles(bool on) { canChooseFiles_ = on; }
    bool canChooseDirectories() const { return canChooseDirectories_; }
    void setCanChooseDirectories(bool on) { canChooseDirectories_ = on; }
    bool allowsMultipleSelection() const { return allowsMultiple_; }
    void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }

    int runModal() override;
    bool isOpenPanel() const override { return true; }

protected:
    OpenPanel() = default;
    friend struct ::ObjectFactory;

private:
    bool canChooseFiles_ = true;
    bool canChooseDirectories_ = false;
    bool allowsMultiple_ = false;
};
}  // namespace ui
