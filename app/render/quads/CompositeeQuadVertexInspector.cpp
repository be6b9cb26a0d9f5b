/*
 * Shows the inspected quad vertices in two text fields and a two-row receiver table, and carries
 * edits back to them. A refresh reads the vertices afresh, works out the title and field texts,
 * and passes the table's selected row on to the vertices, which put their receivers into
 * inspection. Edits run the other way: a typed number or a table change is applied to the
 * inspected vertices one after another. The inspector owns the table controller, which refers back
 * to it only weakly, and both ask for the vertex list at each use instead of storing it.
 */
#include "app/render/quads/CompositeeQuadVertexInspector.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/foundation/ground/AppServices.h"
#include "platform/foundation/Log.h"

namespace {
constexpr const char* kMultiple = "<Multiple Receivers!>";

// A decimal number, blanks around it allowed; nullopt for anything else or a value that is not
// a usable coordinate.
std::optional<double> parseCoordinate(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
    // from_chars reads a minus sign but no plus, so a leading plus is stepped over here: "+2.5"
    // gives 2.5.
    if (p < end && *p == '+') ++p;
    double v = 0;
    auto r = std::from_chars(p, end, v);
    // from_chars stops at the first character it cannot use, so the end must have been reached:
    // "12px" stops at the p and is refused. It also reads "inf" and "nan", which acceptable()
    // turns down together with values beyond the coordinate limit.
    if (r.ec != std::errc() || r.ptr != end || !quadpoints::acceptable(v)) return std::nullopt;
    return v;
}
}  // namespace

// ---- navigation table

Ref<CompQuadVertInspNavController> CompQuadVertInspNavController::initWithInspector(
    const Ref<CompositeeQuadVertexInspector>& inspector) {
    auto c = makeObject<CompQuadVertInspNavController>();
    c->inspector_ = inspector;
    return c;
}

std::vector<Ref<CompositeeQuadVertex>> CompQuadVertInspNavController::vertices() const {
    auto inspector = inspector_.lock();
    return inspector ? inspector->inspectedVertices() : std::vector<Ref<CompositeeQuadVertex>>{};
}

// Asking a vertex for one receiver makes both if it had none, so merely showing the table can
// create them. The answer is null for a row other than 0 and 1 and may be null for a vertex
// already torn down, so callers skip nulls.
Ref<FloatNodeReceiver> CompQuadVertInspNavController::receiverOf(const Ref<CompositeeQuadVertex>& v, int row) {
    if (!v) return nullptr;
    return row == 0 ? v->xRcvr() : row == 1 ? v->yRcvr() : nullptr;
}

Value CompQuadVertInspNavController::objectValue(Column column, int row) const {
    if (!inspector_.lock()) return Value();
    if (column == kNameColumn) return row == 0 ? Value("X Position") : row == 1 ? Value("Y Position") : Value();
    const auto vs = vertices();
    if (vs.empty()) return Value();
    if (column == kPathColumn) {
        std::optional<std::string> candidate;
        for (const auto& v : vs) {
            auto r = receiverOf(v, row);
            if (!r) continue;
            const std::string s = r->srcString();
            if (!candidate)
                candidate = s;
            else if (s != *candidate)
                return Value(kMultiple);
        }
        return Value(candidate.value_or(kMultiple));
    }
    if (column == kEnabledColumn) {
        // The optional keeps "no receiver seen yet" apart from "disabled". Receivers that are on,
        // on and off give -1 at the third; if none is found the cell is a null value.
        std::optional<bool> first;
        for (const auto& v : vs) {
            auto r = receiverOf(v, row);
            if (!r) continue;
            if (!first)
                first = r->enabled();
            else if (r->enabled() != *first)
                return Value(int64_t(-1));
        }
        return first ? Value(int64_t(*first ? 1 : 0)) : Value();
    }
    return Value();
}

void CompQuadVertInspNavController::setObjectValue(const Value& value, Column column, int row) {
    if (value.isNull()) return;
    for (const auto& v : vertices()) {
        auto r = receiverOf(v, row);
        if (!r) continue;
        if (column == kPathColumn) {
            r->setSrcString(value.toString());
            r->setEnabled(true);
        } else if (column == kEnabledColumn) {
            r->setEnabled(value.toInt() != 0);
        }
    }
}

void CompQuadVertInspNavController::tableViewSelectionDidChange(int row) {
    selectedRow_ = (row == 0 || row == 1) ? row : -1;
    latent_ = selectedRow_.load();
    pushTableSelectionToInspector();
}

void CompQuadVertInspNavController::oscNodeChosen(const std::optional<std::string>& path) {
    // The row is copied first because the closing call below resets the selection to -1.
    const int row = selectedRow();
    if (row == 0 || row == 1)
        for (const auto& v : vertices()) {
            auto r = receiverOf(v, row);
            if (!r) continue;
            if (path) {
                r->setSrcString(*path);
                r->setEnabled(true);
            } else {
                r->setEnabled(false);
                r->setSrcString(kNoSrcChosen);
            }
        }
    tableViewSelectionDidChange(-1);  // the menu has closed: no row stays selected
}

void CompQuadVertInspNavController::detectButtonUsed(Object*) {
    const ReceiverDetectKind kind = detectKind();
    for (const auto& v : vertices())
        if (auto r = receiverOf(v, selectedRow())) r->startDetect(kind);
}

