// What the report servers send back and what the settings hold: help-desk replies, the
// update answer and the crash-report endpoint never crash their readers.
#include <cstdlib>

#include "app/shell/reporting/KXBugReporter.h"
#include "app/shell/reporting/ReportingSettings.h"
#include "app/shell/reporting/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    KXBugReporter::ticketID(bytes);
    KXBugReporter::firstMessageID(bytes);
    httpclient::Response r;
    r.status = 200;
    r.body = bytes;
    UpdateCheck::classify(r);
    if (auto dsn = reporting::parseDSN(std::string(bytes.begin(), bytes.end())))
        if (dsn->publicKey.size() != 32 || dsn->project.empty()) std::abort();
    return 0;
}
