#pragma once
// A plain HTTP(S) GET. Only http:// and https:// addresses are fetched, and redirects are
// followed only to those schemes. perform() blocks until the transfer has ended.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

class KXCURLDL : public Object {
public:
    static Ref<KXCURLDL> createWithAddress(const std::string& address);

    // Runs the GET. True when the server answered with a 2xx status. A refused address, a
    // transport failure or an HTTP error status answer false and set errorString().
    bool perform();

    // The reply body of the last perform(): nullopt when no complete reply arrived (the body
    // of an error status counts as a reply). responseString() is also nullopt for a body that
    // is not UTF-8.
    std::optional<std::vector<uint8_t>> responseData() const;
    std::optional<std::string> responseString() const;
    // The HTTP status of the last reply, 0 when there was none.
    long statusCode() const;
    // Empty after a successful perform().
    std::string errorString() const;
    const std::string& address() const { return address_; }

    // The address without user credentials and query, for log lines.
    static std::string redactedAddress(const std::string& address);

protected:
    explicit KXCURLDL(std::string address) : address_(std::move(address)) {}
    friend struct ::ObjectFactory;

private:
    const std::string address_;
    mutable std::mutex lock_;
    std::optional<std::vector<uint8_t>> data_;
    long status_ = 0;
    std::string error_;
};
