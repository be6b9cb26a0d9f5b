#pragma once
// What an owner of a list of data senders answers to the send table of an inspector.

#include <cstdint>

#include "app/control/senders/DataSender.h"
#include "platform/basics/MutLockArray.h"

class DataProviderSenderProtocol {
public:
    virtual ~DataProviderSenderProtocol() = default;
    // The list itself (read it with its lock); nullptr after teardown.
    virtual Ref<MutLockArray<DataSender>> senderArray() const = 0;
    // A new sender appended to the list, configured for the owner's values.
    virtual Ref<DataSender> createDataSender() = 0;
    virtual Ref<DataSender> dataSenderAtIndex(int32_t index) const = 0;
    virtual void deleteDataSenderAtIndex(int32_t index) = 0;
    virtual int32_t dataSenderCount() const = 0;
    // Shows the protocol sender of the data sender at the index in its inspector.
    virtual void inspectSenderAtIndex(int64_t index) = 0;
};
