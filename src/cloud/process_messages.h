#pragma once
// Lets the application handle all pending user-interface messages once (a no-op natively).
namespace brenvik {
void ProcessPendingMessages();

// The same between the blocks of a transfer, but at most once per `interval_ms`: each pass
// is a round trip to the window system that costs more than a small block, and a window
// answering within that interval is still immediate to the user.
void ProcessPendingMessagesEvery(unsigned interval_ms);
}  // namespace brenvik
