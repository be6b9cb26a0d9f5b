#pragma once
// The window of the shared vertex inspector: the title, the X and Y fields, the two-row
// receiver table (name, source path, enabled) and hardware learn with its kind. The inspector
// is process-wide, so its widgets are not: they are made when the pane is shown and destroyed
// when its window closes, on the application-will-terminate notice, or when the application
// object takes its windows down, whichever comes first. Main thread.

#include <vector>

#include "app/render/quads/CompositeeQuadVertexInspector.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

class KXTextImageCell;
class Timer;
namespace ui {
class PopUpButton;
class TableView;
class TextField;
}  // namespace ui

class QuadVertexInspectorPane : public Object, public ui::WindowDelegate {
public:
    // Shows the pane, making it first when none is shown.
    static Ref<QuadVertexInspectorPane> show();
    // The pane shown, nullptr when none.
    static Ref<QuadVertexInspectorPane> current();
    // Destroys the pane's widgets; nothing when none is shown.
    static void tearDown();

    // Refreshes the inspector when it asks for it and shows its texts (the pane's 0.1 s tick).
    void update();

    const Ref<ui::Window>& window() const { return window_; }
    const Ref<ui::TextField>& titleField() const { return titleField_; }
    const Ref<ui::TextField>& xField() const { return xField_; }
    const Ref<ui::TextField>& yField() const { return yField_; }
    const Ref<ui::TableView>& table() const { return table_; }
    // The learning controls: item controls in the application (see build()).
    const Ref<ui::View>& detectKind() const { return detectKind_; }
    const Ref<ui::View>& detectButton() const { return detectButton_; }
    // The path column's cell; a click on its image opens the source menu over the table.
    const Ref<KXTextImageCell>& pathCell() const { return pathCell_; }

    void windowWillClose(ui::Window* window) override;
    void prepareToBeDeleted() override;

protected:
    QuadVertexInspectorPane() = default;
    friend struct ::ObjectFactory;

private:
    void build();
    void releaseWidgets();

    Ref<CompositeeQuadVertexInspector> inspector_;
    Ref<ui::Window> window_;
    Ref<ui::TextField> titleField_, xField_, yField_;
    Ref<ui::TableView> table_;
    Ref<KXTextImageCell> pathCell_;
    std::vector<Value> shownRows_;
    Ref<ui::View> detectKind_, detectButton_;
    Ref<Object> tableSource_;
    Ref<Timer> timer_;
    NotificationToken terminateToken_;
};
