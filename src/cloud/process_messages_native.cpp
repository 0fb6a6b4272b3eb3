#include "cloud/process_messages.h"

namespace brenvik {
// No message queue natively.
void ProcessPendingMessages() {}
void ProcessPendingMessagesEvery(unsigned) {}
}  // namespace brenvik
