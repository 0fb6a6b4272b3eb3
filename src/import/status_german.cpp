/*
 * Turns an English status text from the status table into its German form and returns any text it
 * does not recognise unchanged. Fixed texts are compared whole. The repeated-failure text is
 * matched on its prefix alone and keeps the rest as it was written. The other forms are split by
 * Between into prefix, number and suffix, and the number is carried into the German sentence.
 */
#include "import/status_german.h"

#include <string_view>

#include "import/status_texts.h"

namespace brenvik {
namespace {

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
bool EndsWith(std::u16string_view text, std::u16string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The number between a prefix and a suffix, when the text is exactly that.
bool Between(std::u16string_view text, std::u16string_view prefix, std::u16string_view suffix, std::u16string& number) {
    // The length test rejects a text that is only prefix and suffix, so an empty middle never
    // matches; with the digit check below, only one or more decimal digits count as the number.
    if (!StartsWith(text, prefix) || !EndsWith(text, suffix) || text.size() <= prefix.size() + suffix.size())
        return false;
    number = std::u16string(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
    return number.find_first_not_of(u"0123456789") == std::u16string::npos;
}

}  // namespace

std::u16string GermanStatus(const std::u16string& text) {
    namespace s = status;
    if (text == s::kConsentsMissing)
        return u"Einwilligungen zur Datenfreigabe fehlen: bitte unter https://account.polar.com zustimmen";
    if (text == s::kRedirectRefused)
        return u"Der Dienst hat umgeleitet; der Umleitung wurde nicht gefolgt. Keine Einheit ging verloren.";
    if (text == s::kServiceBusy) return u"Dienst ausgelastet, bitte sp\u00e4ter erneut versuchen.";
    if (text == s::kIdRefused)
        return u"Der Dienst hat eine Kennung unbekannter Form gesendet; sie wurde nicht gespeichert. Keine Einheit "
               u"ging "
               u"verloren.";
    // Everything after the prefix, ids included, is appended as it stands and is not translated.
    if (StartsWith(text, s::kFailedRepeatedlyPrefix))
        return u"In 3 L\u00e4ufen in Folge fehlgeschlagen, bitte von Hand herunterladen: " +
               text.substr(std::u16string_view(s::kFailedRepeatedlyPrefix).size());
    std::u16string n;
    // The busy forms share one prefix and differ only in their suffix. " minute." does not match a
    // text ending " minutes.", so "Service busy, please try again in 5 minutes." fails this test
    // and gives n = "5" in the next one.
    if (Between(text, s::kServiceBusyPrefix, s::kServiceBusyMinute, n))
        return u"Dienst ausgelastet, bitte in " + n + u" Minute erneut versuchen.";
    if (Between(text, s::kServiceBusyPrefix, s::kServiceBusyMinutes, n))
        return u"Dienst ausgelastet, bitte in " + n + u" Minuten erneut versuchen.";
    if (Between(text, s::kServiceBusyPrefix, s::kServiceBusyHours, n))
        return u"Dienst ausgelastet, bitte in " + n + u" Stunden erneut versuchen.";
    if (Between(text, s::kFitCheckFailedPrefix, s::kFitCheckFailedSuffix, n))
        return u"Einheit " + n + u" ist keine vollst\u00e4ndige FIT-Datei! Keine Einheit ging verloren, bitte erneut versuchen.";
    if (Between(text, s::kCommittedWithoutFilePrefix, s::kCommittedWithoutFileSuffix, n))
        return u"Transaktion abgeschlossen; Einheiten ohne FIT-Datei: " + n;
    if (Between(text, s::kFinishedWithoutFilePrefix, s::kCommittedWithoutFileSuffix, n))
        return u"Download abgeschlossen; Einheiten ohne FIT-Datei: " + n;
    // Texts of the window's own steps, and any form whose middle is not all digits, fall through
    // here untranslated.
    return text;
}

}  // namespace brenvik
