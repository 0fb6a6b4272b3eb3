#include "common/error.h"

#include "common/text.h"

namespace brenvik {

Error::Error(const std::u16string& message) : std::runtime_error(u16_to_utf8(message)) {}

std::u16string Error::text() const { return utf8_to_u16(what()); }

}  // namespace brenvik
