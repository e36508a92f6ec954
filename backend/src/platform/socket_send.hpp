#pragma once

#include <cstdint>
#include <string_view>

namespace mervo {

// Sends the bytes of `first` and then of `second` to a connected socket
// with one system call, which may send fewer; gives the count sent, -1 when
// the socket fails. With `moreFollows` the caller sends more at once (a
// file's slice after an answer's head), and the system may hold these bytes
// back a moment to send them in the same packet.
std::int64_t sendBuffers(std::uintptr_t socket, std::string_view first, std::string_view second, bool moreFollows);

}  // namespace mervo
