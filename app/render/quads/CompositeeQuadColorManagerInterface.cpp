// The quad colour editor: the six wells, editor colours on the left and output colours on the
// right.

#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
std::vector<Ref<Object>> buildQuadColorEditor(const Ref<Object>& owner) { return coloreditor::build(owner); }
}  // namespace

JEXO_REGISTER_INTERFACE(CompositeeQuadColorManager, buildQuadColorEditor)
