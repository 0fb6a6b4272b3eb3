#pragma once
// Lets the application handle all pending user-interface messages (a no-op natively).
namespace brenvik {
void ProcessPendingMessages();
}
