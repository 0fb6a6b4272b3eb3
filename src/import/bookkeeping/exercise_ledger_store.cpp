/*
 * Reads and writes the ledger's two stored texts in one ini section, each kind spread over
 * numbered keys named by LedgerKeyName. LoadKind feeds each value to the ledger's parser until the
 * first empty key. SaveKind writes the values that FormatListSeen and FormatFitKeys give, then
 * blanks the keys left over.
 */
#include "import/bookkeeping/exercise_ledger_store.h"

#include <vector>

#include "common/text.h"

namespace brenvik {
namespace {

template <typename Parse>
void LoadKind(IniStore& ini, const std::u16string& section, const std::u16string& base, ExerciseLedger& ledger,
              Parse parse) {
    for (int i = 1; i <= kLedgerMaxValues; ++i) {
        const std::u16string value = ini.ReadString(section, LedgerKeyName(base, i), u"");
        // Values after the first empty one are never read, so SaveKind fills keys from index 1
        // without a gap.
        if (value.empty()) return;
        parse(u16_to_ascii(value), ledger);
    }
}

void SaveKind(IniStore& ini, const std::u16string& section, const std::u16string& base,
              const std::vector<std::string>& values) {
    int i = 1;
    for (const std::string& value : values) {
        const std::u16string key = LedgerKeyName(base, i++);
        const std::u16string text = ascii_to_u16(value);
        if (ini.ReadString(section, key, u"") != text) ini.WriteString(section, key, text);
    }
    // Example: three values shrinking to one blank ListSeen2 and ListSeen3, then stop at the
    // already empty ListSeen4.
    for (; i <= kLedgerMaxValues; ++i) {
        const std::u16string key = LedgerKeyName(base, i);
        if (ini.ReadString(section, key, u"").empty()) return;
        ini.WriteString(section, key, u"");
    }
}

}  // namespace

std::u16string LedgerKeyName(const std::u16string& base, int index) {
    // Index 1, and anything below it, is the plain key.
    return index <= 1 ? base : base + ascii_to_u16(std::to_string(index));
}

ExerciseLedger LoadExerciseLedger(IniStore& ini, const std::u16string& user_section) {
    ExerciseLedger ledger;
    LoadKind(ini, user_section, ini_key::kListSeen, ledger,
             [](const std::string& v, ExerciseLedger& l) { ParseListSeen(v, l); });
    LoadKind(ini, user_section, ini_key::kFitKeys, ledger,
             [](const std::string& v, ExerciseLedger& l) { ParseFitKeys(v, l); });
    return ledger;
}

void SaveExerciseLedger(IniStore& ini, const std::u16string& user_section, const ExerciseLedger& ledger) {
    SaveKind(ini, user_section, ini_key::kListSeen, FormatListSeen(ledger));
    SaveKind(ini, user_section, ini_key::kFitKeys, FormatFitKeys(ledger));
}

}  // namespace brenvik
