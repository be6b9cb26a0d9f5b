#include "app/shell/reporting/HTTPClient.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace httpclient {

namespace {
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<Value::Data*>(user);
    // Replies to reports are small; a runaway body is cut off.
    if (out->size() + size * count > (size_t(64) << 20)) return 0;
    out->insert(out->end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size * count);
    return size * count;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool allowedScheme(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }
}  // namespace

Response perform(const Request& request) {
    Response out;
    if (!allowedScheme(request.url)) {
        out.error = "not an http or https address";
        return out;
    }
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        out.error = "no transfer could be made";
        return out;
    }
    char errors[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    const long ms = long(request.timeoutSeconds * 1000);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms > 0 ? ms : 10000L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms > 0 ? ms : 10000L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    } else {
        out.error = errors[0] ? errors : curl_easy_strerror(rc);
        out.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return out;
}

namespace {
std::string percentEncode(const std::string& text, const char* keep) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::strchr(keep, c)) {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}
}  // namespace

std::string percentEncodeQuery(const std::string& text) { return percentEncode(text, "-._~/?:@&=+$,;!*'()"); }

std::string percentEncodeComponent(const std::string& text) { return percentEncode(text, "-._~"); }

}  // namespace httpclient
