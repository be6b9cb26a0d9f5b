#pragma once
// The one inspector of the inspected quad vertices: their X and Y as editable numbers (a
// coordinate shared by all of them, or "???"), a title naming the vertex or saying there are
// several, and a two-row table (X, Y) through which every inspected vertex's receiver of that
// row is bound, enabled, learnt and shown in the receiver inspector. Main thread.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/inspectors/InspectorObject.h"
#include "app/render/quads/CompositeeQuadVertex.h"
#include "platform/foundation/Hook.h"

class CompositeeQuadVertexInspector;

// The navigation table's data source and delegate. Row 0 is X, row 1 is Y.
class CompQuadVertInspNavController : public Object {
    friend struct ::ObjectFactory;

public:
    enum Column { kNameColumn, kPathColumn, kEnabledColumn };

    static Ref<CompQuadVertInspNavController> initWithInspector(const Ref<CompositeeQuadVertexInspector>& inspector);

    int numberOfRows() const { return 2; }
    // "X Position"/"Y Position"; the shared path or "<Multiple Receivers!>"; 1, 0 or −1 (mixed).
    Value objectValue(Column column, int row) const;
    // A typed path binds and enables; the check box enables or disables.
    void setObjectValue(const Value& value, Column column, int row);

    // The table's selection (−1 for none), as the user changes it.
    int selectedRow() const { return selectedRow_.load(); }
    void tableViewSelectionDidChange(int row);
    // A source chosen from the path menu (nullopt for "Clear Receiver"); the menu then closes
    // and leaves no row selected.
    void oscNodeChosen(const std::optional<std::string>& path);
    // The detect pop-up's choice; set by its item index.
    ReceiverDetectKind detectKind() const { return ReceiverDetectKind(detectKind_.load()); }
    void setDetectKind(int index) { detectKind_ = index; }
    void detectButtonUsed(Object* sender = nullptr);

    void refresh() {}
    void popLatentTableSelectionIndex();
    void pushTableSelectionToInspector();
    int latentTableSelectionIndex() const { return latent_.load(); }

protected:
    CompQuadVertInspNavController() = default;

private:
    std::vector<Ref<CompositeeQuadVertex>> vertices() const;
    static Ref<FloatNodeReceiver> receiverOf(const Ref<CompositeeQuadVertex>& v, int row);

    WeakRef<CompositeeQuadVertexInspector> inspector_;
    std::atomic<int> selectedRow_{-1};
    std::atomic<int> latent_{-1};
    std::atomic<int> detectKind_{0};
};

class CompositeeQuadVertexInspector : public InspectorObject {
public:
    static Ref<CompositeeQuadVertexInspector> make();
    // Shows (true) or takes down (false) the inspector's pane; a refresh calls it on the main
    // thread when the inspector starts or stops inspecting vertices.
    static Hook<void(bool shown)> paneShower;

    void setTablesNeedRefresh(bool flag);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }

    // Shows the inspected vertices (see the class comment); answers the base's result.
    bool refresh() override;
    // The X (axis 0) or Y (axis 1) field's text typed: every inspected vertex takes the number.
    // Text that is not a finite number is logged and changes nothing (false).
    bool textFieldUsed(int axis, const std::string& text);
    std::string title() const;
    std::string xFieldText() const;
    std::string yFieldText() const;
    const Ref<CompQuadVertInspNavController>& navController() const { return navController_; }
    std::vector<Ref<CompositeeQuadVertex>> inspectedVertices() const;
    // How a coordinate shows in a field: at least one fraction digit.
    static std::string formatCoordinate(double v);

protected:
    CompositeeQuadVertexInspector();
    friend struct ::ObjectFactory;

private:
    std::atomic<bool> tablesNeedRefresh_{true};
    bool paneShown_ = false;  // what the last refresh asked of the pane
    Ref<CompQuadVertInspNavController> navController_;
    mutable std::mutex textLock_;
    std::string title_, xText_, yText_;
};
