// token-open <ini file> <section>: the stored token as the plug-in reads it, printed as
// "<source> <token>" (source: none, sealed, scrambled, unreadable), for the tests under Wine
// that check what a run left in the ini file.
#include <cstdio>

#include "cloud/tokens/stored_token.h"
#include "common/ini_store.h"
#include "common/text.h"

int wmain(int argc, wchar_t** argv) {
    using namespace brenvik;
    if (argc != 3) {
        std::fprintf(stderr, "usage: token-open <ini file> <section>\n");
        return 2;
    }
    try {
        const std::u16string path(reinterpret_cast<const char16_t*>(argv[1]));
        const std::u16string section(reinterpret_cast<const char16_t*>(argv[2]));
        const StoredToken t = ReadStoredToken(*OpenProfileIni(path), *UserTokenVault(), section);
        const char* source[] = {"none", "sealed", "scrambled", "unreadable"};
        std::printf("%s %s\n", source[static_cast<int>(t.source)], u16_to_utf8(t.token).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "token-open: %s\n", e.what());
        return 1;
    }
}
