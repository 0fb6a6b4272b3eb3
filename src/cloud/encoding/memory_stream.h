#pragma once
// An in-memory byte stream with a position, as the stream download and HttpsPostEx use it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace brenvik {

class TMemoryStream {
public:
    void Write(const void* data, size_t size) {
        if (Position + size > Data.size()) Data.resize(Position + size);
        Data.replace(Position, size, static_cast<const char*>(data), size);
        Position += size;
    }
    std::string Data;     // the whole memory of the stream
    size_t Position = 0;  // current position
};

}  // namespace brenvik
