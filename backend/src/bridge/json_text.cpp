#include "bridge/json_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/text.hpp"

namespace mervo {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isJsonSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isJsonSpace(text.back())) text.remove_suffix(1);
    return text;
}

char* writeUtf8(char* at, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        *at++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *at++ = static_cast<char>(0xc0 | (codePoint >> 6));
        *at++ = static_cast<char>(0x80 | (codePoint & 0x3f));
    } else if (codePoint < 0x10000) {
        *at++ = static_cast<char>(0xe0 | (codePoint >> 12));
        *at++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        *at++ = static_cast<char>(0x80 | (codePoint & 0x3f));
    } else {
        *at++ = static_cast<char>(0xf0 | (codePoint >> 18));
        *at++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f));
        *at++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        *at++ = static_cast<char>(0x80 | (codePoint & 0x3f));
    }
    return at;
}

std::optional<std::uint32_t> hexQuad(std::string_view text) {
    if (text.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(0, 4)) {
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

// Decodes one escape after its backslash, writing it at `at`; gives how
// many bytes of `text` it took, 0 when it is not one JSON allows.
std::size_t decodeEscape(std::string_view text, char*& at) {
    if (text.empty()) return 0;
    switch (text[0]) {
        case '"': *at++ = '"'; return 1;
        case '\\': *at++ = '\\'; return 1;
        case '/': *at++ = '/'; return 1;
        case 'b': *at++ = '\b'; return 1;
        case 'f': *at++ = '\f'; return 1;
        case 'n': *at++ = '\n'; return 1;
        case 'r': *at++ = '\r'; return 1;
        case 't': *at++ = '\t'; return 1;
        case 'u': break;
        default: return 0;
    }
    auto unit = hexQuad(text.substr(1));
    if (!unit || (*unit >= 0xdc00 && *unit <= 0xdfff)) return 0;
    if (*unit < 0xd800 || *unit > 0xdbff) {
        at = writeUtf8(at, *unit);
        return 5;
    }
    // A high surrogate counts only with the low one that must follow it.
    if (text.substr(5, 2) != "\\u") return 0;
    auto low = hexQuad(text.substr(7));
    if (!low || *low < 0xdc00 || *low > 0xdfff) return 0;
    at = writeUtf8(at, 0x10000 + ((*unit - 0xd800) << 10) + (*low - 0xdc00));
    return 11;
}

// Whether the bytes between a JSON string's quotes are well-formed: valid
// escapes and UTF-8, with no bare quote or control byte.
bool isWellFormedStringContent(std::string_view inside) {
    for (std::size_t i = 0;;) {
        i += plainAsciiPrefix(inside.substr(i));
        if (i == inside.size()) return true;
        auto c = static_cast<unsigned char>(inside[i]);
        std::size_t taken = 1;
        if (c == '\\') {
            char decoded[4];
            char* at = decoded;
            taken = decodeEscape(inside.substr(i + 1), at);
            if (taken > 0) ++taken;
        } else if (c >= 0x80) {
            taken = utf8SequenceLength(inside.substr(i));
        } else {
            taken = 0;  // a bare quote or control byte
        }
        if (taken == 0) return false;
        i += taken;
    }
}

// Decodes well-formed string content to `at`, which may be where the content
// itself starts or before it: no escape is shorter than what it stands for,
// so the writing never overtakes the reading. Gives the end of the text.
char* decodeStringContent(char* at, std::string_view inside) {
    while (!inside.empty()) {
        std::size_t run = std::min(inside.find('\\'), inside.size());
        std::memmove(at, inside.data(), run);
        at += run;
        inside.remove_prefix(run);
        if (!inside.empty()) inside.remove_prefix(1 + decodeEscape(inside.substr(1), at));
    }
    return at;
}

// Turns a body that is exactly one JSON string in a list into that string's
// text, in the body's own storage: a document of megabytes is neither copied
// nor held twice. False, with the body as it came, for any other body, valid
// or not, which the general reader then takes.
bool takeSoleText(std::string& body) {
    std::string_view inside = trimmed(body);
    if (inside.size() < 4 || inside.front() != '[' || inside.back() != ']') return false;
    inside = trimmed(inside.substr(1, inside.size() - 2));
    if (inside.size() < 2 || inside.front() != '"' || inside.back() != '"') return false;
    inside = inside.substr(1, inside.size() - 2);
    if (!isWellFormedStringContent(inside)) return false;
    body.resize(static_cast<std::size_t>(decodeStringContent(body.data(), inside) - body.data()));
    return true;
}

// How much of the text one piece escapes.
constexpr std::size_t pieceLength = 64 * 1024;

}  // namespace

Json parseCallArguments(std::string body) {
    if (takeSoleText(body)) {
        Json arguments = Json::array();
        arguments.push_back(std::move(body));
        return arguments;
    }
    return Json::parse(body, nullptr, false);
}

CallResultText::CallResultText(Json result, EscapeBlocks blocks) : result_(std::move(result)), blocks_(blocks) {
    if (result_.is_string()) {
        const auto& text = result_.get_ref<const std::string&>();
        if (auto length = escapedLength(text, blocks_)) {
            size_ = *length + 2;
            return;
        }
        // Outside text that is not UTF-8, as in every other answer.
        result_ = toJson(text);
    }
    whole_ = result_.dump();
    size_ = whole_.size();
}

std::string_view CallResultText::next() {
    if (done_) return {};
    if (!whole_.empty()) {
        done_ = true;
        return whole_;
    }
    std::string_view text = result_.get_ref<const std::string&>();
    bool first = escaped_ == 0;
    std::string_view slice = text.substr(escaped_, pieceLength);
    escaped_ += slice.size();
    done_ = escaped_ == text.size();
    piece_.resize_and_overwrite(slice.size() * 6 + 2, [&](char* start, std::size_t) {
        char* at = start;
        if (first) *at++ = '"';
        at = writeEscaped(at, slice, blocks_);
        if (done_) *at++ = '"';
        return static_cast<std::size_t>(at - start);
    });
    return piece_;
}

}  // namespace mervo
