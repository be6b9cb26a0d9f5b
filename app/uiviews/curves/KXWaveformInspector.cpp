/*
 * Shows the nodes of the inspected curve as table rows and writes edits from cells, the expression
 * field and the buttons back to that curve. Each callback fetches the curve and the node again by
 * row, so no node is held between calls. An edit first passes refuseLocked(), then changes the
 * curve, and in most cases asks for a table refresh. The reload itself happens later, in
 * refresh().
 */
#include "app/uiviews/curves/KXWaveformInspector.h"

#include <cmath>
#include <cstdlib>

#include "app/foundation/inspectors/InspectorChainManager.h"
#include "platform/foundation/Log.h"

namespace {
// A typed coordinate: a finite number, or nullopt (the coordinate keeps its value).
std::optional<double> typedNumber(const Value& value) {
    if (value.isNumber()) {
        const double v = value.toDouble();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    const std::string text = value.toString();
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text has to parse: "0.5" gives 0.5, while "0.5x" stops at the x and is refused.
    // Empty text moves end nowhere, and "1e999" overflows to infinity, so both give nullopt too.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}
}  // namespace

KXWaveformInspector::KXWaveformInspector() {
    setName("Waveform Inspector");
    setWorkspaceInspector(true);
}

Ref<KXWaveformInspector> KXWaveformInspector::make() { return makeElement<KXWaveformInspector>(); }

const Ref<KXWaveformInspector>& KXWaveformInspector::instance() {
    static const Ref<KXWaveformInspector> inspector = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        // The handler looks the inspector up when a change arrives. It must not run before this
        // initialiser returns, because calling instance() from inside it would enter the same
        // static again.
        KXWaveform::setInspectedCurveChangeHandler([] { instance()->setTablesNeedRefresh(); });
        return i;
    }();
    return inspector;
}

bool KXWaveformInspector::refresh() {
    if (deleted()) return false;
    // A deleted curve is dropped before the base class refreshes and before the table is reloaded.
    if (auto gone = inspectedCurve(); gone && gone->deleted()) uninspectThisObject(gone);
    const bool changed = InspectorObject::refresh();
    // The exchange clears the flag before the curve is read, so a request made during the reload
    // stays set for the next refresh.
    if (tablesNeedRefresh_.exchange(false)) {
        if (auto c = inspectedCurve()) {
            if (autospaceButton)
                autospaceButton->setState(c->autospace() ? ui::ControlState::On : ui::ControlState::Off);
            if (lockField) lockField->setHidden(!c->locked());
        }
        if (tableView) {
            tableView->reloadData();
            // The waiting row is used once, and only after reloadData(), when the row numbers
            // match the new contents. Without a table it is not taken and keeps waiting.
            if (const int row = latentRow_.exchange(-1); row >= 0) tableView->selectRowIndex(row);
        }
    }
    return changed;
}

// Returns true when the edit must stop. The refresh it requests reloads the table, so a refused
// cell shows the stored value again.
bool KXWaveformInspector::refuseLocked(const KXWaveform& curve, const char* what, const char* where) {
    if (!curve.locked()) return false;
    KXLog("\t\terr: attempted to %s locked waveform, bailing %s", what, where);
    setTablesNeedRefresh();
    return true;
}

void KXWaveformInspector::showExpressionOf(const Ref<KXWaveformNode>& node) {
    if (!exprField) return;
    // Type 8 is the type whose expression can be edited. A null node or another type shows "-" in
    // a disabled field.
    const bool expression = node && node->waveformType() == 8;
    exprField->setEnabled(expression);
    exprField->setStringValue(expression ? node->exprString().value_or("") : "-");
}

long KXWaveformInspector::numberOfRowsInTableView(ui::TableView*) {
    auto c = inspectedCurve();
    return c ? long(c->pointsArray()->count()) : 0;
}

Value KXWaveformInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    auto c = inspectedCurve();
    auto n = c && column ? c->pointsArray()->lockObjectAtIndex(row) : nullptr;
    if (!n) return Value();
    const std::string& id = column->identifier();
    if (id == "type") return Value(n->waveformType());
    // Coordinates are rounded to single precision for display only; the node keeps its double.
    if (id == "x") return Value(double(float(n->x())));
    if (id == "y") return Value(double(float(n->y())));
    if (id == "useControlPoint") return Value(n->useControlPoint());
    if (id == "controlX") return Value(double(float(n->controlX())));
    if (id == "controlY") return Value(double(float(n->controlY())));
    return Value();
}

