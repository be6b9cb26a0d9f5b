#pragma once
// A plain HTTP(S) GET. Only http:// and https:// addresses are fetched, and redirects are
// followed only to those schemes. perform() blocks until the transfer has ended.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

// One HTTP(S) transfer as the downloads and the reports make it: only http and https
// (redirects too), no signals, the reply body kept up to maxBodyBytes (a longer one fails).
struct KXWebRequest {
    std::string method = "GET";  // "POST" sends body
    std::string address;
    std::vector<std::string> headerLines;  // "Name: value"
    const std::vector<uint8_t>* body = nullptr;
    long timeoutMs = 300000, connectTimeoutMs = 15000;
    long lowSpeedSeconds = 0;  // give up after this long below 1 byte a second (0: never)
    long maxRedirects = 10;
    const char* userAgent = nullptr;
    bool acceptEncoding = false;  // ask for any encoding curl can decode
    size_t maxBodyBytes = SIZE_MAX;
};

struct KXWebReply {
    bool started = false;  // false when no transfer could be made
    bool transferred = false;
    long status = 0;  // of a transferred reply
    std::vector<uint8_t> body;
    std::string error;  // when not transferred
};

// Blocks until the transfer has ended.
KXWebReply performWebRequest(const KXWebRequest& request);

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
