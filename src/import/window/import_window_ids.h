#pragma once
// Control ids of the import window, for automation and tests (each control keeps the name
// of its field). imgLogo is drawn by pnlHead and has no window of its own.

namespace brenvik::import_ids {

constexpr int pnlHead = 100;
constexpr int lblOptions = 101;
constexpr int Bevel1 = 102;
constexpr int lblProt = 103;
constexpr int btnUpload = 104;
constexpr int btnAbort = 105;
constexpr int prgBar = 106;
constexpr int chkPrivat = 107;
constexpr int Button1 = 108;
constexpr int stBar = 109;

}  // namespace brenvik::import_ids
