#include <winsock2.h>

#include "platform/socket_send.hpp"

namespace mervo {

// Windows has no hint that more follows; the send goes out as it is.
std::int64_t sendBuffers(std::uintptr_t socket, std::string_view first, std::string_view second, bool) {
    WSABUF pieces[2] = {{static_cast<ULONG>(first.size()), const_cast<char*>(first.data())},
                        {static_cast<ULONG>(second.size()), const_cast<char*>(second.data())}};
    DWORD sent = 0;
    if (::WSASend(static_cast<SOCKET>(socket), pieces, second.empty() ? 1 : 2, &sent, 0, nullptr, nullptr) != 0) {
        return -1;
    }
    return sent;
}

}  // namespace mervo
