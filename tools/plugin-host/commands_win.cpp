/*
 * Runs a plug-in DLL's exports for three commands. RunInfo asks the identity and property exports
 * and writes each answer to the transcript. RunImport passes settings in, then calls the import
 * dialog. RunConfig calls the configuration dialog. Each run loads the library through Load. The
 * dialog runs keep a HeldFile and an Automation alive only around the blocking dialog call, so the
 * automation's timer and hooks work inside the dialog's own loop. The exit code is kExitMissing
 * for an unloadable library or a lacking required export, kExitTimeout when the automation timed
 * out, and otherwise kExitOk or InfoReport's status.
 */
#include "commands_win.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "automation_win.h"
#include "host_window_win.h"
#include "measure_win.h"
#include "plugin_api_win.h"
#include "zip_listing.h"

namespace host {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitMissing = 3;
constexpr int kExitTimeout = 5;
constexpr Rect kDefaultRect{100, 100, 740, 580};

std::wstring DefaultDll() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    const size_t slash = dir.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? L"" : dir.substr(0, slash + 1);
    return dir + L"brenvik.dll";
}

// An empty string stays empty rather than becoming a lone backslash, so an empty target gives the
// relative name "Connect.zip".
std::wstring AddBackslash(const std::wstring& s) { return s.empty() || s.back() == L'\\' ? s : s + L'\\'; }

// Returns null after writing the path and the library's error code, so each caller stops with
// kExitMissing without calling any export.
std::unique_ptr<PluginLibrary> Load(const Options& o, Transcript& t) {
    const std::wstring path = o.dll.empty() ? DefaultDll() : o.dll;
    auto lib = std::make_unique<PluginLibrary>(path);
    if (!lib->Loaded()) {
        t.Emit(L"error", L"cannot load " + path + L" (" + std::to_wstring(lib->Error()) + L")");
        return nullptr;
    }
    return lib;
}

// A string getter as the host calls it: a buffer of MaxLen + 1 bytes, pre-filled so a
// missing terminator shows.
std::wstring CallGetter(GetStringFn fn, GetCommentFn comment, int32_t* result) {
    // The getter is told 255, one byte less than the buffer. The '\x7f' fill leaves no zero byte
    // if the getter writes no terminator, and that shows as "<unterminated>" instead of reading
    // on. Exactly one of fn and comment is called, and result is written only for comment.
    constexpr int32_t kMaxLen = 255;
    std::vector<char> buf(kMaxLen + 1, '\x7f');
    if (fn)
        fn(buf.data(), kMaxLen);
    else
        *result = comment(buf.data(), kMaxLen);
    const auto end = std::find(buf.begin(), buf.end(), '\0');
    if (end == buf.end()) return L"<unterminated>";
    return FromAnsi(std::string(buf.begin(), end));
}

std::wstring DescribeBitmap(uint8_t result, HBITMAP bmp) {
    if (result != 1 || !bmp) return L"failed (result " + std::to_wstring(result) + L")";
    DIBSECTION dib{};
    const int got = GetObjectW(bmp, sizeof(dib), &dib);
    if (got == 0) return L"invalid handle";
    // A DIB section knows its own depth; a device bitmap only the device's.
    const int bits = got == static_cast<int>(sizeof(DIBSECTION)) ? dib.dsBmih.biBitCount : dib.dsBm.bmBitsPixel;
    return std::to_wstring(dib.dsBm.bmWidth) + L"x" + std::to_wstring(dib.dsBm.bmHeight) + L"x" + std::to_wstring(bits);
}

void EmitZip(const std::wstring& target, Transcript& t) {
    const std::wstring path = AddBackslash(target) + L"Connect.zip";
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) {
        t.Emit(L"zip", L"none");
        return;
    }
    // Only the tail is read: the host's memory must not grow with the package.
    in.seekg(0, std::ios::end);
    const uint64_t size = static_cast<uint64_t>(in.tellg());
    const auto read_from = [&in, size](uint64_t from) {
        std::string bytes(static_cast<size_t>(size - from), '\0');
        in.seekg(static_cast<std::streamoff>(from));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    };
    // 65557 is the 22-byte end-of-central-directory record plus the largest possible 65535-byte
    // archive comment, so that record always lies inside this tail.
    const uint64_t tail_from = size > 65557 ? size - 65557 : 0;
    std::string tail = read_from(tail_from);
    uint64_t directory = 0;
    std::vector<ZipEntry> entries;
    const bool found = CentralDirectoryOffset(tail, directory) && directory <= size;
    // If the central directory starts before the tail, the file is read again from there to the
    // end. For example, with size 200000 the tail starts at 134443, so a directory at 100000 makes
    // base 100000 and reads 100000 bytes. The start offset goes to ListZip with the bytes.
    const uint64_t base = found && directory < tail_from ? directory : tail_from;
    if (!found || !ListZip(base == tail_from ? tail : read_from(base), entries, base)) {
        t.Emit(L"zip", L"invalid");
        return;
    }
    // An archive with no entries writes "empty"; otherwise each entry writes one line with its
    // name and size.
    if (entries.empty()) t.Emit(L"zip", L"empty");
    for (const ZipEntry& e : entries) {
        t.Emit(L"zip", FromAnsi(e.name) + L" " + std::to_wstring(e.size));
    }
}

