// plugin-host: a stand-in of the host application that loads brenvik.dll, calls its exports
// and writes a transcript of what the plug-in shows, one line at a time.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands_win.h"
#include "options.h"
#include "transcript.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 4;

void WriteLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A fault inside the plug-in ends the run with a line the tests can read.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
    char buf[64];
    wsprintfA(buf, "crash: 0x%08lX",
              info && info->ExceptionRecord ? static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode) : 0ul);
    WriteLine(buf);
    ExitProcess(kExitFailure);
}

// Tests that run side by side give each host a temporary folder of its own (the plug-in keeps its
// sync folder there); Wine takes TEMP and TMP from the prefix, not from the caller's environment.
void UseTemporaryFolderOfTheCaller() {
    wchar_t dir[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"BRENVIK_HOST_TEMP", dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    SetEnvironmentVariableW(L"TEMP", dir);
    SetEnvironmentVariableW(L"TMP", dir);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    SetUnhandledExceptionFilter(OnCrash);
    UseTemporaryFolderOfTheCaller();
    try {
        host::Transcript transcript(WriteLine);
        std::vector<std::wstring> args(argv + 1, argv + argc);
        host::Options options;
        std::wstring error;
        if (!host::ParseOptions(args, options, error)) {
            std::fputs(host::ToUtf8(L"plugin-host: " + error + L"\n" + host::Usage()).c_str(), stderr);
            return kExitUsage;
        }
        transcript.SetClickRules(options.clicks);
        transcript.SetReadyWhen(options.ready_when);
        if (options.command == L"info") return host::RunInfo(options, transcript);
        if (options.command == L"import") return host::RunImport(options, transcript);
        return host::RunConfig(options, transcript);
    } catch (const std::exception& e) {
        WriteLine(std::string("error: ") + e.what());
    } catch (...) {
        WriteLine("error: unknown failure");
    }
    return kExitFailure;
}
