/*
 * Fetches over HTTP through a libcurl that is opened at run time. performWebRequest makes one
 * blocking transfer from a request struct to a reply struct and needs no object. perform builds on
 * it: it clears the last result, checks the scheme, runs the transfer, then stores body and status
 * before judging the status. The object's lock covers the stored results but not the transfer, so
 * other threads can call the getters meanwhile and see the cleared state.
 */
#include "platform/basics/KXCURLDL.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <type_traits>

#include "platform/foundation/Log.h"
#include "platform/foundation/UTF8.h"

namespace {
// libcurl, and the TLS, Kerberos and LDAP libraries behind it, load with the first transfer
// rather than with every program that links this layer.
struct Curl {
    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL* curl, CURLoption option, ...) = nullptr;
    CURLcode (*easyPerform)(CURL* curl) = nullptr;
    CURLcode (*easyGetinfo)(CURL* curl, CURLINFO info, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode code) = nullptr;
    void (*easyCleanup)(CURL* curl) = nullptr;
    curl_slist* (*slistAppend)(curl_slist* list, const char* line) = nullptr;
    void (*slistFreeAll)(curl_slist* list) = nullptr;
};

// nullptr, logged once, when the library or one of its functions is missing.
const Curl* curlLibrary() {
    // A local static is initialized once even when threads race here. A failure is remembered too:
    // later calls get nullptr without another attempt to load.
    static const Curl* const loaded = []() -> const Curl* {
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            KXLog("\t\terr: libcurl could not be loaded: %s", dlerror());
            return nullptr;
        }
        static Curl c;
        bool found = true;
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            if (!fn) KXLog("\t\terr: libcurl has no %s", name);
            // Accumulated rather than returned at once, so that every missing function gets its
            // own log line.
            found = found && fn;
        };
        bind(c.globalInit, "curl_global_init");
        bind(c.easyInit, "curl_easy_init");
        bind(c.easySetopt, "curl_easy_setopt");
        bind(c.easyPerform, "curl_easy_perform");
        bind(c.easyGetinfo, "curl_easy_getinfo");
        bind(c.easyStrerror, "curl_easy_strerror");
        bind(c.easyCleanup, "curl_easy_cleanup");
        bind(c.slistAppend, "curl_slist_append");
        bind(c.slistFreeAll, "curl_slist_free_all");
        if (!found) return nullptr;
        // Must come before the first easyInit; inside the static's initializer no other caller can
        // get the table until it is done.
        c.globalInit(CURL_GLOBAL_DEFAULT);
        return &c;
    }();
    return loaded;
}

bool hasWebScheme(const std::string& address) {
    auto colon = address.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = address.substr(0, colon);
    // Taking unsigned char matters, because tolower is undefined for negative values, which a
    // plain char above 127 may have.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

struct Sink {
    std::vector<uint8_t>* body;
    size_t limit;
};

size_t appendBody(char* ptr, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    // Compared by subtraction because adding could wrap when the limit is SIZE_MAX. The body never
    // exceeds the limit, so the difference can't go below zero. With a limit of 100 and 90 bytes
    // held, a piece of 20 is over the 10 left; returning 0 makes curl fail the transfer.
    if (size * count > sink->limit - sink->body->size()) return 0;  // a runaway body is cut off
    sink->body->insert(sink->body->end(), reinterpret_cast<uint8_t*>(ptr),
                       reinterpret_cast<uint8_t*>(ptr) + size * count);
    return size * count;
}

}  // namespace

Ref<KXCURLDL> KXCURLDL::createWithAddress(const std::string& address) { return makeObject<KXCURLDL>(address); }

// Cuts the query first, so an @ inside it can't be mistaken for the end of the credentials. For
// example, u:p@host/a?k=1 becomes host/a.
std::string KXCURLDL::redactedAddress(const std::string& address) {
    std::string out = address;
    auto query = out.find_first_of("?#");
    if (query != std::string::npos) out.erase(query);
    auto start = out.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto slash = out.find('/', start);
    // Looks back from the first slash after the host, which keeps an @ in the path, and takes the
    // last one, since a password may itself contain an @.
    auto at = out.rfind('@', slash == std::string::npos ? out.size() : slash);
    if (at != std::string::npos && at >= start) out.erase(start, at + 1 - start);
    return out;
}

KXWebReply performWebRequest(const KXWebRequest& request) {
    KXWebReply reply;
    const Curl* const c = curlLibrary();
    CURL* curl = c ? c->easyInit() : nullptr;
    if (!curl) return reply;
    reply.started = true;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const std::string& line : request.headerLines) headers = c->slistAppend(headers, line.c_str());
    Sink sink{&reply.body, request.maxBodyBytes};
    c->easySetopt(curl, CURLOPT_URL, request.address.c_str());
    c->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    c->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    c->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    c->easySetopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
    // Without this curl may use an alarm signal to time out name lookups, which is unsafe in a
    // program with several threads.
    c->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    c->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    c->easySetopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    if (request.lowSpeedSeconds > 0) {
        c->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        c->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, request.lowSpeedSeconds);
    }
    if (request.acceptEncoding) c->easySetopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (request.userAgent) c->easySetopt(curl, CURLOPT_USERAGENT, request.userAgent);
    if (headers) c->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    c->easySetopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    c->easySetopt(curl, CURLOPT_WRITEDATA, &sink);
    c->easySetopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    if (request.method == "POST") {
        static const std::vector<uint8_t> none;
        const std::vector<uint8_t>& body = request.body ? *request.body : none;
        c->easySetopt(curl, CURLOPT_POST, 1L);
        // curl keeps this pointer instead of copying the bytes, so the caller's body must stay
        // alive and unchanged until easyPerform returns.
        c->easySetopt(curl, CURLOPT_POSTFIELDS, body.data());
        // An explicit size lets the body hold zero bytes; curl would otherwise measure it as a C
        // string.
        c->easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    } else if (request.method != "GET") {
        // Changes only the verb, so request.body is not sent for methods other than POST.
        c->easySetopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    const CURLcode rc = c->easyPerform(curl);
    if (rc == CURLE_OK) {
        reply.transferred = true;
        c->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else {
        // curl doesn't fill the buffer for every error, hence the general text as a fallback.
        reply.error = errbuf[0] ? errbuf : c->easyStrerror(rc);
        // Part of the body may have arrived before the failure; it is dropped so that nobody takes
        // it for a whole reply.
        reply.body.clear();
    }
    // curl doesn't copy the header list, so it can be freed only after the transfer. A null list
    // is accepted.
    c->slistFreeAll(headers);
    c->easyCleanup(curl);
    return reply;
}

bool KXCURLDL::perform() {
    {
        std::lock_guard guard(lock_);
        data_.reset();
        status_ = 0;
        error_.clear();
    }
    // Takes lock_ itself, so it must not be called with the lock held: the mutex isn't recursive.
    // It returns false so that callers can log, record and leave in one statement.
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
        // Stored before the status is judged, so after a 404 the body and the status can be read
        // although perform answers false.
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
