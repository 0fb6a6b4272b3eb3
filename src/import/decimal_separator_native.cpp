// Native stand-in: the C locale's point.
#include "import/settings.h"

namespace brenvik {

char16_t UserDecimalSeparator() { return u'.'; }

}  // namespace brenvik
