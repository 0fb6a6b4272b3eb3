/*
 * Keeps pending files out of the way of new downloads. PlanPendingRenames picks a free Kept name
 * for each pending file whose name starts with PFlowFile_ in any ASCII case. SetAsidePending
 * carries out those moves through the caller's function and reports the resulting names.
 */
#include "package/delivery_rules.h"

#include <algorithm>
#include <string_view>

#include "common/text_helpers.h"

namespace brenvik {

Status PackageFailedStatus(const std::u16string& packagePath, const std::u16string& reason) {
    return Status(StatusId::kPackageFailed, {packagePath, reason});
}

namespace {

// Only A to Z are folded; every other character, accented letters included, compares as it is.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> PlanPendingRenames(const std::vector<std::u16string>& names) {
    std::vector<std::u16string> taken = names;
    std::vector<std::pair<std::u16string, std::u16string>> plan;
    for (const auto& name : names) {
        if (!StartsWithFolded(name, u"PFlowFile_")) continue;
        // Example: with PFlowFile_1.fit and Kept1_PFlowFile_1.fit listed, k=1 is taken and
        // Kept2_PFlowFile_1.fit is planned; that name then joins taken, so no later plan repeats
        // it.
        for (unsigned k = 1;; ++k) {
            std::u16string candidate = u"Kept" + int_to_u16(k) + u'_' + name;
            const bool used = std::any_of(taken.begin(), taken.end(),
                                          [&](const std::u16string& t) { return SameName(t, candidate); });
            if (!used) {
                taken.push_back(candidate);
                plan.emplace_back(name, std::move(candidate));
                break;
            }
        }
    }
    return plan;
}

PendingFiles SetAsidePending(const std::vector<std::u16string>& listed,
                             const std::function<bool(const std::u16string&, const std::u16string&)>& move) {
    PendingFiles pending;
    pending.names = listed;
    for (const auto& [from, to] : PlanPendingRenames(listed)) {
        // A failed move keeps the old name in the list and marks the result blocked; the remaining
        // moves still run.
        if (move(from, to))
            std::replace(pending.names.begin(), pending.names.end(), from, to);
        else
            pending.blocked = true;
    }
    return pending;
}

}  // namespace brenvik
