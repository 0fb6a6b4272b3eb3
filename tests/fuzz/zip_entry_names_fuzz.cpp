// Entry names of the ZIP writer from arbitrary UTF-16 text: the archive that comes out reads
// back with a standard layout, the same UTF-8 name in the local and central headers, the
// UTF-8 flag exactly for names beyond ASCII, and each entry's data inflating to what went in.
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "fuzz_text.h"
#include "package/zip_writer.h"

namespace {

class StringSink : public brenvik::ByteSink {
public:
    void Write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

uint32_t Get16(const std::string& b, size_t at) {
    Check(at + 2 <= b.size());
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

std::string Inflate(const std::string& raw, size_t size) {
    std::string out(size, '\0');
    z_stream z{};
    Check(inflateInit2(&z, -15) == Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    Check(whole);
    return out;
}

// The name as it should be stored: unpaired surrogates become U+FFFD.
std::u16string Expected(const std::u16string& name) { return brenvik::utf8_to_u16(brenvik::u16_to_utf8(name)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Up to three names, split at the unit U+0000 followed by U+0001 (a rare pair), each
    // entry holding its own name's bytes as data.
    const std::u16string text = FuzzText(data, size);
    std::vector<std::u16string> names(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0 && i + 1 < text.size() && text[i + 1] == 1 && names.size() < 3) {
            names.emplace_back();
            ++i;
        } else {
            names.back().push_back(text[i]);
        }
    }

    StringSink sink;
    brenvik::ZipWriter zip(sink);
    std::vector<std::string> contents;
    for (const std::u16string& name : names) {
        contents.push_back(brenvik::u16_to_utf8(name));
        zip.AddFile(name, contents.back(), 45000.5 + static_cast<double>(contents.size()));
    }
    zip.Finish();

    const std::string& b = sink.bytes;
    Check(b.size() >= 22);
    const size_t end = b.size() - 22;
    Check(Get32(b, end) == 0x06054b50);
    Check(Get16(b, end + 8) == names.size() && Get16(b, end + 10) == names.size());
    const size_t central_size = Get32(b, end + 12), central_start = Get32(b, end + 16);
    Check(central_start + central_size == end);

    size_t c = central_start, local_expected = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string stored = brenvik::u16_to_utf8(names[i]);
        bool wide = false;
        for (char16_t u : names[i]) wide = wide || u >= 0x80;
        const uint32_t flag = wide ? 1u << 11 : 0;

        Check(Get32(b, c) == 0x02014b50);
        Check(Get16(b, c + 8) == flag && Get16(b, c + 10) == 8);
        const uint32_t crc = Get32(b, c + 16), packed = Get32(b, c + 20), plain = Get32(b, c + 24);
        const size_t name_len = Get16(b, c + 28), extra = Get16(b, c + 30), comment = Get16(b, c + 32);
        const size_t local = Get32(b, c + 42);
        Check(extra == 0 && comment == 0 && local == local_expected);
        Check(c + 46 + name_len <= end && b.compare(c + 46, name_len, stored) == 0);
        Check(brenvik::utf8_to_u16(stored) == Expected(names[i]));

        Check(Get32(b, local) == 0x04034b50);
        Check(Get16(b, local + 6) == flag && Get32(b, local + 14) == crc);
        Check(Get32(b, local + 18) == packed && Get32(b, local + 22) == plain);
        Check(Get16(b, local + 26) == name_len && Get16(b, local + 28) == 0);
        Check(b.compare(local + 30, name_len, stored) == 0);
        const size_t body = local + 30 + name_len;
        Check(body + packed <= central_start);
        const std::string content = Inflate(b.substr(body, packed), plain);
        Check(content == contents[i]);
        Check(crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())) == crc);

        local_expected = body + packed;
        c += 46 + name_len;
    }
    Check(local_expected == central_start && c == end);
    return 0;
}
