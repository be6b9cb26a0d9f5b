#pragma once
// What a control does with a data-source drop: a new receiver of the dragged kind, made the
// control's (its delegate's) and loaded from the dragged snapshot, so it binds to the same
// source. A drop that does not decode is refused with nothing made. Main thread.

#include "app/control/receivers/KXNodeReceiver.h"
#include "platform/ui/Pasteboard.h"

namespace datasourcedrops {
// Whether the pasteboard holds a data-source drag that decodes.
bool canAccept(const ui::Pasteboard& pb);
// The new receiver, or nullptr for a refused drop.
Ref<KXNodeReceiver> receiverFromDrop(const ui::Pasteboard& pb, const Ref<Object>& delegate);
}  // namespace datasourcedrops
