// Any byte stream decoded into keys: every key is one character or an extended pair, and the
// end of input is Esc.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/key_decoder.h"

namespace {

class Bytes : public vardock::ByteSource {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    int nextByte(int) override { return at < size ? data[at++] : vardock::byteInputEnded; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    vardock::KeyDecoder decoder(bytes);
    for (std::size_t i = 0; i <= size + 1; ++i) {
        vardock::Key key = decoder.nextKey();
        if (key.empty() || key.size() > 2 || (key.size() == 2 && key[0] != '\0')) std::abort();
        if (decoder.inputEnded()) {
            if (key != vardock::Key(1, vardock::keyEsc)) std::abort();
            break;
        }
    }
    if (!decoder.inputEnded()) std::abort();
    return 0;
}
