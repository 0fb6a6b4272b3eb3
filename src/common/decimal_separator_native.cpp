// Native stand-in: the C locale's point.
#include "common/decimal_separator.h"

namespace brenvik {

char16_t UserDecimalSeparator() { return u'.'; }

}  // namespace brenvik
