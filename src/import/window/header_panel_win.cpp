/*
 * Paints the import window's header: a white child panel whose paint draws a fixed cloud-and-arrow
 * logo with the title text beside it, then a sunken bevel around the whole client area.
 */
#include "import/window/header_panel_win.h"

namespace brenvik {
namespace {

// imgLogo inside the panel: left 0, top -9, 330 x 89.
constexpr RECT kLogo{0, -9, 330, 80};

void DrawLogo(HDC dc) {
    const COLORREF cloud = RGB(0x3A, 0x7C, 0xC8);
    win::unique_hbrush fill(CreateSolidBrush(cloud));
    win::unique_any<HPEN, win::delete_gdi> pen(CreatePen(PS_SOLID, 1, cloud));
    // The previous brush and pen are kept so they can be selected back before the owned handles
    // are destroyed at the end of the function.
    const HGDIOBJ old_brush = SelectObject(dc, fill.get());
    const HGDIOBJ old_pen = SelectObject(dc, pen.get());
    // The logo's vertical middle: (-9 + 80) / 2 = 35 by integer division, so every shape sits at
    // fixed offsets from y 35.
    const int cy = (kLogo.top + kLogo.bottom) / 2;
    // A cloud of three puffs on a flat base.
    Ellipse(dc, 18, cy - 8, 46, cy + 18);
    Ellipse(dc, 32, cy - 20, 66, cy + 14);
    Ellipse(dc, 54, cy - 10, 80, cy + 18);
    RoundRect(dc, 24, cy + 2, 74, cy + 18, 10, 10);
    // A white arrow into the cloud: the import.
    win::unique_hbrush white(CreateSolidBrush(RGB(255, 255, 255)));
    win::unique_any<HPEN, win::delete_gdi> white_pen(CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
    // Return values are not kept here, since the original objects are already held in old_brush
    // and old_pen.
    SelectObject(dc, white.get());
    SelectObject(dc, white_pen.get());
    Rectangle(dc, 45, cy - 10, 53, cy + 4);
    // The triangle's base spans x 39 to 59 at the bottom of the shaft, with its tip 10 pixels
    // lower at x 49, pointing down into the cloud.
    const POINT head[] = {{39, cy + 3}, {59, cy + 3}, {49, cy + 13}};
    Polygon(dc, head, 3);
    // Restoring here releases the four brushes and pens from the device context before their
    // destructors delete them.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);

    win::unique_hfont font = win::WindowBase::CreateUiFont(L"Arial", 16, true);
    const HGDIOBJ old_font = SelectObject(dc, font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x40, 0x40, 0x40));
    // The text starts at x 92, clear of the cloud, whose widest puff ends at x 80.
    RECT text{92, kLogo.top, kLogo.right, kLogo.bottom};
    DrawTextW(dc, L"Cloud Import", -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old_font);
}

}  // namespace

void HeaderPanel::CreateIn(HWND parent, int id, int width, int height) {
    SetBackground(RGB(255, 255, 255));
    Create({.parent = parent,
            .text = u"",
            .style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
            .x = 0,
            .y = 0,
            .width = width,
            .height = height,
            .id = id});
}

void HeaderPanel::OnPaint(HDC dc, const RECT& client) {
    DrawLogo(dc);
    // The lowered outer bevel.
    RECT edge = client;
    // Drawn after the logo so the bevel lies on top of it; the copy is needed because DrawEdge
    // takes a non-const rectangle.
    DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
}

}  // namespace brenvik