void KXWaveformInspector::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    auto c = inspectedCurve();
    auto n = c && column ? c->pointsArray()->lockObjectAtIndex(row) : nullptr;
    // A node is found only through a curve, so once n is set, *c can be dereferenced.
    if (!n ||
        refuseLocked(*c, "adjust parameter of", "-[KXWaveformInspector tableView:setObjectValue:forTableColumn:row:]"))
        return;
    const std::string& id = column->identifier();
    if (id == "type") {
        n->setWaveformType(value.toInt());
        // A type change leaves the selection alone, so the expression field is updated here.
        showExpressionOf(n);
    } else if (id == "useControlPoint") {
        n->setUseControlPoint(value.toBool());
    } else if (auto v = typedNumber(value)) {
        // Each column replaces one coordinate and passes the other back as it is.
        if (id == "x") n->setPoint(*v, n->y());
        if (id == "y") n->setPoint(n->x(), *v);
        if (id == "controlX") n->setControlPoint(*v, n->controlY());
        if (id == "controlY") n->setControlPoint(n->controlX(), *v);
    } else {
        // Unreadable text keeps the coordinate.
        KXLog("err: waveform inspector: \"%s\" is not a number", value.toString().c_str());
    }
    // A new x can carry a node past its neighbour: with nodes at 0, 0.3 and 0.6, typing 0.8 in the
    // second row makes that node the third.
    c->sortPointsArray();
    setTablesNeedRefresh();
}

void KXWaveformInspector::tableViewSelectionDidChange(ui::TableView*) {
    auto c = inspectedCurve();
    const long row = tableView ? tableView->selectedRow() : -1;
    showExpressionOf(c && row >= 0 ? c->pointsArray()->lockObjectAtIndex(row) : nullptr);
}

void KXWaveformInspector::exprItemUsed(Object* sender) {
    auto c = inspectedCurve();
    if (!c || refuseLocked(*c, "adjust expression of", "-[KXWaveformInspector exprItemUsed:]")) return;
    const long row = tableView ? tableView->selectedRow() : -1;
    auto n = row >= 0 ? c->pointsArray()->lockObjectAtIndex(row) : nullptr;
    if (!n || !exprField || sender != exprField.get()) return;
    const std::string text = exprField->stringValue();
    // The text is checked before it is stored, so a refused expression leaves the node's old one
    // in place.
    if (auto problem = KXWaveformNode::expressionProblem(text)) {
        KXLog("\t\terr: %s", "-[KXWaveformInspector exprItemUsed:]");
        KXLog("\t\t%s", problem->c_str());
        setTablesNeedRefresh();
        return;
    }
    n->setExprString(text);
    // No table column shows the expression, so the curve's points are marked for refresh and the
    // table is left as it is.
    c->setCurvePointsNeedsRefresh(true);
}

void KXWaveformInspector::addNodeButtonUsed(Object*) {
    auto c = inspectedCurve();
    if (!c || refuseLocked(*c, "add node to", "-[KXWaveformInspector addNodeButtonUsed:]")) return;
    c->addNodeAtPoint(1.0, 0.5);
    // Added nodes take their place in x order (and the even spacing, when it is on).
    c->sortPointsArray();
    if (c->autospace()) c->autospaceNodes();
    setTablesNeedRefresh();
}

void KXWaveformInspector::removeSelectedNodeButtonUsed(Object*) {
    auto c = inspectedCurve();
    if (!c || refuseLocked(*c, "remove node from", "-[KXWaveformInspector removeSelectedNodeButtonUsed:]")) return;
    const long row = tableView ? tableView->selectedRow() : -1;
    if (row < 0) return;
    c->removeNodeAtIndex(row);
    // After the removal the same row number would mean the following node, so a second click could
    // remove that one as well.
    if (tableView) tableView->deselectAll();
    setTablesNeedRefresh();
}

void KXWaveformInspector::autoSpaceButtonUsed(Object*) {
    auto c = inspectedCurve();
    if (!c || refuseLocked(*c, "change auto-space on", "-[KXWaveformInspector autoSpaceButtonUsed:]")) return;
    const bool on = autospaceButton && autospaceButton->state() == ui::ControlState::On;
    c->setAutospace(on);
    // Switching on spaces the nodes at once; switching off leaves them where they are.
    if (on) c->autospaceNodes();
    setTablesNeedRefresh();
}
