#pragma once
// The content type registered for a file extension (with its leading dot), empty when none:
// the registry's file-type associations in the DLL, a small table natively.
#include <string>

namespace brenvik {
std::u16string RegisteredContentType(const std::u16string& extension);
}
