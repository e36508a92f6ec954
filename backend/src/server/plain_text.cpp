#include "server/plain_text.hpp"

#include <fmt/format.h>
#include <httplib.h>

#include "core/text.hpp"

namespace mervo {

void answerText(httplib::Response& response, int status, std::string_view text) {
    response.status = status;
    // Error texts carry outside text (a tool's error output, a host's
    // reason phrase) that must reach the page as valid UTF-8, like any answer.
    response.set_content(validUtf8(text), std::string(plainTextType));
}

void answerPlainText(httplib::Response& response, int status, std::string_view text) {
    answerText(response, status, std::string(text) + "\n");
}

std::string rawPlainTextAnswer(int status, std::string_view reason, std::string_view text) {
    return fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                       status, reason, plainTextType, text.size(), text);
}

}  // namespace mervo
