#pragma once
// A pop-up model as a tap receiver's pop-up: the receiver's menu and selection go to the model,
// and a choice in the model (by the user, a receiver of the model or a snapshot with output)
// runs the receiver's action. The model is held weakly: its element owns it.

#include <functional>
#include <mutex>

#include "app/render/taps/TapPopUpProtocol.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"

class PopUpModelTapPopUp : public Object, public TapPopUpProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<PopUpModelTapPopUp> initWithModel(const Ref<PopUpButtonUIObject>& model);
    Ref<PopUpButtonUIObject> model() const { return model_.lock(); }

    void updateButtonMenuRepWithContentsOfMenuRep(const Ref<KXMenuRep>& menu) override;
    void selectItemWithIndentedTitle(const std::string& title, bool output) override;
    Ref<KXMenuItemRep> selectedItem() override;
    void setPopUpAction(std::function<void()> action) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap, bool output) override;

protected:
    PopUpModelTapPopUp() = default;

private:
    WeakRef<PopUpButtonUIObject> model_;
    std::mutex actionLock_;
    std::function<void()> action_;
};
