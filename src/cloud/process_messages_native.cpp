#include "cloud/process_messages.h"

namespace brenvik {
// No message queue natively.
void ProcessPendingMessages() {}
}  // namespace brenvik
