#pragma once
// Command line of plugin-host: the command and its options.
#include <optional>
#include <string>
#include <vector>

namespace host {

// Click the visible button whose caption (without '&') equals `button` once a transcript
// line contains `when`.
struct ClickRule {
    std::wstring button;
    std::wstring when;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct Options {
    std::wstring command;  // info | import | config
    std::wstring dll;      // default: brenvik.dll beside the exe
    std::wstring ini, user, target, init_dir, host_ini;
    int host_version = 0;
    int lang = 0, mode = 0, full_view = 0;
    std::optional<Rect> rect;
    bool host_window = false;
    std::vector<ClickRule> clicks;
    std::wstring ready_when;  // print "ready: ..." once a line contains it
    std::wstring go_file;     // after "ready", hold all clicks until this file exists
    std::wstring hold_read;   // import: held open for reading only (others may only read)
    double timeout_s = 60;
};

// Fills `out` from the arguments after the program name; false with `error` set on bad input.
bool ParseOptions(const std::vector<std::wstring>& args, Options& out, std::wstring& error);

std::wstring Usage();

}  // namespace host
