#include "common/file_ops.h"

namespace brenvik {

std::u16string AddBackslash(const std::u16string& s) {
    if (s.empty() || s.back() == u'\\') return s;
    return s + u'\\';
}

}  // namespace brenvik