std::wstring CurrentDirectory() {
    // A current directory longer than MAX_PATH makes the call write nothing, so the zeroed buffer
    // gives an empty string.
    wchar_t buf[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, buf);
    return buf;
}

// Host window and rectangle of a call: the host window sits on the rectangle when both are given.
struct HostFrame {
    std::unique_ptr<HostWindow> window;
    Rect rect;
    HWND Handle() const { return window ? window->Handle() : nullptr; }
};

// Without a rectangle option the default 100,100 to 740,580 is used. Without the host window
// option, Handle() is null, and the plug-in gets a null parent window along with the rectangle.
HostFrame MakeFrame(const Options& o) {
    HostFrame f;
    f.rect = o.rect.value_or(kDefaultRect);
    if (o.host_window) f.window = std::make_unique<HostWindow>(f.rect);
    return f;
}

}  // namespace

namespace {

// The answers of the identity and property exports, one line each, in the order the host asks.
// A missing export is reported and makes the run's status kExitMissing; the others still run.
class InfoReport {
public:
    InfoReport(const PluginLibrary& lib, Transcript& t) : lib_(lib), t_(t) {}
    int Status() const { return status_; }

    void ByteAnswers(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            // Each answer is the byte the export returns, written under the export's own name.
            if (auto fn = Find<ByteFn>(name)) t_.Emit(Wide(name), std::to_wstring(fn()));
        }
    }

    void NumberAnswers() {
        // The host passes three arbitrary numbers; the answer must not depend on them.
        if (auto fn = Find<ExeParamFn>("GetPluginExeParam"))
            t_.Emit(L"GetPluginExeParam", std::to_wstring(fn(1, 2, 3)));
        if (auto fn = Find<Int32Fn>("GetVersion")) t_.Emit(L"GetVersion", std::to_wstring(fn()));
    }

    // Initialize is the host's to call only when it has an install folder to give.
    void InitializeWith(const std::wstring& init_dir) {
        if (init_dir.empty()) return;
        const std::string dir = ToAnsi(init_dir);
        if (auto fn = Find<InitializeFn>("Initialize")) t_.Emit(L"Initialize", std::to_wstring(fn(0, dir.c_str(), 0)));
    }

    void StringAnswers(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (auto fn = Find<GetStringFn>(name)) t_.Emit(Wide(name), CallGetter(fn, nullptr, nullptr));
        }
    }

    // GetComment answers a text and a length: both are reported.
    void CommentAnswer() {
        auto fn = Find<GetCommentFn>("GetComment");
        if (!fn) return;
        int32_t length = -1;
        const std::wstring text = CallGetter(nullptr, fn, &length);
        t_.Emit(L"GetComment", text);
        t_.Emit(L"GetComment result", std::to_wstring(length));
    }

    void BitmapAnswers(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            auto fn = Find<BitmapFn>(name);
            if (!fn) continue;
            HBITMAP bmp = nullptr;
            const uint8_t result = fn(&bmp);
            t_.Emit(Wide(name), DescribeBitmap(result, bmp));
            if (bmp) DeleteObject(bmp);  // the host owns what it received
        }
    }

private:
    static std::wstring Wide(const char* name) { return std::wstring(name, name + std::strlen(name)); }

    template <typename Fn>
    Fn Find(const char* name) {
        // A missing export sets the status but does not stop the report, so later exports are
        // still asked and each missing one gets its own line.
        Fn fn = lib_.Get<Fn>(name);
        if (!fn) {
            t_.Emit(Wide(name), L"missing");
            status_ = kExitMissing;
        }
        return fn;
    }

    const PluginLibrary& lib_;
    Transcript& t_;
    int status_ = kExitOk;
};

}  // namespace

