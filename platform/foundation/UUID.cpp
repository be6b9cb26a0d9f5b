/*
 * Creates random UUIDs through libuuid and checks the text form by length, hyphen places and
 * hexadecimal digits, leaving the version digit unchecked.
 */
#include "platform/foundation/UUID.h"

#include <uuid/uuid.h>

namespace uuid {
std::string create() {
    uuid_t id;
    uuid_generate_random(id);
    // Room for 36 characters and the terminating NUL.
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

bool isValid(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hyphen ? c != '-' : !hex) return false;
    }
    return true;
}
}  // namespace uuid
