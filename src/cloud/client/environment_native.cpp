/*
 * The name is looked up as UTF-8 through getenv, and a found value is converted back from UTF-8;
 * an unset variable gives nothing.
 */
#include <cstdlib>

#include "cloud/client/environment.h"
#include "common/text.h"

namespace brenvik {

std::optional<std::u16string> ReadEnvironmentVariable(const std::u16string& name) {
    const char* value = std::getenv(u16_to_utf8(name).c_str());
    if (!value) return std::nullopt;
    return utf8_to_u16(value);
}

}  // namespace brenvik
