/*
 * Builds and runs the Win32 configuration dialog: a white header painted by the dialog with a
 * read-only memo and an icon, a one-tab control whose page holds the settings, and a painted
 * bottom strip with a link and the Abort and OK buttons. TFConfig forwards to Impl, whose
 * constructor creates every control with English captions. SetupDialog must run before ShowModal,
 * because it opens the ini, loads the values and switches language and colour. The page's commands
 * reach the dialog through ConfigPage::forward. OK saves through SaveConfigValues, can revoke
 * access at the service, and then ends the modal loop.
 */
#include "config/config_dialog_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>

#include "cloud/service/flow_client_service.h"
#include "cloud/client/service_hosts.h"
#include "cloud/tokens/token_vault.h"
#include "common/error.h"
#include "common/ini_store.h"
#include "common/modal_result.h"
#include "common/wide_win.h"
#include "config/config_captions.h"
#include "config/config_ids.h"
#include "config/config_values.h"
#include "config/revoke_access.h"
#include "win/import_lock_win.h"
#include "config/spin_edit_win.h"
#include "win/application_win.h"
#include "win/this_module_win.h"
#include "win/window_base_win.h"

namespace brenvik {


namespace {

namespace id = config_ids;

// Client-area layout in pixels: the header strip on top, the bottom strip below, and the tab
// control filling the space between them.
constexpr int kClientWidth = 431;
constexpr int kClientHeight = 311;
constexpr int kHeaderHeight = 57;
constexpr int kBottomHeight = 41;
// 311 - 41 = 270, the top of the bottom strip; the tab control therefore spans rows 57 to 270.
constexpr int kBottomTop = kClientHeight - kBottomHeight;
constexpr int kFontHeight = -11;  // 8 point at 96 dpi, kept at every dpi
// Where the device bitmap goes in the header: 32 by 32 pixels at (16, 9).
constexpr RECT kImgDevice{16, 9, 16 + 32, 9 + 32};
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLinkBlue = RGB(0, 0, 255);

// A negative height asks for the character height rather than the cell height, so every font made
// here has the same 11-pixel glyphs whatever its face.
win::unique_hfont FixedFont(const wchar_t* face, bool bold = false, bool underline = false) {
    return win::unique_hfont(CreateFontW(kFontHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE,
                                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                         DEFAULT_PITCH | FF_DONTCARE, face));
}

void SetControlFont(HWND control, HFONT font) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// A label takes the size of its caption in its font.
void AutoSize(HWND label) {
    const int n = GetWindowTextLengthW(label);
    // One extra unit is allocated for the terminator that GetWindowTextW writes; only n units are
    // measured.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(label, text.data(), n + 1);
    HDC dc = GetDC(label);
    // The label's own font must be selected into the dc, or the extent would be measured in the
    // dc's default font.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), n, &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The bitmap with its bottom-left pixel's colour left out, as a transparent image shows it.
void DrawTransparent(HDC dc, HBITMAP bitmap, const RECT& at) {
    BITMAP bm{};
    if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return;
    // The image is clipped to the smaller of bitmap and target: a 48x48 bitmap in kImgDevice draws
    // only its top-left 32x32.
    const int w = std::min<int>(bm.bmWidth, at.right - at.left), h = std::min<int>(bm.bmHeight, at.bottom - at.top);
    HDC src = CreateCompatibleDC(dc);
    HDC mask_dc = CreateCompatibleDC(dc);
    win::unique_hbitmap mask(CreateBitmap(w, h, 1, 1, nullptr));
    const HGDIOBJ old_src = SelectObject(src, bitmap);
    const HGDIOBJ old_mask = SelectObject(mask_dc, mask.get());
    // The bottom-left pixel (row bmHeight-1) is the key colour; making it the source's background
    // turns it into 1 bits in the monochrome copy and every other colour into 0 bits.
    SetBkColor(src, GetPixel(src, 0, bm.bmHeight - 1));
    BitBlt(mask_dc, 0, 0, w, h, src, 0, 0, SRCCOPY);  // the transparent colour becomes 1
    // With a white background and black text, the mask's 1 bits blit as white and its 0 bits as
    // black in the SRCAND step.
    const COLORREF old_bk = SetBkColor(dc, kWhite);
    const COLORREF old_text = SetTextColor(dc, RGB(0, 0, 0));
    // XOR, AND with the mask, XOR again: where the mask is white the two XORs cancel and the
    // header shows through; where it is black the AND clears the pixel and the second XOR leaves
    // the bitmap's colour.
    BitBlt(dc, at.left, at.top, w, h, src, 0, 0, SRCINVERT);
    BitBlt(dc, at.left, at.top, w, h, mask_dc, 0, 0, SRCAND);
    BitBlt(dc, at.left, at.top, w, h, src, 0, 0, SRCINVERT);
    SetBkColor(dc, old_bk);
    SetTextColor(dc, old_text);
    SelectObject(mask_dc, old_mask);
    SelectObject(src, old_src);
    DeleteDC(mask_dc);
    DeleteDC(src);
}

// The page tabExport: its controls report to the dialog.
class ConfigPage : public win::WindowBase {
public:
    // Set by CreatePage before the page window exists; while it is empty, the page's commands are
    // dropped.
    std::function<void(int, int, HWND)> forward;

protected:
    void OnCommand(int control, int code, HWND hwnd) override {
        if (forward) forward(control, code, hwnd);
    }
};

}  // namespace

// The dialog window itself. It owns the fonts, the device bitmap, the page and the spin field, and
// holds the host state from SetupDialog through the modal loop.
struct TFConfig::Impl : win::WindowBase {
    Impl(HWND owner, const ConfigDialogArgs& args);
    ~Impl() override;

