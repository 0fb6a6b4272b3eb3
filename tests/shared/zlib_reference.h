#pragma once
// The reference the package's entries are held to: no larger than one zlib call of raw deflate
// at level 9 over the whole input, as a standard tool (zip -9) makes it.
#include <zlib.h>

#include <string>

namespace brenvik::testing_shared {

// Empty when zlib refuses (the caller's comparison then fails).
inline std::string ZlibRawDeflate9(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(done ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

}  // namespace brenvik::testing_shared
