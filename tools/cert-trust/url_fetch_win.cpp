// url-fetch: opens a URL through WinINet, as the plug-in's downloads do, and prints the status
// and the body. Shows whether a Wine prefix trusts a test server's certificate.
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <string>

#include "win/unique_handle_win.h"

namespace {

using brenvik::win::unique_hinternet;

int fail(const char* what) {
    std::fprintf(stderr, "url-fetch: %s failed, error %lu\n", what, GetLastError());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: url-fetch URL [HEADER-TEXT]\n");
        return 2;
    }
    // The optional header text is passed as given; when it is empty, a null pointer and a length
    // of 0 are passed.
    const std::wstring headers = argc == 3 ? argv[2] : L"";
    unique_hinternet session(InternetOpenW(L"url-fetch", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return fail("InternetOpenW");
    // INTERNET_FLAG_RELOAD fetches from the server rather than the cache, so each run makes a real
    // connection. A certificate the prefix does not trust makes this call fail with its error
    // code.
    unique_hinternet url(InternetOpenUrlW(session.get(), argv[1], headers.empty() ? nullptr : headers.c_str(),
                                          static_cast<DWORD>(headers.size()), INTERNET_FLAG_RELOAD, 0));
    if (!url) return fail("InternetOpenUrlW");
    DWORD status = 0, size = sizeof status, index = 0;
    // HTTP_QUERY_FLAG_NUMBER returns the status as a DWORD instead of text.
    if (!HttpQueryInfoW(url.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, &index))
        return fail("HttpQueryInfoW");
    std::string body;
    char buf[4096];
    DWORD got = 0;
    while (InternetReadFile(url.get(), buf, sizeof buf, &got) && got > 0) body.append(buf, got);
    std::printf("status %lu\nbytes %lu\n", status, static_cast<unsigned long>(body.size()));
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::printf("\n");
    return 0;
}
