/*
 * Stores one user's Bookkeeping as a small text file and moves bookkeeping still held in the ini
 * into it. FormatBookkeeping writes a magic line, then a header with the body's CRC-32 and byte
 * length, then one line per record (H, S, K, D). ParseBookkeeping accepts the file only when all
 * of it checks out, so any damage gives nullopt. FileBookkeepingStore writes through a ".new"
 * file, keeps a ".prev" copy, and falls back to that copy. LoadBookkeeping merges the ini's keys
 * in, saves, and only then deletes them.
 */
#include "import/bookkeeping/bookkeeping_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/file_ops.h"
#include "common/text.h"
#include "common/user_file_key.h"
#include "import/bookkeeping/exercise_ledger_store.h"
#include "import/bookkeeping/item_escape.h"
#include "import/steps/settings.h"

namespace brenvik {
namespace {

constexpr std::string_view kMagic = "brenvik-bookkeeping 1\n";

template <typename Int>
std::optional<Int> Number(std::string_view text) {
    Int value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be consumed, so "12x" fails, and an empty field is refused outright.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (std::to_string(value) != text) return std::nullopt;  // no "+1", "01", "-0"
    return value;
}

std::optional<ExerciseFate> Fate(std::string_view text) {
    if (text == "h") return ExerciseFate::handed_over;
    if (text == "n") return ExerciseFate::no_file;
    if (text == "g") return ExerciseFate::gone;
    return std::nullopt;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    // The line is split at every single space, so two spaces in a row give an empty field and an
    // empty line gives one empty field; f[0] therefore always exists.
    for (size_t start = 0;;) {
        const size_t blank = line.find(' ', start);
        fields.push_back(line.substr(start, blank == std::string_view::npos ? blank : blank - start));
        if (blank == std::string_view::npos) return fields;
        start = blank + 1;
    }
}

bool ParseLine(std::string_view line, Bookkeeping& state) {
    const std::vector<std::string_view> f = Fields(line);
    // Field counts must match exactly, so a line with an extra or missing field is rejected, and
    // with it the whole file.
    if (f[0] == "H" && f.size() == 2) {
        const auto id = UnescapeItem(f[1]);
        if (!id) return false;
        state.handed_over.push_back(*id);
        return true;
    }
    if (f[0] == "S" && f.size() == 4) {
        const auto id = UnescapeItem(f[1]);
        const auto upload = Number<int64_t>(f[2]);
        const auto fate = Fate(f[3]);
        if (!id || !upload || !fate) return false;
        // A second S line for the same id makes emplace report a duplicate and the file is
        // refused; the same holds for K and D keys, while H ids may repeat.
        return state.ledger.seen.emplace(*id, LedgerEntry{*upload, *fate}).second;
    }
    if (f[0] == "K" && f.size() == 3) {
        const auto key = UnescapeItem(f[1]);
        const auto recorded = Number<int64_t>(f[2]);
        if (!key || !recorded) return false;
        return state.ledger.fit_keys.emplace(*key, *recorded).second;
    }
    if (f[0] == "D" && f.size() == 6) {
        const auto id = UnescapeItem(f[1]);
        const auto verdict = Fate(f[2]);
        const auto verdict_time = Number<int64_t>(f[3]);
        const auto failed = Number<int32_t>(f[4]);
        const auto last_failed = Number<int64_t>(f[5]);
        if (!id || !verdict || !verdict_time || !failed || !last_failed) return false;
        return state.ledger.doubts.emplace(*id, SessionDoubt{*verdict, *verdict_time, *failed, *last_failed}).second;
    }
    return false;
}

std::string Hex8(uint32_t value) {
    char text[9];
    // The result is always eight lower-case hex digits, zero-padded; the parser compares the
    // stored checksum with this exact text, so an upper-case checksum is refused.
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

bool InIni(IniStore& ini, const std::u16string& section, const std::u16string& key) {
    // Two different defaults tell a missing key from a present one, even an empty one.
    return ini.ReadString(section, key, u"\x01") != u"\x01" || ini.ReadString(section, key, u"\x02") != u"\x02";
}

// The numbered keys of one kind still present: base, base2, base3, ...
std::vector<std::u16string> PresentKeys(IniStore& ini, const std::u16string& section, const std::u16string& base) {
    std::vector<std::u16string> keys;
    for (int i = 1; i <= kLedgerMaxValues; ++i) {
        const std::u16string key = LedgerKeyName(base, i);
        if (!InIni(ini, section, key)) break;
        keys.push_back(key);
    }
    return keys;
}

}  // namespace

uint32_t Crc32(std::string_view bytes) {
    static const auto kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // A table-driven reflected CRC-32 that starts from all ones and inverts at the end;
            // the empty string gives 0.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string FormatBookkeeping(const Bookkeeping& state) {
    std::string body;
    for (const auto& id : state.handed_over) body += "H " + EscapeItem(id) + "\n";
    for (const auto& [id, e] : state.ledger.seen)
        body += "S " + EscapeItem(id) + " " + std::to_string(e.upload_time) + " " + FateLetter(e.fate) + "\n";
    for (const auto& [key, recorded] : state.ledger.fit_keys)
        body += "K " + EscapeItem(key) + " " + std::to_string(recorded) + "\n";
    for (const auto& [id, d] : state.ledger.doubts)
        body += "D " + EscapeItem(id) + " " + FateLetter(d.verdict) + " " + std::to_string(d.verdict_time) + " " +
                std::to_string(d.failed_runs) + " " + std::to_string(d.last_failed) + "\n";
    // Header layout: "crc32=" at 0, eight hex digits at 6, " bytes=" at 14, and the length from
    // 21. An empty state gives "crc32=00000000 bytes=0" and no body lines.
    return std::string(kMagic) + "crc32=" + Hex8(Crc32(body)) + " bytes=" + std::to_string(body.size()) + "\n" + body;
}

std::optional<Bookkeeping> ParseBookkeeping(std::string_view bytes) {
    if (bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    bytes.remove_prefix(kMagic.size());
    const size_t eol = bytes.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;
    const std::string_view head = bytes.substr(0, eol);
    const std::string_view body = bytes.substr(eol + 1);
    // Matching " bytes=" at 14 also proves the head is at least 21 characters long, so substr(21)
    // below stays in range.
    if (head.size() < 15 || head.substr(0, 6) != "crc32=" || head.substr(14, 7) != " bytes=") return std::nullopt;
    const auto length = Number<uint64_t>(head.substr(21));
    // The body runs to the end of the bytes, so anything after the declared lines fails the length
    // check before the checksum is even computed.
    if (!length || *length != body.size() || head.substr(6, 8) != Hex8(Crc32(body))) return std::nullopt;
    Bookkeeping state;
    for (size_t start = 0; start < body.size();) {
        const size_t end = body.find('\n', start);
        // Every line, the last included, must end in '\n'; a final line without one fails the
        // whole file.
        if (end == std::string_view::npos || !ParseLine(body.substr(start, end - start), state)) return std::nullopt;
        start = end + 1;
    }
    return state;
}

std::u16string BookkeepingPath(const std::u16string& ini_path, const std::u16string& user_section) {
    const std::u16string name = u"brenvik-" + UserFileKey(user_section);
    const std::u16string folder = FolderOf(ini_path);
    // A bare file name gives a bare state name; any other ini path puts the state file in
    // AddBackslash(folder).
    return (folder.empty() && ini_path.find_first_of(u"\\/") == std::u16string::npos ? u"" : AddBackslash(folder)) +
           name + u".state";
}

FileBookkeepingStore::FileBookkeepingStore(FileSeam& files, std::u16string path)
    : files_(files), path_(std::move(path)) {}

Bookkeeping FileBookkeepingStore::Load() {
    current_damaged_ = false;
    written_.reset();
    // current_damaged_ is set only when the current file was read but failed to parse; a missing
    // file leaves it false.
    if (const auto bytes = files_.Read(path_)) {
        if (auto state = ParseBookkeeping(*bytes)) {
            // written_ holds the exact bytes of the current file so that Save can skip a write
            // that changes nothing; a state taken from ".prev" leaves it empty, so the next Save
            // always writes.
            written_ = *bytes;
            return *state;
        }
        current_damaged_ = true;
    }
    if (const auto bytes = files_.Read(path_ + u".prev"))
        if (auto state = ParseBookkeeping(*bytes)) return *state;
    return Bookkeeping{};
}

void FileBookkeepingStore::Save(const Bookkeeping& state) {
    const std::string bytes = FormatBookkeeping(state);
    if (written_ == bytes) return;
    const std::u16string fresh = path_ + u".new";
    // 1. The new state whole and flushed under a name no reader takes: a crash here (or a torn
    //    write) leaves the current file as it was.
    files_.WriteFlushed(fresh, bytes);
    // 2. The current file becomes the previous copy: a crash here leaves no current file, and
    //    Load takes this copy, the state before this Save. A damaged current file is not kept:
    //    it would push out a good copy.
    if (!current_damaged_ && files_.Exists(path_)) files_.Rename(path_, path_ + u".prev");
    // 3. The new state becomes current in one step.
    files_.Rename(fresh, path_);
    // Reached only when every step returned; if one throws, written_ and current_damaged_ keep
    // their values and the next Save runs the whole sequence again.
    written_ = bytes;
    current_damaged_ = false;
}

Bookkeeping LoadBookkeeping(BookkeepingStore& store, IniStore& ini, const std::u16string& user_section) {
    Bookkeeping state = store.Load();
    std::vector<std::u16string> old_keys;
    // old_keys lists exactly the ini keys to delete once their content is durable in the file.
    if (InIni(ini, user_section, ini_key::kHandedOver)) old_keys.push_back(ini_key::kHandedOver);
    for (const auto& base : {std::u16string(ini_key::kListSeen), std::u16string(ini_key::kFitKeys)})
        for (auto& key : PresentKeys(ini, user_section, base)) old_keys.push_back(std::move(key));
    // With no old keys, the ini is not read further and nothing is saved.
    if (old_keys.empty()) return state;
    // What the file holds wins; the ini adds what it lacks.
    for (const auto& id : ReadHandedOver(ini, user_section))
        if (std::find(state.handed_over.begin(), state.handed_over.end(), id) == state.handed_over.end())
            state.handed_over.push_back(id);
    const ExerciseLedger old = LoadExerciseLedger(ini, user_section);
    // emplace never replaces what the file already holds, and a seen entry from the ini is skipped
    // when the file holds a doubt for that id.
    for (const auto& [id, entry] : old.seen)
        if (!state.ledger.doubts.count(id)) state.ledger.seen.emplace(id, entry);
    for (const auto& [key, recorded] : old.fit_keys) state.ledger.fit_keys.emplace(key, recorded);
    try {
        // Saving comes before any deletion, so after a failure at either point each entry is still
        // in the ini or in the file, never in neither.
        store.Save(state);
    } catch (const Error&) {
        return state;  // the ini keeps them; the next run moves them
    }
    try {
        for (const auto& key : old_keys) ini.DeleteKey(user_section, key);
    } catch (const Error&) {
        // Those left are merged again next time, which adds nothing twice.
    }
    return state;
}

}  // namespace brenvik
