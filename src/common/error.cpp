/*
 * Every message is kept as UTF-8 in what(). A Status error stores its English rendering there and
 * can still render itself in any language.
 */
#include "common/error.h"

#include <utility>

#include "common/text.h"

namespace brenvik {

Error::Error(const std::u16string& message) : std::runtime_error(u16_to_utf8(message)) {}

Error::Error(Status status)
    : std::runtime_error(u16_to_utf8(RenderStatus(status, Language::english))), status_(std::move(status)) {}

std::u16string Error::text() const { return utf8_to_u16(what()); }

// Without a Status, the stored text comes back unchanged, whatever language is asked for.
std::u16string Error::text(Language language) const { return status_ ? RenderStatus(*status_, language) : text(); }

}  // namespace brenvik
