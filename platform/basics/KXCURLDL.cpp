#include "platform/basics/KXCURLDL.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "platform/foundation/Log.h"
#include "platform/foundation/UTF8.h"

namespace {
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool hasWebScheme(const std::string& address) {
    auto colon = address.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = address.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

struct Sink {
    std::vector<uint8_t>* body;
    size_t limit;
};

size_t appendBody(char* ptr, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (size * count > sink->limit - sink->body->size()) return 0;  // a runaway body is cut off
    sink->body->insert(sink->body->end(), reinterpret_cast<uint8_t*>(ptr),
                       reinterpret_cast<uint8_t*>(ptr) + size * count);
    return size * count;
}

}  // namespace

Ref<KXCURLDL> KXCURLDL::createWithAddress(const std::string& address) { return makeObject<KXCURLDL>(address); }

std::string KXCURLDL::redactedAddress(const std::string& address) {
    std::string out = address;
    auto query = out.find_first_of("?#");
    if (query != std::string::npos) out.erase(query);
    auto start = out.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto slash = out.find('/', start);
    auto at = out.rfind('@', slash == std::string::npos ? out.size() : slash);
    if (at != std::string::npos && at >= start) out.erase(start, at + 1 - start);
    return out;
}

KXWebReply performWebRequest(const KXWebRequest& request) {
    KXWebReply reply;
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) return reply;
    reply.started = true;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const std::string& line : request.headerLines) headers = curl_slist_append(headers, line.c_str());
    Sink sink{&reply.body, request.maxBodyBytes};
    curl_easy_setopt(curl, CURLOPT_URL, request.address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    if (request.lowSpeedSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.lowSpeedSeconds);
    }
    if (request.acceptEncoding) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (request.userAgent) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent);
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    if (request.method == "POST") {
        static const std::vector<uint8_t> none;
        const std::vector<uint8_t>& body = request.body ? *request.body : none;
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        reply.transferred = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else {
        reply.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        reply.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

bool KXCURLDL::perform() {
    {
        std::lock_guard guard(lock_);
        data_.reset();
        status_ = 0;
        error_.clear();
    }
    auto fail = [this](const std::string& why) {
        KXLog("\t\terr: download of %s failed: %s", redactedAddress(address_).c_str(), why.c_str());
        std::lock_guard guard(lock_);
        error_ = why;
        return false;
    };
    if (!hasWebScheme(address_)) return fail("only http and https addresses are fetched");

    KXWebRequest request;
    request.address = address_;
    request.lowSpeedSeconds = 30;  // give up on a stalled reply
    request.userAgent = "JEXO5";
    request.acceptEncoding = true;
    KXWebReply reply = performWebRequest(request);
    if (!reply.started) return fail("couldn't start a transfer");
    if (!reply.transferred) return fail(reply.error);
    const long status = reply.status;
    {
        std::lock_guard guard(lock_);
        data_ = std::move(reply.body);
        status_ = status;
    }
    if (status < 200 || status > 299) return fail("HTTP status " + std::to_string(status));
    return true;
}

std::optional<std::vector<uint8_t>> KXCURLDL::responseData() const {
    std::lock_guard guard(lock_);
    return data_;
}

std::optional<std::string> KXCURLDL::responseString() const {
    std::lock_guard guard(lock_);
    if (!data_ || !utf8::isValid(std::string_view(reinterpret_cast<const char*>(data_->data()), data_->size())))
        return std::nullopt;
    return std::string(data_->begin(), data_->end());
}

long KXCURLDL::statusCode() const {
    std::lock_guard guard(lock_);
    return status_;
}

std::string KXCURLDL::errorString() const {
    std::lock_guard guard(lock_);
    return error_;
}