    void CreateBottom();
    void CreatePage();
    void SetCaptions(const ConfigCaptions& c);
    void LoadConfig();
    void SaveConfig();
    void RevokeAccess();
    void btnOKClick();
    void btnClearClick();
    void edMaxDblClick() { edMax.SetValue(kMaxFilesHigh); }
    void lblURLClick();
    // Page controls are children of the tabExport window, so they are looked up there rather than
    // on the dialog.
    HWND PageControl(int control) const { return GetDlgItem(tabExport.hwnd(), control); }

    void OnShow() override;
    void OnCommand(int control, int code, HWND hwnd) override;
    void OnPaint(HDC dc, const RECT& client) override;
    bool OnDialogKey(WPARAM key) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

    ConfigDialogArgs args;
    // Members are initialised in declaration order, so the fonts exist before the constructor body
    // creates the window and controls that use them.
    win::unique_hfont font = FixedFont(L"Tahoma");
    win::unique_hfont bold = FixedFont(L"Tahoma", true);
    win::unique_hfont options_font = FixedFont(L"MS Sans Serif", true);
    win::unique_hfont link_font = FixedFont(L"Tahoma", false, true);
    win::unique_hbitmap imgDevice;
    HWND pgeMain = nullptr;
    ConfigPage tabExport;
    SpinEdit edMax;
    bool focus_ok_pending = false;
    bool saving = false;  // a save under way (the revoke handles messages while it waits)

    TLang flang = lgEng;
    TRect fRect;
    std::u16string fIFile;
    std::u16string fToken;
    std::u16string fUserID;
    // Set by btnClearClick and read by SaveConfig; only the default and the constructor make it
    // false.
    bool fMustClear = false;
    std::unique_ptr<IniStore> ini;
};

TFConfig::Impl::Impl(HWND owner, const ConfigDialogArgs& a) : args(a) {
    // The window comes first: every control below needs hwnd() as its parent.
    CreateToolWindow(owner, kEnglishCaptions.form, 0, kClientWidth, kClientHeight, font.get());

    // pnlHeader is painted by the dialog; Memo1 lies on it.
    const HWND memo =
        CreateWindowExW(0, WC_EDITW, L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 59, 12, 351, 33, hwnd(),
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id::Memo1)), win::ThisModule(), nullptr);
    if (!memo) throw Error("A control cannot be created");
    SetControlFont(memo, font.get());
    // SetCaptions writes into controls of the page, of the bottom strip and of the window, so it
    // must come after all of them are created.
    CreatePage();
    CreateBottom();
    SetCaptions(kEnglishCaptions);

