/*
 * Keeps the dialog's texts as constant data: two caption sets of the same shape, and three
 * captions shared by both languages. The dialog puts the English set in when it is created and
 * writes the German one over it in SetupDialog. The shared captions are set only where their
 * controls are made.
 */
#pragma once
// The configuration dialog's captions: English by default, German for lgGer. Captions that
// stay the same in German are only in the English set.
#include <string>

namespace brenvik {

// Pointers to static literals keep the sets constexpr; each field is named after the control it
// captions, and the initialisers below must follow the field order.
struct ConfigCaptions {
    const char16_t* form;
    const char16_t* Memo1;  // lines separated by CR LF
    const char16_t* btnAbort;
    const char16_t* tabExport;
    const char16_t* lblOptions;
    const char16_t* lblMax;
    const char16_t* btnClear;
    const char16_t* lblNote2;
    const char16_t* chkFORCE;
    const char16_t* chkAlt;
    const char16_t* chkSummaries;  // [Settings] SummaryFiles
};

inline constexpr ConfigCaptions kEnglishCaptions{
    u"PolarFlow Cloud Import  Plugin Configuration",
    u"Here you can adjust some PolarFlow specific settings and reset you \r\nPolarFlow authentification.",
    u"&Abbruch",
    u"Options",
    u"User settings",
    u"Maximum number of files to download",
    u"Reset PolarFlow authorization",
    u"NOTE: You must be connected to the internet.",
    u"Force barometer mode",
    u"Alternative workmode",
    u"Import sessions without a recording as summaries",
};

inline constexpr ConfigCaptions kGermanCaptions{
    u"PolarFlow Cloud Importplugin Konfiguration",
    u"Hier k\u00f6nnen sie einige PolarFlow spezifische Einstellungen vornehmen und ihre PolarFlow "
    u"Login-Autorisierung zur\u00fccksetzen",
    u"A&bbruch",
    u"Optionen",
    u"Benutzereinstellungen",
    u"Maximale Anzahl der herunterzuladenden Dateien",
    u"PolarFlow Autorisierung zur\u00fccksetzen",
    u"Sie m\u00fcssen mit dem Internet verbunden sein",
    u"Barometermodus erzwingen",
    u"Alternativer Arbeitsmodus",
    u"Einheiten ohne Aufzeichnung als Zusammenfassung importieren",
};

// SetCaptions never touches these, so they stay the same whatever language is chosen.
inline constexpr char16_t kCaptionOK[] = u"&OK";
inline constexpr char16_t kCaptionBabel[] = u"For information about PolarFlow look at:";
inline constexpr char16_t kCaptionForceIE[] = u"Force IE11 compatibility";

// lblOptions after setup: its caption + " (" + user name + ")".
inline std::u16string OptionsCaption(const ConfigCaptions& captions, const std::u16string& UserName) {
    // With UserName u"U1" and the English set this gives "User settings (U1)"; an empty name still
    // leaves " ()".
    return std::u16string(captions.lblOptions) + u" (" + UserName + u")";
}

}  // namespace brenvik
