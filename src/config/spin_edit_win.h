#pragma once
// A spin field (edMax): a number-only edit with up-down arrows inside its right edge. Setting
// the value clamps it; typed text is clamped only when the field loses the focus, so a number
// confirmed with Enter while the field has the focus is read as typed.
#include <windows.h>

#include <cstdint>
#include <functional>

namespace brenvik {

class SpinEdit {
public:
    SpinEdit() = default;
    ~SpinEdit();
    SpinEdit(const SpinEdit&) = delete;
    SpinEdit& operator=(const SpinEdit&) = delete;

    // Creates the field as a child of `parent`; `on_dblclick` runs on a double-click.
    void Create(HWND parent, int id, int arrows_id, int x, int y, int w, int h, HFONT font,
                std::function<void()> on_dblclick);
    HWND Edit() const { return edit_; }

    void SetValue(int32_t value);             // clamped to 1..50
    int32_t Value() const;                    // the number in the text, or 1
    void ClampTyped() { SetValue(Value()); }  // on focus loss

private:
    static LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR self);

    HWND edit_ = nullptr;
    HWND arrows_ = nullptr;
    std::function<void()> on_dblclick_;
};

}  // namespace brenvik