    // FormCreate
    imgDevice.reset(
        static_cast<HBITMAP>(LoadImageW(win::ThisModule(), L"DEVICON", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    fMustClear = false;
}

TFConfig::Impl::~Impl() {
    // The window is destroyed while the members still exist; DestroyWindow takes the children with
    // it, and the edit's WM_NCDESTROY removes its hook before edMax is destroyed.
    if (hwnd()) DestroyWindow(hwnd());
}

void TFConfig::Impl::CreatePage() {
    // The tab control fills the space between the header and the bottom strip: full width, rows 57
    // to 270.
    pgeMain = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                              kHeaderHeight, kClientWidth, kBottomTop - kHeaderHeight, hwnd(),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id::pgeMain)), win::ThisModule(), nullptr);
    if (!pgeMain) throw Error("A control cannot be created");
    SetControlFont(pgeMain, font.get());
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(L"");
    SendMessageW(pgeMain, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    RECT sheet{0, 0, kClientWidth, kBottomTop - kHeaderHeight};
    // With FALSE, TCM_ADJUSTRECT shrinks the rectangle to the display area below the tab row, and
    // the page window is placed exactly there.
    SendMessageW(pgeMain, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&sheet));
    // Wired before the page and its controls exist, so their commands reach the dialog's OnCommand
    // with the same ids as the dialog's own controls.
    tabExport.forward = [this](int control, int code, HWND h) { OnCommand(control, code, h); };
    tabExport.Create({.parent = pgeMain,
                      .text = u"",
                      .style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                      .x = sheet.left,
                      .y = sheet.top,
                      .width = sheet.right - sheet.left,
                      .height = sheet.bottom - sheet.top,
                      .id = id::tabExport});
    tabExport.SetFont(font.get());

    // In the tab order of the page: edMax, chkSummaries, chkForceIE, chkFORCE, chkAlt, btnClear.
    tabExport.AddLabel(id::lblOptions, u"", 14, 9, 0, 13, SS_NOPREFIX);
    SetControlFont(PageControl(id::lblOptions), options_font.get());
    tabExport.AddBevelLine(id::Bevel1, 14, 26, 394, 2);
    tabExport.AddLabel(id::lblMax, u"", 33, 34, 0, 13);
    edMax.Create(tabExport.hwnd(), id::edMax, id::edMaxSpin, 33, 50, 56, 22, font.get(), [this] { edMaxDblClick(); });
    // Beside the limit, in two lines where a language needs them.
    const HWND summaries = tabExport.AddCheckBox(id::chkSummaries, u"", 110, 48, 295, 28);
    SetWindowLongW(summaries, GWL_STYLE, GetWindowLongW(summaries, GWL_STYLE) | BS_MULTILINE);
    tabExport.AddBevelLine(id::Bevel2, 33, 79, 360, 2);
    tabExport.AddCheckBox(id::chkForceIE, kCaptionForceIE, 33, 88, 240, 17);
    // It stays disabled, so the tab walk in OnDialogKey always passes over it.
    EnableWindow(PageControl(id::chkForceIE), FALSE);
    tabExport.AddCheckBox(id::chkFORCE, u"", 265, 36, 158, 17, false);
    tabExport.AddCheckBox(id::chkAlt, u"", 265, 59, 145, 17, false);
    tabExport.AddBevelLine(id::Bevel3, 33, 112, 360, 2);
    tabExport.AddButton(id::btnClear, u"", 33, 127, 360, 25);
    tabExport.AddLabel(id::lblNote2, u"", 12, 164, 398, 13, SS_CENTER);
    SetControlFont(PageControl(id::lblNote2), bold.get());
}

