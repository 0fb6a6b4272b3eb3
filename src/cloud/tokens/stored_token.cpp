/*
 * Reads, writes and clears the user's access token under two ini keys. Reading takes the older
 * scrambled key first. Failing that, it base64-decodes the sealed key, opens it with the vault and
 * reports which way the token came. Writing always seals the token and empties the older key, so
 * after one write only the sealed form remains.
 */
#include "cloud/tokens/stored_token.h"

#include <array>
#include <optional>

#include "cloud/encoding/digest.h"
#include "cloud/tokens/token_cipher.h"
#include "common/ini_values.h"
#include "common/text.h"

namespace brenvik {
namespace {

using namespace ini_key;

// Standard alphabet with "=" fill, as digest::Base64 writes it; anything else is a damaged value.
std::optional<std::string> Base64Decode(std::string_view text) {
    // A length that is not a multiple of four is rejected; "QQ==" gives one byte, "QUI=" two,
    // "QUJD" three.
    if (text.size() % 4 != 0) return std::nullopt;
    static const std::array<int8_t, 256> index = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (size_t i = 0; i < alphabet.size(); ++i)
            t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last group may carry fill; elsewhere a "=" is outside the alphabet, maps to -1
        // and fails.
        const size_t fill = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        if (fill == 1 && text[i + 2] == '=') return std::nullopt;  // "x=" before a character
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            // Fill positions count as zero bits so the shifts stay aligned; the bytes they would
            // make are not pushed.
            const int8_t v = k >= 4 - fill ? 0 : index[static_cast<unsigned char>(text[i + k])];
            if (v < 0) return std::nullopt;
            group = group << 6 | static_cast<uint32_t>(v);
        }
        out.push_back(static_cast<char>(group >> 16));
        if (fill < 2) out.push_back(static_cast<char>(group >> 8 & 0xFF));
        if (fill < 1) out.push_back(static_cast<char>(group & 0xFF));
    }
    return out;
}

}  // namespace

StoredToken ReadStoredToken(IniStore& ini, const TokenVault& vault, const std::u16string& section) {
    const std::string scrambled = u16_to_ansi(ini.ReadString(section, kToken, u""));
    // The older value is decrypted with the fixed key and bypasses the vault.
    if (!scrambled.empty()) return {ansi_to_u16(Decrypt(scrambled, kTokenKey)), StoredTokenSource::scrambled};
    const std::u16string sealed = ini.ReadString(section, kTokenProtected, u"");
    if (sealed.empty()) return {};
    std::optional<std::string> plain;
    // An undecodable or empty sealed value counts as unreadable, not as none.
    if (const auto bytes = Base64Decode(u16_to_ascii(sealed)); bytes && !bytes->empty())
        plain = vault.Unprotect(*bytes);
    if (!plain || plain->empty()) return {u"", StoredTokenSource::unreadable};
    return {utf8_to_u16(*plain), StoredTokenSource::sealed};
}

bool WriteStoredToken(IniStore& ini, const TokenVault& vault, const std::u16string& section,
                      const std::u16string& token) {
    // Starts as an empty string, so an empty token writes an empty sealed key and still returns
    // true.
    std::optional<std::string> sealed = std::string();
    if (!token.empty()) sealed = vault.Protect(u16_to_utf8(token));
    // A refused seal writes an empty value, so the plain token never reaches the file.
    ini.WriteString(section, kTokenProtected, sealed ? ascii_to_u16(digest::Base64(*sealed)) : u"");
    ini.WriteString(section, kToken, u"");
    return sealed.has_value();
}

void ClearStoredToken(IniStore& ini, const std::u16string& section) {
    ini.WriteString(section, kTokenProtected, u"");
    ini.WriteString(section, kToken, u"");
}

}  // namespace brenvik
