#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// Reads CSV text by RFC 4180, strictly: fields are separated by commas and
// records by LF or CRLF; a field that begins with a double quote runs to the
// next lone double quote and may hold commas, line breaks and doubled double
// quotes; entirely empty lines are skipped; spaces belong to the fields.
// Every record must have as many fields as the first. A double quote inside
// an unquoted field, anything but a separator after a closing quote, or a
// quote that is never closed is an error naming the line and column.
//
// The reader owns the text and unescapes quoted fields in place, so reading
// a record costs no allocation beyond the list of fields.
class CsvReader {
public:
    explicit CsvReader(std::string text) : text_(std::move(text)) {}

    // Moves to the next record: false at the end of the text.
    Result<bool> next();

    // The current record's fields; they stay valid while the reader lives.
    std::span<const std::string_view> fields() const { return fields_; }

private:
    Result<std::string_view> quotedField();
    Result<std::string_view> unquotedField();
    // The length of the line break at `at`: 2 for CRLF, 1 for LF or a CR that
    // ends the text, 0 for anything else.
    std::size_t lineBreakAt(std::size_t at) const;
    void passLineBreak(std::size_t length);
    std::unexpected<Error> syntaxError(std::size_t at, std::string_view what) const;

    std::string text_;
    std::size_t position_ = 0;
    std::size_t line_ = 1;             // the line of position_, counted from 1
    std::size_t lineStart_ = 0;        // where that line begins
    std::size_t fieldsPerRecord_ = 0;  // set by the first record
    std::vector<std::string_view> fields_;
};

}  // namespace mervo
