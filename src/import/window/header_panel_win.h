#pragma once
// The import window's white header (pnlHead) with its logo (imgLogo), drawn in code.
#include "win/window_base_win.h"

namespace brenvik {

class HeaderPanel : public win::WindowBase {
public:
    // A child of `parent` along its top edge, `height` pixels high.
    void CreateIn(HWND parent, int id, int width, int height);

protected:
    void OnPaint(HDC dc, const RECT& client) override;
};

}  // namespace brenvik
