#pragma once
// The system's own text for an error code, for messages that explain a failure.
#include <windows.h>

#include <string>

namespace brenvik::win {

// FormatMessageW text without the trailing line break; "System error <code>." when the system
// has no text for the code.
std::u16string SystemMessage(DWORD code);

}  // namespace brenvik::win
