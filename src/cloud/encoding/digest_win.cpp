/*
 * Windows versions of the digests. Md5 and HmacSha1 share run: it opens a CNG provider (HMAC when
 * the flag is set), creates a hash keyed with the secret, feeds the data and finishes into an
 * N-byte array. Base64 calls CryptBinaryToStringA twice, first for the length, then for the text.
 * Any failing call throws Error with the call's name and status.
 */
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <vector>

#include "cloud/encoding/digest.h"
#include "common/error.h"
#include "win/unique_handle_win.h"

namespace brenvik::digest {
namespace {

// The status appears in decimal: an NTSTATUS for CNG calls, or GetLastError for
// CryptBinaryToStringA.
[[noreturn]] void fail(const char* what, long status) {
    throw Error(std::string(what) + " failed (" + std::to_string(status) + ")");
}

void close_algorithm(BCRYPT_ALG_HANDLE h) { BCryptCloseAlgorithmProvider(h, 0); }
void destroy_hash(BCRYPT_HASH_HANDLE h) { BCryptDestroyHash(h); }
using unique_algorithm = win::unique_any<BCRYPT_ALG_HANDLE, close_algorithm>;
using unique_hash = win::unique_any<BCRYPT_HASH_HANDLE, destroy_hash>;

// N must equal the algorithm's hash length, since BCryptFinishHash is given exactly out.size()
// bytes.
template <size_t N>
std::array<uint8_t, N> run(const wchar_t* alg, ULONG flags, std::string_view key, std::string_view data) {
    // Each handle is owned only once it was created: a failed call leaves nothing to close.
    BCRYPT_ALG_HANDLE raw_algorithm = nullptr;
    NTSTATUS st = BCryptOpenAlgorithmProvider(&raw_algorithm, alg, nullptr, flags);
    // A negative NTSTATUS is an error.
    if (st < 0) fail("BCryptOpenAlgorithmProvider", st);
    const unique_algorithm algorithm(raw_algorithm);
    // An HMAC wants a secret pointer even for an empty key.
    static UCHAR empty_key = 0;
    // For MD5 the flags are 0 and the key is empty, so the secret is null. For HMAC with an empty
    // key, the static byte is passed with length 0.
    PUCHAR secret =
        key.empty() ? (flags ? &empty_key : nullptr) : reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
    BCRYPT_HASH_HANDLE raw_hash = nullptr;
    st = BCryptCreateHash(algorithm.get(), &raw_hash, nullptr, 0, secret, static_cast<ULONG>(key.size()), 0);
    if (st < 0) fail("BCryptCreateHash", st);
    const unique_hash hash(raw_hash);
    // Empty data skips BCryptHashData, and finishing still gives the digest of empty input.
    if (!data.empty()) {
        st = BCryptHashData(hash.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                            static_cast<ULONG>(data.size()), 0);
        if (st < 0) fail("BCryptHashData", st);
    }
    std::array<uint8_t, N> out{};
    // The handles close in reverse order of creation: the hash first, then the provider.
    st = BCryptFinishHash(hash.get(), out.data(), static_cast<ULONG>(out.size()), 0);
    if (st < 0) fail("BCryptFinishHash", st);
    return out;
}

}  // namespace

std::array<uint8_t, 16> Md5(std::string_view data) { return run<16>(BCRYPT_MD5_ALGORITHM, 0, {}, data); }

std::array<uint8_t, 20> HmacSha1(std::string_view key, std::string_view message) {
    return run<20>(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG, key, message);
}

std::string Base64(std::string_view bytes) {
    if (bytes.empty()) return {};
    // CRYPT_STRING_NOCRLF keeps the output on one line.
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    const auto* src = reinterpret_cast<const BYTE*>(bytes.data());
    DWORD len = 0;
    // Called with no buffer, this sets len to the needed size including the terminator.
    if (!CryptBinaryToStringA(src, static_cast<DWORD>(bytes.size()), flags, nullptr, &len))
        fail("CryptBinaryToStringA", static_cast<long>(GetLastError()));
    std::vector<char> buf(len + 1);
    if (!CryptBinaryToStringA(src, static_cast<DWORD>(bytes.size()), flags, buf.data(), &len))
        fail("CryptBinaryToStringA", static_cast<long>(GetLastError()));
    // After the second call, len counts the characters without the terminator.
    return std::string(buf.data(), len);
}

}  // namespace brenvik::digest
