#pragma once
// A Qt control that takes the wheel only while it has the keyboard focus (private to
// platform/ui). Unfocused, the wheel goes on to the views around it, so a scrolling view scrolls
// and the value under the pointer stays as it was.

#include <QWheelEvent>
#include <QWidget>

namespace ui::detail {
template <class Base>
class WheelWhenFocused : public Base {
public:
    template <class... Args>
    explicit WheelWhenFocused(Args&&... args) : Base(std::forward<Args>(args)...) {
        // A click or a tab gives the focus; the wheel alone does not.
        this->setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent* e) override {
        if (!this->hasFocus()) {
            e->ignore();  // on to the parent widget
            return;
        }
        Base::wheelEvent(e);
    }
};
}  // namespace ui::detail
