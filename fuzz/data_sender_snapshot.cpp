// Data-sender snapshots as project files and OSC-send drops carry them, and the maths
// expressions in them: any property list loads into a data sender without crashing, and an
// expression either evaluates to a finite number or leaves the value as it was.
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/control/receivers/ReceiverExpression.h"
#include "app/control/senders/DataSender.h"
#include "app/control/senders/OSCSender.h"
#include "platform/foundation/PropertyList.h"

namespace {
class Owner : public Object, public DataSenderDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    void senderDetailsChanged(const Ref<DataSender>&) override {}

protected:
    Owner() = default;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    // The raw input as an expression text too.
    if (auto expr = ReceiverExpression::parse(std::string(reinterpret_cast<const char*>(data), size)))
        for (double v : {0.0, 0.5, 1.0, -1e308, double(NAN)})
            if (auto r = expr->evaluate(v, 0, 1); r && !std::isfinite(*r)) std::abort();
    if (std::optional<Value> snap = plist::parse(bytes)) {
        static const Ref<Owner> owner = makeObject<Owner>();
        Ref<DataSender> sender = DataSender::createWithDelegate(owner);
        sender->loadSnapshot(*snap);
        if (Ref<OSCSender> osc = sender->oscSender())
            for (double v : {0.0, 0.25, 1.0}) osc->sendFloat(v, true);
        sender->createSnapshot();
        sender->prepareToBeDeleted();
    }
    return 0;
}
