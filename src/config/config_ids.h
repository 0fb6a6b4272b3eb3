#pragma once
// Control ids of the configuration dialog, for automation and tests (each control keeps the
// name of its field). pnlHeader with imgDevice and pnlBottom are painted by the dialog itself
// and have no window of their own.

namespace brenvik::config_ids {

constexpr int Memo1 = 201;
constexpr int lblBabel = 202;
constexpr int lblURL = 203;
constexpr int btnAbort = 204;
constexpr int btnOK = 205;
constexpr int pgeMain = 206;
constexpr int tabExport = 207;
constexpr int lblOptions = 208;
constexpr int Bevel1 = 209;
constexpr int lblMax = 210;
constexpr int edMax = 211;
constexpr int Bevel2 = 212;
constexpr int chkForceIE = 213;
constexpr int Bevel3 = 214;
constexpr int btnClear = 215;
constexpr int lblNote2 = 216;
constexpr int chkFORCE = 217;
constexpr int chkAlt = 218;
constexpr int edMaxSpin = 219;  // the arrows of edMax
constexpr int chkSummaries = 220;

}  // namespace brenvik::config_ids
