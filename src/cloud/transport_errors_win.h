#pragma once
// Raising the transport's platform failures with their fixed message formats.
#include <windows.h>

#include <string>

namespace brenvik {

// "<what> Error <code> Description <HttpError(code)>" for an already captured code.
[[noreturn]] void RaiseInternetError(const std::u16string& what, DWORD code);
// The local file layer's input/output error.
[[noreturn]] void RaiseIoError(DWORD code);

}  // namespace brenvik
