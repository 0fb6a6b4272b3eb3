/*
 * Collects the protocol lines, with secrets redacted, while logging is on. It then writes them,
 * converted to the ANSI code page, into protocol.log in the folder of the ini file.
 */
#include "import/steps/protocol_list.h"

#include <filesystem>
#include <fstream>

#include "cloud/encoding/redact.h"
#include "common/error.h"
#include "common/file_ops.h"
#include "common/text.h"

namespace brenvik {

void ProtocolList::Add(const std::u16string& line) {
    // Every line passes here: a token, a code or a secret never reaches protocol.log.
    if (enabled_) lines_.push_back(RedactSecrets(line));
}

// The folder ends at the last backslash, slash or colon, and that delimiter is kept.
// "C:\x\plugin.ini" gives "C:\x\protocol.log", and a bare file name gives "protocol.log" alone.
std::u16string ProtocolList::LogPathBeside(const std::u16string& ini_path) {
    const auto pos = ini_path.find_last_of(u"\\/:");
    const std::u16string folder = pos == std::u16string::npos ? std::u16string() : ini_path.substr(0, pos + 1);
    return folder + u"protocol.log";
}

void ProtocolList::WriteLog(const std::u16string& ini_path) const {
    if (!enabled_ || lines_.empty()) return;
    const std::u16string path = LogPathBeside(ini_path);
    std::ofstream out(SystemPath(path), std::ios::binary | std::ios::trunc);
    for (const auto& line : lines_) out << u16_to_ansi(line) << "\r\n";
    out.flush();
    // Flushing first lets this one check catch both a file that would not open and a write that
    // failed.
    if (!out) throw Error(u"Cannot create file \"" + path + u"\"");
}

}  // namespace brenvik
