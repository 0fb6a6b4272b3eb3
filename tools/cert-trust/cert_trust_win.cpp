// cert-trust: adds a DER certificate to the local machine's Root store, so that a Wine prefix
// trusts the test CA of flow-sim. Meant for private test prefixes only.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

#include "win/unique_handle_win.h"

namespace {

// Deleters for unique_any: the store is closed with no flags, the context is freed and the FILE is
// closed when each owner goes out of scope.
void close_store(HCERTSTORE s) { CertCloseStore(s, 0); }
void free_cert(PCCERT_CONTEXT c) { CertFreeCertificateContext(c); }
void close_stdio(FILE* f) { std::fclose(f); }
using unique_store = brenvik::win::unique_any<HCERTSTORE, close_store>;
using unique_cert = brenvik::win::unique_any<PCCERT_CONTEXT, free_cert>;
using unique_stdio = brenvik::win::unique_any<FILE*, close_stdio>;

int fail(const char* what) {
    // Every failure exits with 1, while a usage error exits with 2.
    std::fprintf(stderr, "cert-trust: %s failed, error %lu\n", what, GetLastError());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cert-trust CERT.der\n");
        return 2;
    }
    const unique_stdio file(_wfopen(argv[1], L"rb"));
    if (!file) return fail("opening the certificate file");
    std::vector<BYTE> der;
    BYTE buf[4096];
    // Reads in 4096-byte chunks until fread returns 0; an empty file is reported as a failure.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file.get())) > 0;) der.insert(der.end(), buf, buf + n);
    if (der.empty()) return fail("reading the certificate file");

    // Opens the machine-wide Root system store by name, not the current user's.
    unique_store root(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
    if (!root) return fail("CertOpenStore(LocalMachine\\Root)");
    PCCERT_CONTEXT context = nullptr;
    // REPLACE_EXISTING lets a repeated run with the same certificate succeed instead of failing as
    // a duplicate; the returned context is owned by added.
    if (!CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, &context))
        return fail("CertAddEncodedCertificateToStore");
    const unique_cert added(context);

    wchar_t name[256] = L"";
    // The display name is cut to 256 characters and is used only for the message.
    CertGetNameStringW(added.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
    std::printf("cert-trust: added \"%ls\" to LocalMachine\\Root\n", name);
    return 0;
}
