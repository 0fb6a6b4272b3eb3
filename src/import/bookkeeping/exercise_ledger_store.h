#pragma once
// The exercise ledger in the plug-in ini file, in the user's section, where earlier versions
// kept it: read once and moved into the bookkeeping file (LoadBookkeeping in bookkeeping_file.h);
// the writer stays for tests that make such an ini. A value is read at most
// 2047 characters long, so each kind is split over numbered keys: ListSeen, ListSeen2,
// ListSeen3, ... (and FitKeys, FitKeys2, ...); reading stops at the first missing or empty key.
#include <string>

#include "common/ini_store.h"
#include "import/bookkeeping/exercise_ledger.h"

namespace brenvik {

namespace ini_key {
inline constexpr char16_t kListSeen[] = u"ListSeen";
inline constexpr char16_t kFitKeys[] = u"FitKeys";
}  // namespace ini_key

// Keys read per kind at most (far more than 32 days of sessions need).
inline constexpr int kLedgerMaxValues = 1000;

// The name of the index-th value of a kind: base for 1, base + index after.
std::u16string LedgerKeyName(const std::u16string& base, int index);

ExerciseLedger LoadExerciseLedger(IniStore& ini, const std::u16string& user_section);
// Writes only the keys whose value changes, then empties the numbered keys after the last one
// used (up to the first already empty): a ledger that shrank leaves no stale values to read.
// Throws brenvik::Error as IniStore::WriteString does.
void SaveExerciseLedger(IniStore& ini, const std::u16string& user_section, const ExerciseLedger& ledger);

}  // namespace brenvik
