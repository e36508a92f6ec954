#pragma once

#include <string>
#include <string_view>

#include "bridge/json_escaping.hpp"
#include "bridge/json_forms.hpp"

// The text form of the calls' arguments and results. A call's JSON is small,
// except for the library document, which crosses as one long text each way;
// the general JSON reader and writer handle such a text a byte at a time, so
// a text alone takes a path of its own. Both paths give the same values and
// the same text.
namespace mervo {

// The arguments of a call from the body's text; a discarded value when the
// body is not valid JSON. A body that is one text in a list becomes that
// text in its own storage.
Json parseCallArguments(std::string body);

// The compact JSON text of a call's result, given in pieces. A result can be
// a library document of megabytes: it is escaped a piece at a time as the
// connection takes it instead of being held whole a second time. A text
// result is checked for UTF-8 here, and only here: one that is not has its
// broken bytes replaced by U+FFFD, as toJson replaces them in records.
class CallResultText {
public:
    explicit CallResultText(Json result, EscapeBlocks blocks = fastestEscapeBlocks());

    // The length of the whole text, known before any of it is written.
    std::size_t size() const { return size_; }
    // The next piece of the text; empty once all of it has been given.
    std::string_view next();

private:
    Json result_;
    EscapeBlocks blocks_;
    std::string whole_;  // a result other than well-formed text, written at once
    std::size_t size_ = 0;
    std::size_t escaped_ = 0;  // how much of the text the pieces so far have taken
    bool done_ = false;
    std::string piece_;
};

}  // namespace mervo
