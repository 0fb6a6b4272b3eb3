#pragma once
// Command line of plugin-host: the command and its options.
#include <optional>
#include <string>
#include <vector>

namespace host {

// What a rule does once a transcript line contains `when`, on the plug-in's windows.
enum class ActionKind {
    click,     // the visible, enabled button whose caption (without '&') equals `arg`
    type,      // replaces the text of the editable field with `arg`, typed key by key
    dblclick,  // double-clicks the editable field
    key,       // presses `arg` (enter, escape, tab) on the window with the focus
    close,     // the close box of the plug-in's window
};

struct ClickRule {
    std::wstring button;  // the argument: a caption, a text or a key
    std::wstring when;
    ActionKind kind = ActionKind::click;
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
    bool geometry = false;  // report the plug-in window's and its controls' places
    bool measure = false;   // import: time the call and print "measure:" lines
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
