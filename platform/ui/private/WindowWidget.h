/*
 * Declares a top-level widget that handles resize, move, close, change and key events for the
 * Window it holds a plain pointer to.
 */
#pragma once
// The top-level QWidget behind a Window (private to platform/ui).

#include <QWidget>

namespace ui {
class Window;
}

namespace ui::detail {
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(Window* window);
    Window* window() const { return window_; }
    // From here on window() returns nullptr, so its callers must check for that.
    void detach() { window_ = nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    Window* window_;
};
}  // namespace ui::detail
