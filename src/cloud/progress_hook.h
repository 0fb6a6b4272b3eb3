#pragma once
// HttpsPostEx moves the live import window's progress bar. The window sets the hook while it
// exists and clears it (an empty function) when it goes; with no hook nothing happens.
#include <functional>

namespace brenvik {

void SetPostProgressHook(std::function<void(int)> hook);
// Moves the bar to position when a hook is set.
void PostProgress(int position);

}  // namespace brenvik
