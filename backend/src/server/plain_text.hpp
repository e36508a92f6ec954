#pragma once

#include <string>
#include <string_view>

namespace httplib {
struct Response;
}  // namespace httplib

namespace mervo {

// The content type of every plain-text answer the server gives.
inline constexpr std::string_view plainTextType = "text/plain; charset=utf-8";

// A plain-text answer of exactly the text.
void answerText(httplib::Response& response, int status, std::string_view text);

// A plain-text answer: the text and a line feed.
void answerPlainText(httplib::Response& response, int status, std::string_view text);

// A whole plain-text answer as bytes, for the refusals the server writes
// before the HTTP library sees the request; it closes the connection.
std::string rawPlainTextAnswer(int status, std::string_view reason, std::string_view text);

}  // namespace mervo
