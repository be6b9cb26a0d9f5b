/*
 * Turns a pasteboard payload into a receiver for the control that takes the drop. Both entry
 * points decode the payload in full, so canAccept refuses whatever receiverFromDrop could not
 * decode.
 */
#include "app/control/inspectors/DataSourceDrop.h"

#include "app/control/inspectors/DragPayloads.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"

namespace datasourcedrops {
namespace {
std::optional<dragpayloads::DataSourceDrag> decode(const ui::Pasteboard& pb) {
    auto data = pb.dataForType(dragpayloads::kDataSourceDragType);
    return data ? dragpayloads::decodeDataSource(*data) : std::nullopt;
}

// These names have to match the ones dragpayloads accepts: a class added only there would pass
// canAccept and then yield no receiver here.
Ref<KXNodeReceiver> makeReceiver(const std::string& className) {
    if (className == "FloatNodeReceiver") return FloatNodeReceiver::createWithSrc("", false);
    if (className == "BoolNodeReceiver") return BoolNodeReceiver::createWithSrc("", false);
    if (className == "StringNodeReceiver") return StringNodeReceiver::createWithSrc("", false);
    if (className == "ColorNodeReceiver") return ColorNodeReceiver::createWithSrc("", false);
    return nullptr;
}
}  // namespace

bool canAccept(const ui::Pasteboard& pb) { return decode(pb).has_value(); }

Ref<KXNodeReceiver> receiverFromDrop(const ui::Pasteboard& pb, const Ref<Object>& delegate) {
    auto drag = decode(pb);
    if (!drag) return nullptr;
    auto r = makeReceiver(drag->className);
    if (!r) return nullptr;
    // The delegate is already in place when the snapshot loads.
    r->setDelegate(delegate);
    r->loadSnapshot(drag->snapshot);
    return r;
}
}  // namespace datasourcedrops
