#pragma once
// The user's locale decimal separator (platform seam: GetLocaleInfoW in the DLL, '.' natively).

namespace brenvik {

char16_t UserDecimalSeparator();

}  // namespace brenvik
