#include "import/csv_reader.hpp"

#include <cstring>

#include <fmt/format.h>

namespace mervo {

std::size_t CsvReader::lineBreakAt(std::size_t at) const {
    if (at >= text_.size()) return 0;
    if (text_[at] == '\n') return 1;
    if (text_[at] != '\r') return 0;
    if (at + 1 == text_.size()) return 1;
    return text_[at + 1] == '\n' ? 2 : 0;
}

void CsvReader::passLineBreak(std::size_t length) {
    position_ += length;
    ++line_;
    lineStart_ = position_;
}

std::unexpected<Error> CsvReader::syntaxError(std::size_t at, std::string_view what) const {
    return fail(fmt::format("CSV error on line {}, column {}: {}", line_, at - lineStart_ + 1, what));
}

Result<bool> CsvReader::next() {
    while (std::size_t length = lineBreakAt(position_)) passLineBreak(length);
    if (position_ >= text_.size()) return false;

    std::size_t recordLine = line_;
    fields_.clear();
    while (true) {
        auto field = position_ < text_.size() && text_[position_] == '"' ? quotedField() : unquotedField();
        if (!field) return std::unexpected(field.error());
        fields_.push_back(*field);
        if (position_ < text_.size() && text_[position_] == ',') {
            ++position_;
            continue;
        }
        if (std::size_t length = lineBreakAt(position_)) passLineBreak(length);
        break;
    }

    if (fieldsPerRecord_ == 0) fieldsPerRecord_ = fields_.size();
    if (fields_.size() != fieldsPerRecord_) {
        return fail(fmt::format("CSV error on line {}: wrong number of fields ({}, expected {})", recordLine,
                                fields_.size(), fieldsPerRecord_));
    }
    return true;
}

Result<std::string_view> CsvReader::unquotedField() {
    std::size_t start = position_;
    while (position_ < text_.size()) {
        char c = text_[position_];
        if (c == ',' || ((c == '\n' || c == '\r') && lineBreakAt(position_) > 0)) break;
        if (c == '"') return syntaxError(position_, "bare \" in an unquoted field");
        ++position_;
    }
    return std::string_view(text_).substr(start, position_ - start);
}

Result<std::string_view> CsvReader::quotedField() {
    std::size_t openLine = line_;
    std::size_t openColumn = position_ - lineStart_ + 1;
    // The unescaped text is written over the field itself and never gets
    // ahead of the reading position; until the first doubled quote or line
    // break the two are the same and nothing moves.
    ++position_;
    std::size_t start = position_;
    std::size_t write = position_;
    while (true) {
        const void* found = std::memchr(text_.data() + position_, '"', text_.size() - position_);
        if (found == nullptr) {
            return fail(fmt::format("CSV error on line {}, column {}: quoted field is never closed", openLine,
                                    openColumn));
        }
        std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
        write = copyQuotedText(quote, write);
        if (quote + 1 < text_.size() && text_[quote + 1] == '"') {
            text_[write++] = '"';
            position_ = quote + 2;
            continue;
        }
        position_ = quote + 1;
        break;
    }
    if (position_ < text_.size() && text_[position_] != ',' && lineBreakAt(position_) == 0) {
        return syntaxError(position_, "text after the closing \" of a quoted field");
    }
    return std::string_view(text_).substr(start, write - start);
}

std::size_t CsvReader::copyQuotedText(std::size_t end, std::size_t write) {
    std::string_view run(text_.data() + position_, end - position_);
    if (std::memchr(run.data(), '\n', run.size()) == nullptr && std::memchr(run.data(), '\r', run.size()) == nullptr) {
        // The common case, a run on one line, moves in one piece if at all.
        if (write != position_) std::memmove(text_.data() + write, run.data(), run.size());
        position_ = end;
        return write + run.size();
    }
    while (position_ < end) {
        if (std::size_t length = lineBreakAt(position_)) {
            // A line break inside the field is kept as LF, like the record
            // separators it resembles.
            text_[write++] = '\n';
            passLineBreak(length);
            continue;
        }
        text_[write++] = text_[position_++];
    }
    return write;
}

}  // namespace mervo
