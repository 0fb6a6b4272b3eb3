#include "cloud/ui_messages.h"

namespace brenvik {
void ProcessPendingMessages() {}
}  // namespace brenvik
