#pragma once
// The browser-emulation value of the host executable in the registry, and the version test
// that guards it.
#include <cstdint>
#include <string>

namespace brenvik {

// Writes the value of `Mode` under HKCU ...\FEATURE_BROWSER_EMULATION, named `Name` (the
// running executable's file name when empty), unless it already holds that value. A key that
// cannot be opened is left alone.
void SetBrowserEmulation(uint8_t Mode, const std::u16string& Name);
bool IsNT6OrLater();

}  // namespace brenvik
