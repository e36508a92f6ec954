#include "import/csv_reader.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// The first position from `from` on whose byte is one of Stops, or the end.
// Sixteen bytes are compared at a time where the processor can, so the long
// runs of ordinary text that make up a file pass quickly.
template <char... Stops>
std::size_t skipTo(std::string_view text, std::size_t from) {
#if defined(__SSE2__)
    while (from + 16 <= text.size()) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Stops)))), ...);
        if (int mask = _mm_movemask_epi8(hits))
            return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        from += 16;
    }
#endif
    while (from < text.size() && ((text[from] != Stops) && ...)) ++from;
    return from;
}

}  // namespace

Result<std::string_view> CsvReader::unquotedField() {
    std::size_t start = position_;
    while (true) {
        position_ = skipTo<',', '"', '\r', '\n'>(text_, position_);
        if (position_ >= text_.size()) break;
        char c = text_[position_];
        if (c == '"') return syntaxError(position_, "bare \" in an unquoted field");
        if (c == ',' || lineBreakAt(position_) > 0) break;
        ++position_;  // a CR that does not end the line is text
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
        std::size_t stop = skipTo<'"', '\r', '\n'>(text_, position_);
        if (write != position_) std::memmove(text_.data() + write, text_.data() + position_, stop - position_);
        write += stop - position_;
        position_ = stop;
        if (position_ >= text_.size()) {
            return fail(
                fmt::format("CSV error on line {}, column {}: quoted field is never closed", openLine, openColumn));
        }
        if (text_[position_] == '"') {
            if (position_ + 1 < text_.size() && text_[position_ + 1] == '"') {
                text_[write++] = '"';
                position_ += 2;
                continue;
            }
            ++position_;
            break;
        }
        if (std::size_t length = lineBreakAt(position_)) {
            // A line break inside the field is kept as LF, like the record
            // separators it resembles.
            text_[write++] = '\n';
            passLineBreak(length);
        } else {
            text_[write++] = text_[position_++];
        }
    }
    if (position_ < text_.size() && text_[position_] != ',' && lineBreakAt(position_) == 0) {
        return syntaxError(position_, "text after the closing \" of a quoted field");
    }
    return std::string_view(text_).substr(start, write - start);
}

}  // namespace mervo
