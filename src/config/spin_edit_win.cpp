/*
 * Combines an edit and an up-down control into one numeric field limited to 1..50. Create builds
 * both on the parent, pairs them as buddies and hooks the edit so a double click reaches the
 * owner's callback. SetValue and Value go through ClampMaxFiles and SpinFieldValue, so setting a
 * value clamps it, while reading takes the text as it stands.
 */
#include "config/spin_edit_win.h"

#include <commctrl.h>

#include <string>

#include "common/error.h"
#include "common/wide_win.h"
#include "config/config_values.h"
#include "win/this_module_win.h"

namespace brenvik {

namespace {
constexpr UINT_PTR kSubclassId = 1;
}  // namespace

SpinEdit::~SpinEdit() {
    // The edit may outlive this object only inside DestroyWindow of its parent; the hook goes first.
    if (edit_ && IsWindow(edit_)) RemoveWindowSubclass(edit_, EditProc, kSubclassId);
}

void SpinEdit::Create(HWND parent, int id, int arrows_id, int x, int y, int w, int h, HFONT font,
                      std::function<void()> on_dblclick) {
    on_dblclick_ = std::move(on_dblclick);
    const HINSTANCE instance = win::ThisModule();
    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, x, y, w, h, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!edit_) throw Error("A control cannot be created");
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The arrows sit inside the field's right edge and step the number in its text.
    arrows_ =
        CreateWindowExW(0, UPDOWN_CLASSW, L"",
                        WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0,
                        0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(arrows_id)), instance, nullptr);
    if (!arrows_) throw Error("A control cannot be created");
    SendMessageW(arrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
    // The arrows step within 1..50 and, because of UDS_SETBUDDYINT, write the number into the
    // edit.
    SendMessageW(arrows_, UDM_SETRANGE32, kMaxFilesLow, kMaxFilesHigh);
    // The hook keeps this as its data, so the object must stay at the same address while the edit
    // exists.
    SetWindowSubclass(edit_, EditProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetValue(kMaxFilesLow);
}

void SpinEdit::SetValue(int32_t value) {
    const int32_t v = ClampMaxFiles(value);
    // Both the arrows' position and the text are set, so the next arrow step starts from this
    // value; 0, for example, shows 1.
    SendMessageW(arrows_, UDM_SETPOS32, 0, v);
    SetWindowTextW(edit_, std::to_wstring(v).c_str());
}

int32_t SpinEdit::Value() const {
    const int n = GetWindowTextLengthW(edit_);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(edit_, text.data(), n + 1);
    // A failed read counts as empty text, which gives 1.
    return SpinFieldValue(win::u16(text.data(), static_cast<size_t>(got > 0 ? got : 0)));
}

LRESULT CALLBACK SpinEdit::EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
    if (msg == WM_LBUTTONDBLCLK) {
        // The edit handles the click first; the callback then sets the number.
        const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
        auto* field = reinterpret_cast<SpinEdit*>(self);
        // Nothing may leave a window procedure; the handler only sets a number.
        try {
            if (field->on_dblclick_) field->on_dblclick_();
        } catch (...) {
        }
        return r;
    }
    // The hook removes itself as the edit is destroyed, so a later destructor finds nothing left
    // to remove.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, EditProc, kSubclassId);
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace brenvik
