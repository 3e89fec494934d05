// The lobby datagram decoder: any bytes, as a socket delivers them. A datagram that decodes
// must encode back to the same bytes, and only posts and sends of the WM_USER range addressed
// to the receiving window are taken.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/byte_order.h"
#include "platform/endpoint.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past its end is caught.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(bytes, data, size);
    EndpointDatagram d = {};
    int32_t decoded = endpoint_decode(bytes, size, &d);
    bool whole = size == size_t(ENDPOINT_DATAGRAM_SIZE) && std::memcmp(bytes, "VTM1", 4) == 0;
    if (decoded != (whole ? 1 : 0)) fail("decoded a datagram of the wrong size or magic");
    if (decoded) {
        const uint32_t fields[6] = {d.kind,   d.window,           d.message,
                                    d.wparam, uint32_t(d.lparam), d.sequence};
        for (int f = 0; f < 6; f++)
            if (fields[f] != get32le(bytes + 4 + 4 * f)) fail("a field does not match its bytes");
        // The receiving window: the one addressed, and another.
        for (PlatWindow window : {PlatWindow(d.window), PlatWindow(d.window + 1)}) {
            bool takes = window != 0 && window == d.window &&
                         (d.kind == ENDPOINT_POST || d.kind == ENDPOINT_SEND) &&
                         d.message >= WM_USER && d.message <= 0x7FFF;
            if (endpoint_accepts(d, window) != (takes ? 1 : 0)) fail("accepted the wrong datagram");
        }
    }
    std::free(bytes);
    return 0;
}
