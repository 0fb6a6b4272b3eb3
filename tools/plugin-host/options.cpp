/*
 * Turns the plugin-host argument list into Options: the first argument is the command, the rest
 * are flags, either bare switches or followed by one value. Action flags append ClickRules in
 * command-line order, and each rule must get its trigger text from a later --when. ParseOptions
 * stops at the first problem and returns false with the message in `error`; Usage supplies the
 * help text printed with it.
 */
#include "options.h"

#include <cwchar>

namespace host {
namespace {

// Accepts only a string that is a number as a whole: "12" and "-5" pass, "" and "12x" fail because
// wcstol must consume every character.
bool ToInt(const std::wstring& s, int& out) {
    if (s.empty()) return false;
    wchar_t* end = nullptr;
    const long v = std::wcstol(s.c_str(), &end, 10);
    if (end == s.c_str() || *end != L'\0') return false;
    out = static_cast<int>(v);
    return true;
}

// Needs exactly four comma-separated numbers: in "1,2,3" the third field finds no comma before the
// last, and in "1,2,3,4,5" the fourth still finds one, so both fail.
bool ToRect(const std::wstring& s, Rect& r) {
    int v[4];
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = s.find(L',', pos);
        const bool last = i == 3;
        if (last != (comma == std::wstring::npos)) return false;
        if (!ToInt(s.substr(pos, last ? std::wstring::npos : comma - pos), v[i])) return false;
        pos = comma + 1;
    }
    r = Rect{v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::wstring>& args, Options& out, std::wstring& error) {
    if (args.empty()) {
        error = L"missing command";
        return false;
    }
    out.command = args[0];
    if (out.command != L"info" && out.command != L"import" && out.command != L"config") {
        error = L"unknown command: " + out.command;
        return false;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        // Switches that take no value.
        if (a == L"--host-window" || a == L"--geometry") {
            (a == L"--host-window" ? out.host_window : out.geometry) = true;
            continue;
        }
        if (a == L"--close" || a == L"--dblclick") {
            // These actions have no button text; the final check names them as
            // "--close/--dblclick".
            out.clicks.push_back(ClickRule{L"", L"", a == L"--close" ? ActionKind::close : ActionKind::dblclick});
            continue;
        }
        if (a == L"--measure") {
            out.measure = true;
            continue;
        }
        // Every other flag takes a value, so an unknown flag at the end reports a missing value
        // rather than an unknown option.
        if (i + 1 >= args.size()) {
            error = L"missing value after " + a;
            return false;
        }
        const std::wstring& v = args[++i];
        bool ok = true;
        if (a == L"--dll")
            out.dll = v;
        else if (a == L"--ini")
            out.ini = v;
        else if (a == L"--user")
            out.user = v;
        else if (a == L"--target")
            out.target = v;
        else if (a == L"--init-dir")
            out.init_dir = v;
        else if (a == L"--host-ini")
            out.host_ini = v;
        else if (a == L"--host-version")
            ok = ToInt(v, out.host_version);
        else if (a == L"--lang")
            ok = ToInt(v, out.lang);
        else if (a == L"--mode")
            ok = ToInt(v, out.mode);
        else if (a == L"--full-view")
            ok = ToInt(v, out.full_view);
        else if (a == L"--rect") {
            // `out.rect` is replaced only when all four numbers parse.
            Rect r;
            ok = ToRect(v, r);
            if (ok) out.rect = r;
        } else if (a == L"--click")
            out.clicks.push_back(ClickRule{v, L"", ActionKind::click});
        else if (a == L"--type")
            out.clicks.push_back(ClickRule{v, L"", ActionKind::type});
        else if (a == L"--key") {
            out.clicks.push_back(ClickRule{v, L"", ActionKind::key});
            // The rule is appended before the key name is checked; any name but the three listed
            // fails the parse.
            ok = v == L"enter" || v == L"escape" || v == L"tab";
        } else if (a == L"--when") {
            // --when attaches to the newest action only, and only once: "--click A --when X --when
            // Y" is rejected.
            if (out.clicks.empty() || !out.clicks.back().when.empty()) {
                error = L"--when needs an action (--click, --type, ...) before it";
                return false;
            }
            out.clicks.back().when = v;
            // An empty trigger text counts as a bad value.
            ok = !v.empty();
        } else if (a == L"--ready-when")
            out.ready_when = v;
        else if (a == L"--go-file")
            out.go_file = v;
        else if (a == L"--hold-read")
            out.hold_read = v;
        else if (a == L"--timeout") {
            int s = 0;
            // Zero or negative timeouts are rejected.
            ok = ToInt(v, s) && s > 0;
            out.timeout_s = s;
        } else {
            error = L"unknown option: " + a;
            return false;
        }
        if (!ok) {
            error = L"bad value for " + a + L": " + v;
            return false;
        }
    }
    // Every action must have trigger text; the message names the rule's button field, which for
    // --type and --key holds the text or key name.
    for (const ClickRule& c : out.clicks) {
        if (c.when.empty()) {
            error = L"an action (" + (c.button.empty() ? std::wstring(L"--close/--dblclick") : c.button) +
                    L") needs --when TEXT";
            return false;
        }
    }
    return true;
}

std::wstring Usage() {
    return L"usage: plugin-host info [--dll DLL] [--init-dir DIR]\n"
           L"       plugin-host import --ini FILE --user NAME --host-version N --target DIR\n"
           L"           [--lang N] [--mode N] [--rect L,T,R,B] [--full-view N] [--host-window]\n"
           L"           [--init-dir DIR] [--host-ini FILE] [--measure] [--hold-read FILE]\n"
           L"       plugin-host config --ini FILE --user NAME [--lang N] [--mode N] [--rect L,T,R,B]\n"
           L"           [--host-window]\n"
           L"  automation (import, config): [ACTION --when TEXT]... [--ready-when TEXT\n"
           L"           [--go-file FILE]] [--timeout S] [--geometry]\n"
           L"  ACTION: --click BUTTON | --type TEXT | --dblclick | --key enter|escape|tab | --close\n";
}

}  // namespace host