void TFConfig::Impl::CreateBottom() {
    // pnlBottom is the form's own bottom strip; its controls sit at their panel places.
    AddLabel(id::lblBabel, kCaptionBabel, 17, kBottomTop + 6, 0, 13);
    // SS_NOTIFY makes the label send STN_CLICKED, which OnCommand turns into opening the address;
    // SS_NOPREFIX shows any '&' as it stands.
    AddLabel(id::lblURL, kServiceWebAddress, 16, kBottomTop + 19, 0, 13, SS_NOTIFY | SS_NOPREFIX);
    SetControlFont(Control(id::lblURL), link_font.get());
    // Sized only after the fonts are set, because AutoSize measures in the label's current font.
    AutoSize(Control(id::lblBabel));
    AutoSize(Control(id::lblURL));
    AddButton(id::btnAbort, u"", 226, kBottomTop + 9, 89, 25, win::ButtonRole::cancel_button);
    AddButton(id::btnOK, kCaptionOK, 321, kBottomTop + 9, 89, 25, win::ButtonRole::default_button);
}

void TFConfig::Impl::SetCaptions(const ConfigCaptions& c) {
    SetWindowTextW(hwnd(), win::wz(c.form));
    SetControlText(id::Memo1, c.Memo1);
    SetControlText(id::btnAbort, c.btnAbort);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // The tab text is copied into a wstring because TCITEMW takes a non-const pointer; the copy
    // lives until SendMessageW returns.
    std::wstring tab = win::ws(c.tabExport);
    item.pszText = tab.data();
    SendMessageW(pgeMain, TCM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    tabExport.SetControlText(id::lblOptions, c.lblOptions);
    tabExport.SetControlText(id::lblMax, c.lblMax);
    tabExport.SetControlText(id::btnClear, c.btnClear);
    tabExport.SetControlText(id::lblNote2, c.lblNote2);
    tabExport.SetControlText(id::chkFORCE, c.chkFORCE);
    tabExport.SetControlText(id::chkAlt, c.chkAlt);
    tabExport.SetControlText(id::chkSummaries, c.chkSummaries);
    // Only the two labels created with width 0 are resized; every other control keeps its fixed
    // size.
    AutoSize(PageControl(id::lblOptions));
    AutoSize(PageControl(id::lblMax));
}

void TFConfig::Impl::LoadConfig() {
    const ConfigValues v = LoadConfigValues(*ini, *UserTokenVault(), args.UserName);
    fToken = v.fToken;
    fUserID = v.fUserID;
    SendMessageW(PageControl(id::chkForceIE), BM_SETCHECK, v.ie11comp ? BST_CHECKED : BST_UNCHECKED, 0);
    edMax.SetValue(v.max_files);
    SendMessageW(PageControl(id::chkSummaries), BM_SETCHECK, v.summary_files ? BST_CHECKED : BST_UNCHECKED, 0);
    // Reset is offered only when a token could be read. An empty token (none, or unreadable)
    // leaves the button disabled, so fMustClear cannot become true.
    EnableWindow(PageControl(id::btnClear), !fToken.empty());
}

void TFConfig::Impl::SaveConfig() {
    // A reset under a running import of this user would be undone when that import closes (it
    // writes its token back) or would cut it off mid-way: held while the reset runs.
    std::unique_ptr<win::ImportLock> lock;
    // The reset goes ahead only if the import lock can be taken, and the lock is held until this
    // method returns, through the revoke. Otherwise the user is warned and the other settings are
    // still saved, without clearing.
    bool clear = fMustClear;
    if (clear && !(lock = win::ImportLock::TryTake(args.ImportLock))) {
        win::ShowMessageBox(RenderStatus(StatusId::kResetWhileImporting, HostLanguage(flang)), MB_ICONWARNING);
        clear = false;
    }
    // Below 4 no revoke callback is passed, so only the local sign-in is cleared.
    const bool revoke = args.VersionClass >= 4;
    const bool summaries = SendMessageW(PageControl(id::chkSummaries), BM_GETCHECK, 0, 0) == BST_CHECKED;
    SaveConfigValues(*ini, args.UserName, clear, edMax.Value(), summaries,
                     revoke ? [this] { RevokeAccess(); } : std::function<void()>());
}

void TFConfig::Impl::RevokeAccess() {
    // A new service for this one request, built with a new TFlowClient and the configured API and
    // token hosts.
    FlowClientService service(std::make_unique<TFlowClient>(), Hosts().api, Hosts().token);
    const Language language = HostLanguage(flang);
    // Uses the token and user id from LoadConfig: SaveConfigValues has already emptied their ini
    // copies before it calls here.
    brenvik::RevokeAccess(service, fToken, fUserID, [language](const Status& message, bool failure) {
        win::ShowMessageBox(RenderStatus(message, language), failure ? MB_ICONWARNING : MB_ICONINFORMATION);
    });
}

void TFConfig::Impl::btnOKClick() {
    // The revoke waits for the service while the dialog handles its messages: a second OK (a
    // click, Enter) must not start a second save and revoke, and no input may change what
    // is being saved.
    if (saving) return;
    saving = true;
    // Disabling the whole window blocks mouse and keyboard input to every control while the save
    // runs.
    EnableWindow(hwnd(), FALSE);
    // Undone when this method is left by any path, including an exception from SaveConfig.
    win::scope_exit done([this] {
        saving = false;
        EnableWindow(hwnd(), TRUE);
    });
    SaveConfig();
    // Reached only when SaveConfig returns normally; if it throws, the dialog stays open.
    SetModalResult(mrOk);
}

void TFConfig::Impl::btnClearClick() {
    // This only marks the reset: nothing is cleared until OK, and Abort drops the mark.
    fMustClear = true;
    const HWND clear = PageControl(id::btnClear);
    const bool had_focus = GetFocus() == clear;
    EnableWindow(clear, FALSE);
    // A disabled button cannot keep the keyboard.
    if (had_focus) SetFocus(Control(id::btnOK));
}

void TFConfig::Impl::lblURLClick() {
    ShellExecuteW(nullptr, nullptr, win::wz(ControlText(id::lblURL)), nullptr, nullptr, SW_SHOWNORMAL);
}

void TFConfig::Impl::OnShow() {
    // FormShow: centred on the host rectangle, then the focus on OK once it is active.
    CentreOn(fRect);
    focus_ok_pending = true;
}

void TFConfig::Impl::OnCommand(int control, int code, HWND) {
    if (control == id::edMax && code == EN_KILLFOCUS) {
        edMax.ClampTyped();
        return;
    }
    if (control == id::lblURL && code == STN_CLICKED) {
        lblURLClick();
        return;
    }
    if (code != BN_CLICKED) return;
    if (control == id::btnOK)
        btnOKClick();
    else if (control == id::btnAbort)
        SetModalResult(mrAbort);
    else if (control == id::btnClear)
        btnClearClick();
}

void TFConfig::Impl::OnPaint(HDC dc, const RECT& client) {
    // The dialog paints only its two strips: the header is filled white and the icon drawn before
    // its raised edge; the bottom strip gets only an edge over the dialog's background.
    RECT header{0, 0, client.right, kHeaderHeight};
    FillRect(dc, &header, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawTransparent(dc, imgDevice.get(), kImgDevice);
    DrawEdge(dc, &header, BDR_RAISEDINNER, BF_RECT);
    RECT bottom{0, kBottomTop, client.right, client.bottom};
    DrawEdge(dc, &bottom, BDR_RAISEDINNER, BF_RECT);
}

bool TFConfig::Impl::OnDialogKey(WPARAM key) {
    // Tab is handled here because the page's controls and the dialog's buttons live in different
    // parent windows, and one cycle must cross both.
    if (key != VK_TAB) return WindowBase::OnDialogKey(key);
    // The tab order: the page's controls, then the bottom strip's buttons.
    const HWND order[] = {edMax.Edit(),
                          PageControl(id::chkSummaries),
                          PageControl(id::chkForceIE),
                          PageControl(id::chkFORCE),
                          PageControl(id::chkAlt),
                          PageControl(id::btnClear),
                          Control(id::btnAbort),
                          Control(id::btnOK)};
    constexpr int n = static_cast<int>(std::size(order));
    const HWND focus = GetFocus();
    int at = -1;
    // If the focus is outside the list, at stays -1.
    for (int i = 0; i < n; ++i)
        if (order[i] == focus) at = i;
    // Shift+Tab steps by n-1, which modulo n is one step back.
    const int step = GetKeyState(VK_SHIFT) < 0 ? n - 1 : 1;
    for (int k = 1; k <= n; ++k) {
        // With n = 8 and an unknown focus, forward starts from -1, so the first candidate is
        // (-1+1+16)%8 = 0, edMax; backward starts from 0, so it is (0+7+16)%8 = 7, btnOK. From
        // btnClear (5), forward gives 6, btnAbort.
        const HWND next = order[((at < 0 ? (step == 1 ? -1 : 0) : at) + k * step + n * 2) % n];
        // Hidden or disabled controls are skipped: chkForceIE always, and btnClear after a reset
        // or when no token was read.
        if (IsWindowVisible(next) && IsWindowEnabled(next)) {
            SetFocus(next);
            // Entering edMax selects its whole text, so typing replaces the number.
            if (next == edMax.Edit()) SendMessageW(next, EM_SETSEL, 0, -1);
            return true;
        }
    }
    return true;
}

LRESULT TFConfig::Impl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CTLCOLORSTATIC: {
        const auto control = reinterpret_cast<HWND>(lp);
        // A read-only edit asks through WM_CTLCOLORSTATIC; answering white blends Memo1 into the
        // painted header.
        if (control == Control(id::Memo1)) {
            SetBkColor(reinterpret_cast<HDC>(wp), kWhite);
            return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        }
        // Other statics keep the base class's brush; lblURL's text colour is set after the base
        // call, so the base cannot replace the blue.
        const LRESULT brush = WindowBase::WndProc(msg, wp, lp);
        if (control == Control(id::lblURL)) SetTextColor(reinterpret_cast<HDC>(wp), kLinkBlue);
        return brush;
    }
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wp) == Control(id::lblURL)) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        // Only the first activation after OnShow moves the focus to OK; later activations get the
        // default handling.
        if (LOWORD(wp) != WA_INACTIVE && focus_ok_pending) {
            focus_ok_pending = false;
            SetFocus(Control(id::btnOK));
            return 0;
        }
        break;
    default: break;
    }
    return WindowBase::WndProc(msg, wp, lp);
}

