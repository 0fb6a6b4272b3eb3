// The Data Protection API with the current user's key: only this Windows user on this machine
// opens the value (a copied ini file, another account or another machine does not). The
// plug-in's own entropy keeps other programs of the same user from opening it by a plain
// CryptUnprotectData call; it does not stop one that knows the entropy.
#include <windows.h>
#include <wincrypt.h>

#include "cloud/tokens/token_vault.h"
#include "win/unique_handle_win.h"

namespace brenvik {
namespace {

constexpr char kEntropy[] = "Brenvik access token, sealed for one Windows user";
constexpr wchar_t kDescription[] = L"Brenvik access token";

DATA_BLOB Blob(std::string_view bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

class DpapiVault final : public TokenVault {
public:
    std::optional<std::string> Protect(std::string_view plain) const override {
        DATA_BLOB in = Blob(plain);
        DATA_BLOB entropy = Blob(std::string_view(kEntropy, sizeof kEntropy - 1));
        DATA_BLOB out{};
        if (!CryptProtectData(&in, kDescription, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        const win::unique_hlocal owner(out.pbData);
        return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
    }

    std::optional<std::string> Unprotect(std::string_view sealed) const override {
        DATA_BLOB in = Blob(sealed);
        DATA_BLOB entropy = Blob(std::string_view(kEntropy, sizeof kEntropy - 1));
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        const win::unique_hlocal owner(out.pbData);
        std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
        SecureZeroMemory(out.pbData, out.cbData);  // the plain token lives on only in `plain`
        return plain;
    }
};

}  // namespace

std::shared_ptr<const TokenVault> UserTokenVault() {
    static const auto vault = std::make_shared<const DpapiVault>();
    return vault;
}

}  // namespace brenvik