int RunInfo(const Options& o, Transcript& t) {
    auto lib = Load(o, t);
    if (!lib) return kExitMissing;
    InfoReport report(*lib, t);
    report.ByteAnswers({"GetExInterface", "GetPluginType", "GetPluginDevType", "GetZipImpProperty", "GetDevImpProperty",
                        "GetDelProperty", "UseOwnImportDialog", "UseOwnSetupDialog"});
    report.NumberAnswers();
    report.InitializeWith(o.init_dir);
    report.StringAnswers({"GetPluginName", "GetDeviceName", "GetAuthor", "GetDir"});
    report.CommentAnswer();
    report.BitmapAnswers({"GetPluginIcon", "GetPluginImage"});
    return report.Status();
}

// --hold-read: a file that the plug-in can read but not write (as when another program holds
// it), for the length of the call.
class HeldFile {
public:
    HeldFile(const std::wstring& path, Transcript& t) {
        if (path.empty()) return;
        // Only FILE_SHARE_READ is granted, so any other open that asks for write access fails
        // while this handle exists. A failed open is reported, and the call goes ahead without the
        // hold.
        handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) t.Emit(L"error", L"cannot hold " + path);
    }
    ~HeldFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

int RunImport(const Options& o, Transcript& t) {
    auto lib = Load(o, t);
    if (!lib) return kExitMissing;
    auto set_ini = lib->Get<SetStringFn>("SetPluginIniFile");
    auto set_host_ini = lib->Get<SetStringFn>("SetIniFile");
    auto set_user = lib->Get<SetStringFn>("SetUserName");
    auto set_version = lib->Get<SetInt32Fn>("SetVarnholtVersion");
    auto initialize = lib->Get<InitializeFn>("Initialize");
    auto call = lib->Get<CallImportDialogFn>("CallImportDialog");
    // SetIniFile is the one optional setter; it is called only when a host ini is also given.
    if (!set_ini || !set_user || !set_version || !initialize || !call) {
        t.Emit(L"error", L"the DLL lacks an export of the import run");
        return kExitMissing;
    }
    // These ANSI copies live until the function returns, so the pointers handed to the plug-in
    // stay valid during the dialog call.
    const std::string ini = ToAnsi(o.ini), user = ToAnsi(o.user), target = ToAnsi(o.target),
                      init_dir = ToAnsi(o.init_dir);
    set_ini(ini.c_str());
    if (set_host_ini && !o.host_ini.empty()) set_host_ini(ToAnsi(o.host_ini).c_str());
    set_user(user.c_str());
    set_version(o.host_version);
    // The settings are passed in before Initialize, and Initialize runs before the dialog is
    // called.
    initialize(0, init_dir.c_str(), 0);

    HostFrame frame = MakeFrame(o);
    int32_t result = 0;
    bool timed_out = false;
    {
        const HeldFile held(o.hold_read, t);
        Automation automation(t, o, frame.Handle());
        std::optional<CallMeasure> measure;
        // Measuring starts only after the automation is installed and is reported right after the
        // call returns, so the span covers the dialog call alone.
        if (o.measure) measure.emplace(lib->Module());
        result = call(frame.Handle(), frame.rect.left, frame.rect.top, frame.rect.right, frame.rect.bottom,
                      static_cast<uint32_t>(o.mode), static_cast<uint32_t>(o.lang), target.c_str(),
                      static_cast<uint32_t>(o.full_view));
        if (measure) measure->Report(t);
        // The timeout flag is read while the automation object still exists; the block's end
        // destroys it.
        timed_out = automation.TimedOut();
    }
    t.Emit(L"result", std::to_wstring(result));
    t.Emit(L"cwd", CurrentDirectory());
    EmitZip(o.target, t);
    return timed_out ? kExitTimeout : kExitOk;
}

int RunConfig(const Options& o, Transcript& t) {
    auto lib = Load(o, t);
    if (!lib) return kExitMissing;
    auto call = lib->Get<CallConfigurationExFn>("CallConfigurationEx");
    if (!call) {
        t.Emit(L"error", L"the DLL lacks CallConfigurationEx");
        return kExitMissing;
    }
    // The ini and user strings are converted before the frame and automation exist, and they stay
    // alive through the call that receives their pointers.
    const std::string ini = ToAnsi(o.ini), user = ToAnsi(o.user);
    HostFrame frame = MakeFrame(o);
    int32_t result = 0;
    bool timed_out = false;
    {
        const HeldFile held(o.hold_read, t);
        Automation automation(t, o, frame.Handle());
        result = call(frame.Handle(), frame.rect.left, frame.rect.top, frame.rect.right, frame.rect.bottom,
                      static_cast<uint32_t>(o.mode), static_cast<uint32_t>(o.lang), ini.c_str(), user.c_str(), 0);
        timed_out = automation.TimedOut();
    }
    t.Emit(L"result", std::to_wstring(result));
    return timed_out ? kExitTimeout : kExitOk;
}

}  // namespace host
