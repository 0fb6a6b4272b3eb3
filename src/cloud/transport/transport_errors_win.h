#pragma once
// Raising the transport's platform failures with their fixed message formats.
#include <windows.h>

#include <string>

namespace brenvik {

// The text of a platform error code: the internet library's message table first, then the
// system's (HttpError of the component).
std::u16string InternetErrorText(DWORD code);
// "<what> Error <code> Description <text of code>" for an already captured code.
[[noreturn]] void RaiseInternetError(const std::u16string& what, DWORD code);

}  // namespace brenvik
