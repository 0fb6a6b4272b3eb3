/*
 * Keeps one process-wide progress callback in a function-local static; PostProgress calls it only
 * while one is set.
 */
#include "cloud/progress_hook.h"

namespace brenvik {
namespace {
std::function<void(int)>& hook_slot() {
    static std::function<void(int)> hook;
    return hook;
}
}  // namespace

void SetPostProgressHook(std::function<void(int)> hook) { hook_slot() = std::move(hook); }

void PostProgress(int position) {
    if (const auto& hook = hook_slot()) hook(position);
}

}  // namespace brenvik
