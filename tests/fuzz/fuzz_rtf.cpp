// libFuzzer target for the RTF reader: any input must be read without a
// crash, a hang or an access outside the input, and give valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/Rtf.h"
#include "common/TextUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const hex::RtfDocument doc = hex::RtfRead(in);
    if (!hex::isValidUtf8(doc.PlainText())) std::abort();
    // Whatever text the reader gives, the writer must carry it through a
    // round trip (line breaks come back as "\r\n").
    std::string text;
    const std::string plain = doc.PlainText();
    for (size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == '\r' || plain[i] == '\n') {
            text += "\r\n";
            if (plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n') ++i;
        } else {
            text.push_back(plain[i]);
        }
    }
    if (hex::RtfPlainText(hex::RtfFromPlainText(text)) != text) std::abort();
    return 0;
}
