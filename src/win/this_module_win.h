#pragma once
// The module this code is linked into: the plug-in DLL (or a test program that links the code).
#include <windows.h>

namespace brenvik::win {

// Its resources and its window class belong to this module, not to the host's program.
HMODULE ThisModule();

}  // namespace brenvik::win
