#pragma once
// A byte sink writing a new file (an existing one is replaced). Every failure raises
// brenvik::Error naming the file and the system's reason.
#include <windows.h>

#include <string>

#include "package/zip_writer.h"
#include "win/unique_handle_win.h"

namespace brenvik {

enum class FileKind {
    kept,       // a file that stays
    temporary,  // read back through this sink's handle and deleted when that closes
};

class FileSink : public ByteSink {
public:
    explicit FileSink(const std::u16string& path, FileKind kind = FileKind::kept);
    void Write(const void* data, size_t size) override;
    // Closes the file and reports a failing close; the destructor closes silently.
    void Close();
    // Closes without reporting, before a failed file is removed.
    void Abandon() { file_.reset(); }
    // Hands the open file over (a temporary file is read back through it).
    win::unique_file TakeFile() { return std::move(file_); }

private:
    [[noreturn]] void Fail() const;
    std::u16string path_;
    win::unique_file file_;
};

}  // namespace brenvik
