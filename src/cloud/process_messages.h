#pragma once
// Lets the application handle all pending user-interface messages once (a no-op natively).
namespace brenvik {
void ProcessPendingMessages();
}
