#include "cloud/process_messages.h"
#include "win/application_win.h"

namespace brenvik {
void ProcessPendingMessages() { win::ProcessMessages(); }
}  // namespace brenvik
