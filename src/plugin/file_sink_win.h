#pragma once
// A byte sink writing a new file (an existing one is replaced). Every failure raises
// brenvik::Error naming the file and the system's reason.
#include <windows.h>

#include <string>

#include "plugin/zip_writer.h"
#include "win/unique_handle_win.h"

namespace brenvik {

class FileSink : public ByteSink {
public:
    explicit FileSink(const std::u16string& path);
    void Write(const void* data, size_t size) override;
    // Closes the file and reports a failing close; the destructor closes silently.
    void Close();
    // Closes without reporting, before a failed file is removed.
    void Abandon() { file_.reset(); }

private:
    [[noreturn]] void Fail(const char16_t* what) const;
    std::u16string path_;
    win::unique_file file_;
};

}  // namespace brenvik
