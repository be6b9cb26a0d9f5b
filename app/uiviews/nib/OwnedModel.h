#pragma once
// The model a panel control makes for itself and keeps, shown or not, until it drops it.

#include <mutex>

#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiviews/nib/KXNibCell.h"

template <class M>
class OwnedModel {
public:
    Ref<M> get() const {
        std::lock_guard lk(lock_);
        return model_;
    }
    // Keeps the model, shows it in the control (whose object its action passes), then applies
    // the cell's settings once.
    template <class Load>
    void adopt(KXUIObjectControl& control, Ref<M> model, const Ref<KXNibCell>& cell, Load load) {
        {
            std::lock_guard lk(lock_);
            model_ = model;
        }
        model->setObjToPassWithTarget(control.template selfRef<Object>());
        control.showModel(model);
        if (!cell) return;
        load(cell->coderDict());
        cell->setCoderDict(Value());
    }
    // Drops the model and tears it down; the control leaves it only when it shows it, so a
    // shared model's binding stays.
    void drop(KXUIObjectControl& control) {
        Ref<M> own;
        {
            std::lock_guard lk(lock_);
            own = std::move(model_);
        }
        if (!own) return;
        if (control.myObject() == own) own->removeView(control.viewLink());
        own->prepareToBeDeleted();
    }

private:
    mutable std::mutex lock_;
    Ref<M> model_;
};
