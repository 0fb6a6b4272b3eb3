#pragma once
// The plug-in ini file: keys, defaults and encodings of the stored authorization and options.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/tokens/stored_token.h"
#include "common/tdatetime.h"
#include "common/decimal_separator.h"
#include "common/ini_store.h"
#include "common/ini_values.h"

namespace brenvik {

// How sessions are fetched: one transaction per run, or the exercise list with bookkeeping.
enum class ImportMode { transaction, exercise_list };

struct ImportSettings {
    std::u16string token;      // the stored token (UTF-16); emptied when expired
    std::string user_id;       // UserID, 8-bit (ANSI)
    std::string member_id;     // MemberID, 8-bit (ANSI)
    bool do_log = false;       // Settings/DoLog
    uint8_t max_files = 50;    // the download limit derived from Settings/MaxFiles
    TDateTime token_date = 0;  // LDateF
    int32_t expire = 0;        // TokenExpire
    bool ie11comp = true;      // IE11Comp
    // Where the token came from, or why there is none (a sealed value that did not open).
    StoredTokenSource token_source = StoredTokenSource::none;
    ImportMode mode = ImportMode::transaction;  // the user's ImportMode, or the forced one
    bool mode_forced = false;                   // [Settings] ImportMode decides
    bool summary_files = true;                  // [Settings] SummaryFiles
};

// LoadSettings: reads every key in order and drops an expired token.
ImportSettings LoadImportSettings(IniStore& ini, const TokenVault& vault, const std::u16string& user_section,
                                  TDateTime now, char16_t decimal_separator);
// SaveSettings(false): the token (sealed, ATokenNew emptied), UserID, MemberID; empty values
// written as empty. False when the vault refused to seal the token (it is not kept).
bool SaveAuthorization(IniStore& ini, const TokenVault& vault, const std::u16string& user_section,
                       const std::u16string& token, const std::string& user_id, const std::string& member_id);
// The ids of the HandedOver key, where earlier versions kept them (the bookkeeping file holds
// them now; see bookkeeping_file.h).
std::vector<std::string> ReadHandedOver(IniStore& ini, const std::u16string& user_section);
// The user's ImportMode ("list" or empty for the transaction).
void SaveImportMode(IniStore& ini, const std::u16string& user_section, ImportMode mode);
// SaveSettings(true): LDateF := now, then TokenExpire := expire.
void SaveTokenDate(IniStore& ini, const std::u16string& user_section, TDateTime now, int32_t expire,
                   char16_t decimal_separator);

// Value encodings.
uint8_t DownloadLimit(int32_t max_files);  // at most 50; below 0, the low 8 bits, then at most 50
bool TokenExpired(TDateTime token_date, int32_t expire, TDateTime now);
std::u16string FormatDayCount(TDateTime value, char16_t decimal_separator);  // general format, 15 digits
// The separator given, or either of "." and ",": a date stored under another locale still reads.
bool ParseDayCount(const std::u16string& text, char16_t decimal_separator, TDateTime& out);

}  // namespace brenvik