// Turns "no row" into row 0, so after a table refresh the X receivers are selected unless Y was:
// -1 gives 0, 1 stays 1. The remembered index itself is left alone.
void CompQuadVertInspNavController::popLatentTableSelectionIndex() {
    const int latent = latent_.load();
    selectedRow_ = latent < 0 ? 0 : latent;
}

void CompQuadVertInspNavController::pushTableSelectionToInspector() {
    const auto vs = vertices();
    if (vs.empty()) return;
    const int row = selectedRow();
    bool first = true;
    // The first vertex replaces whatever receivers were inspected and the later ones add theirs.
    // With row 1 and three vertices, the first inspects its Y receiver alone, then the second and
    // third join in. With no row, each vertex is told to inspect neither.
    for (const auto& v : vs) {
        if (row < 0)
            v->inspectNavReceiverAtIndex(-1);
        else if (first)
            v->inspectNavReceiverAtIndex(row);
        else
            v->inspectAdditionalNavReceiverAtIndex(row);
        first = false;
    }
}

// ---- inspector

Hook<void(bool)> CompositeeQuadVertexInspector::paneShower("CompositeeQuadVertexInspector::paneShower");

CompositeeQuadVertexInspector::CompositeeQuadVertexInspector() { setName("Vertex Inspector"); }

Ref<CompositeeQuadVertexInspector> CompositeeQuadVertexInspector::make() {
    auto i = makeElement<CompositeeQuadVertexInspector>();
    i->navController_ = CompQuadVertInspNavController::initWithInspector(i);
    return i;
}

void CompositeeQuadVertexInspector::setTablesNeedRefresh(bool) {
    // Marked before the refresh is asked for, so that refresh finds the mark.
    tablesNeedRefresh_ = true;
    setNeedsRefresh();
}

std::vector<Ref<CompositeeQuadVertex>> CompositeeQuadVertexInspector::inspectedVertices() const {
    std::vector<Ref<CompositeeQuadVertex>> out;
    for (const auto& o : inspectedObjects()->lockCreateArrayCopy())
        if (auto v = std::dynamic_pointer_cast<CompositeeQuadVertex>(o)) out.push_back(v);
    return out;
}

std::string CompositeeQuadVertexInspector::formatCoordinate(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    std::string s = buf;
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

bool CompositeeQuadVertexInspector::refresh() {
    if (objectDeleted()) return false;
    const bool joinedOrLeft = InspectorObject::refresh();
    const auto vs = inspectedVertices();
    // The pane comes and goes with the inspector's place in the inspector chain.
    if (paneShown_ != !vs.empty()) {
        // Recorded and reported only on a change between some vertices and none, so repeated
        // refreshes do not call the hook again.
        paneShown_ = !vs.empty();
        paneShower(paneShown_);
    }
    // With nothing inspected, the texts and the tables' mark stay untouched, so a pending table
    // refresh is carried out once a vertex is inspected again.
    if (vs.empty()) return joinedOrLeft;
    const gfx::Point first = vs.front()->point();
    std::string x = formatCoordinate(first.x), y = formatCoordinate(first.y);
    for (const auto& v : vs) {
        const gfx::Point p = v->point();
        if (!(p.x == first.x)) x = "???";
        if (!(p.y == first.y)) y = "???";
    }
    {
        std::lock_guard lk(textLock_);
        title_ = vs.size() == 1 ? "(" + vs.front()->vertexName() + ")" : "Multiple vertices!";
        xText_ = x;
        yText_ = y;
    }
    // Reads and clears the mark in one step before the work starts, so a request that arrives
    // during the work is kept for the next refresh.
    if (tablesNeedRefresh_.exchange(false)) {
        FloatNodeReceiver::uninspectAll();
        navController_->refresh();
        navController_->popLatentTableSelectionIndex();
        navController_->pushTableSelectionToInspector();
    } else if (joinedOrLeft) {
        // The tables are unchanged but the set of inspected objects is not, so the selection is
        // pushed again to cover the vertices now inspected.
        navController_->pushTableSelectionToInspector();
    }
    return joinedOrLeft;
}

bool CompositeeQuadVertexInspector::textFieldUsed(int axis, const std::string& text) {
    if (objectDeleted() || (axis != 0 && axis != 1)) return false;
    const auto v = parseCoordinate(text);
    if (!v) {
        KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[CompositeeQuadVertexInspector textFieldUsed:]",
              text.c_str());
        return false;
    }
    // The text has been parsed completely by now, so a bad entry changes no vertex. Only the typed
    // axis is written; the other coordinate of each vertex stays.
    for (const auto& vertex : inspectedVertices()) {
        if (axis == 0)
            vertex->setPointX(*v);
        else
            vertex->setPointY(*v);
    }
    return true;
}

std::string CompositeeQuadVertexInspector::title() const {
    std::lock_guard lk(textLock_);
    return title_;
}

std::string CompositeeQuadVertexInspector::xFieldText() const {
    std::lock_guard lk(textLock_);
    return xText_;
}

std::string CompositeeQuadVertexInspector::yFieldText() const {
    std::lock_guard lk(textLock_);
    return yText_;
}
