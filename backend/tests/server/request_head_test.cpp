/*
 * Checks the two steps that work on the raw text of an HTTP request before it is parsed.
 * headLength tells from the bytes received so far whether the head is complete and how long it is;
 * prepareHead then rewrites a complete head and hands back the Range value it took out. Both are
 * run over tables of literal requests, so each expected text is exact to the byte.
 */
#include <gtest/gtest.h>

#include "server/request_head.hpp"

namespace mervo {
namespace {

TEST(HeadLength, EndsAtTheFirstBlankLineAfterTheRequestLine) {
    struct Case {
        const char* received;
        // The length counts the blank line itself and leaves out body bytes. No value means that
        // more must be received.
        std::optional<std::size_t> expected;
    };
    // The first complete head is 14 characters of request line plus two line ends, 18 in all.
    // "Host: a" with its line end adds 9, giving 27 before "body". In the last row a bare line
    // feed ends the header, yet the "\r\n" after it still counts as the blank line: 16 + 5 + 2 =
    // 23.
    for (const Case& c : {
             Case{"", std::nullopt},
             Case{"GET / HTTP/1.1\r\nHost: a\r\n", std::nullopt},
             Case{"GET / HTTP/1.1\r\nHost: a\r\n\r", std::nullopt},
             Case{"GET / HTTP/1.1\r\n\r\n", 18},
             Case{"GET / HTTP/1.1\r\nHost: a\r\n\r\nbody", 27},
             // Bare line feeds end no head: the library skips such lines.
             Case{"GET / HTTP/1.1\nHost: a\n\n", std::nullopt},
             Case{"GET / HTTP/1.1\r\nX: 1\n\r\nrest", 23},
         }) {
        EXPECT_EQ(headLength(c.received), c.expected) << c.received;
    }
}

TEST(PrepareHead, SetsRangeAsideDropsAcceptEncodingAndDeclaresAMissingBodyEmpty) {
    struct Case {
        const char* head;
        std::string prepared;
        std::optional<std::string> range;
    };
    // Header names match in any case. Of two Range headers the first gives the value, trimmed of
    // tabs and spaces, and both leave the head. A Content-Length of 0 is added just where neither
    // Content-Length nor Transfer-Encoding is there.
    for (const Case& c : {
             Case{"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n",
                  std::nullopt},
             Case{"GET / HTTP/1.1\r\nRange: bytes=x\r\nHost: a\r\n\r\n",
                  "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n", "bytes=x"},
             Case{"GET / HTTP/1.1\r\nrAnGe:\tbytes=1-2 \r\nrange: bytes=3-4\r\ncontent-length: 0\r\n\r\n",
                  "GET / HTTP/1.1\r\ncontent-length: 0\r\n\r\n", "bytes=1-2"},
             // Nothing the server sends is compressed, whatever the client accepts.
             Case{"GET / HTTP/1.1\r\nAccept-Encoding: br, gzip\r\naccept-encoding:gzip\r\nContent-Length: 0\r\n\r\n",
                  "GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", std::nullopt},
             // Other headers that merely start with the word stay.
             Case{"GET / HTTP/1.1\r\nRanges: x\r\nX-Range: y\r\nContent-Length: 0\r\n\r\n",
                  "GET / HTTP/1.1\r\nRanges: x\r\nX-Range: y\r\nContent-Length: 0\r\n\r\n", std::nullopt},
             // A request line is never taken for a header.
             Case{"Range: /x HTTP/1.1\r\nContent-Length: 3\r\n\r\n", "Range: /x HTTP/1.1\r\nContent-Length: 3\r\n\r\n",
                  std::nullopt},
             Case{"POST /token HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                  "POST /token HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", std::nullopt},
             Case{"POST /token HTTP/1.1\r\n\r\n", "POST /token HTTP/1.1\r\nContent-Length: 0\r\n\r\n", std::nullopt},
         }) {
        PreparedHead result = prepareHead(c.head);
        EXPECT_EQ(result.head, c.prepared) << c.head;
        EXPECT_EQ(result.range, c.range) << c.head;
    }
}

}  // namespace
}  // namespace mervo