TFConfig::TFConfig(HWND owner, const ConfigDialogArgs& args) : impl_(std::make_unique<Impl>(owner, args)) {}

TFConfig::~TFConfig() = default;

void TFConfig::SetupDialog(uint8_t mode, TLang lang, const TRect& TR, const std::u16string& iniFile,
                           bool /*FullViewMode*/) {
    Impl& d = *impl_;
    d.flang = lang;
    d.SetErrorLanguage(HostLanguage(lang));
    d.fRect = TR;
    d.fIFile = iniFile;
    // The ini is opened only here, so LoadConfig and any later save depend on SetupDialog having
    // run.
    d.ini = OpenProfileIni(d.fIFile);
    d.LoadConfig();
    const ConfigCaptions& captions = lang == lgGer ? kGermanCaptions : kEnglishCaptions;
    // The constructor already set the English captions, so only German needs a second pass.
    if (lang == lgGer) d.SetCaptions(kGermanCaptions);
    d.SetBackground(ModeColor(mode));
    // Set after SetCaptions, which would otherwise replace it with the plain caption; the label is
    // resized because its text got longer.
    d.tabExport.SetControlText(config_ids::lblOptions, OptionsCaption(captions, d.args.UserName));
    AutoSize(d.PageControl(config_ids::lblOptions));
}

int TFConfig::ShowModal() { return impl_->ShowModal(); }

HWND TFConfig::Handle() const { return impl_->hwnd(); }

}  // namespace brenvik
