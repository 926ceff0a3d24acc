// Text as the hive file stores it: UTF-16LE bytes, whatever the host's order.
// For the tests and the benchmark, which write files as other programs would.
#pragma once

#include <string_view>

namespace testing_support {

// Appends the text's code units as UTF-16LE bytes to a byte string or vector.
template <class Out>
void AppendUtf16(Out& out, std::u16string_view text) {
    for (char16_t c : text) {
        out.push_back(static_cast<typename Out::value_type>(c & 0xFF));
        out.push_back(static_cast<typename Out::value_type>(c >> 8));
    }
}

}  // namespace testing_support
