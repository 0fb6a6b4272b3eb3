// The native stand-in of the user's key: a keystream and a check value derived from the user's
// name, so that a value sealed for one user fails to open for another, as does a damaged one.
// It hides nothing from anyone; it only models what the tests rely on.
#include <cstdint>

#include "cloud/tokens/token_vault.h"

namespace brenvik {
namespace {

constexpr std::string_view kMagic = "SV1";

uint32_t Fnv1a(std::string_view bytes, uint32_t h = 2166136261u) {
    for (const unsigned char c : bytes) h = (h ^ c) * 16777619u;
    return h;
}

void AppendU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t ReadU32(std::string_view in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return v;
}

class StandInVault final : public TokenVault {
public:
    explicit StandInVault(std::string user) : user_(std::move(user)) {}

    std::optional<std::string> Protect(std::string_view plain) const override {
        std::string out(kMagic);
        AppendU32(out, Fnv1a(user_));
        AppendU32(out, Fnv1a(plain, Fnv1a(user_)));
        out += Xor(plain);
        return out;
    }

    std::optional<std::string> Unprotect(std::string_view sealed) const override {
        if (sealed.size() < kMagic.size() + 8 || sealed.substr(0, kMagic.size()) != kMagic) return std::nullopt;
        if (ReadU32(sealed.substr(kMagic.size())) != Fnv1a(user_)) return std::nullopt;
        const uint32_t check = ReadU32(sealed.substr(kMagic.size() + 4));
        std::string plain = Xor(sealed.substr(kMagic.size() + 8));
        if (Fnv1a(plain, Fnv1a(user_)) != check) return std::nullopt;
        return plain;
    }

private:
    std::string Xor(std::string_view in) const {
        std::string out(in);
        uint32_t state = Fnv1a(user_) | 1u;
        for (char& c : out) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(c ^ static_cast<char>(state >> 24));
        }
        return out;
    }

    std::string user_;
};

}  // namespace

std::shared_ptr<const TokenVault> StandInTokenVault(const std::string& user) {
    return std::make_shared<StandInVault>(user);
}

std::shared_ptr<const TokenVault> UserTokenVault() {
    static const auto vault = StandInTokenVault("native-user");
    return vault;
}

}  // namespace brenvik
