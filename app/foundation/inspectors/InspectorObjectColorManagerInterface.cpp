// The inspector colour editor: the chain-element editor over the inspector family.

#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
std::vector<Ref<Object>> buildInspectorColorEditor(const Ref<Object>& owner) { return coloreditor::build(owner); }
}  // namespace

JEXO_REGISTER_INTERFACE(InspectorObjectColorManager, buildInspectorColorEditor)
