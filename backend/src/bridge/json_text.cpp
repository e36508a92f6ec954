#include "bridge/json_text.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace mervo {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isJsonSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isJsonSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when
// there is none (overlong forms, surrogates and code points past U+10FFFF
// are not well-formed).
std::size_t utf8SequenceLength(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xbf) {
        return i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    unsigned char lead = byte(0);
    if (lead >= 0xc2 && lead <= 0xdf) return continuation(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
        unsigned char high = lead == 0xed ? 0x9f : 0xbf;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
        unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xc0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xe0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    }
}

std::optional<std::uint32_t> hexQuad(std::string_view text) {
    if (text.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(0, 4)) {
        value <<= 4;
        if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
        else return std::nullopt;
    }
    return value;
}

// Decodes one escape after its backslash into `out`; gives how many bytes of
// `text` it took, 0 when it is not one JSON allows.
std::size_t decodeEscape(std::string_view text, std::string& out) {
    if (text.empty()) return 0;
    switch (text[0]) {
        case '"': out += '"'; return 1;
        case '\\': out += '\\'; return 1;
        case '/': out += '/'; return 1;
        case 'b': out += '\b'; return 1;
        case 'f': out += '\f'; return 1;
        case 'n': out += '\n'; return 1;
        case 'r': out += '\r'; return 1;
        case 't': out += '\t'; return 1;
        case 'u': break;
        default: return 0;
    }
    auto unit = hexQuad(text.substr(1));
    if (!unit || (*unit >= 0xdc00 && *unit <= 0xdfff)) return 0;
    if (*unit < 0xd800 || *unit > 0xdbff) {
        appendUtf8(out, *unit);
        return 5;
    }
    // A high surrogate counts only with the low one that must follow it.
    if (text.substr(5, 2) != "\\u") return 0;
    auto low = hexQuad(text.substr(7));
    if (!low || *low < 0xdc00 || *low > 0xdfff) return 0;
    appendUtf8(out, 0x10000 + ((*unit - 0xd800) << 10) + (*low - 0xdc00));
    return 11;
}

// The text of a body that is exactly one JSON string in a list; nullopt for
// any other body, valid or not, which the general reader then takes.
std::optional<std::string> soleText(std::string_view body) {
    body = trimmed(body);
    if (body.size() < 4 || body.front() != '[' || body.back() != ']') return std::nullopt;
    body = trimmed(body.substr(1, body.size() - 2));
    if (body.size() < 2 || body.front() != '"' || body.back() != '"') return std::nullopt;
    std::string_view inside = body.substr(1, body.size() - 2);
    std::string text;
    text.reserve(inside.size());
    std::size_t i = 0;
    while (i < inside.size()) {
        // Runs of plain characters are copied whole.
        std::size_t plain = i;
        while (plain < inside.size()) {
            auto c = static_cast<unsigned char>(inside[plain]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++plain;
        }
        text.append(inside.substr(i, plain - i));
        i = plain;
        if (i == inside.size()) break;
        auto c = static_cast<unsigned char>(inside[i]);
        std::size_t taken = 0;
        if (c == '\\') {
            taken = decodeEscape(inside.substr(i + 1), text);
            if (taken > 0) ++taken;
        } else if (c >= 0x80) {
            taken = utf8SequenceLength(inside.substr(i));
            text.append(inside.substr(i, taken));
        }
        // A bare quote or control character: not one string, or not JSON.
        if (taken == 0) return std::nullopt;
        i += taken;
    }
    return text;
}

constexpr char hexDigits[] = "0123456789abcdef";

// Appends the text as a JSON string, escaped as the general writer does; false
// when it is not well-formed UTF-8, which the general writer then handles.
bool appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t plain = i;
        while (plain < text.size()) {
            auto c = static_cast<unsigned char>(text[plain]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++plain;
        }
        out.append(text.substr(i, plain - i));
        i = plain;
        if (i == text.size()) break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t length = utf8SequenceLength(text.substr(i));
            if (length == 0) return false;
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        out += '\\';
        switch (c) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '\b': out += 'b'; break;
            case '\f': out += 'f'; break;
            case '\n': out += 'n'; break;
            case '\r': out += 'r'; break;
            case '\t': out += 't'; break;
            default:
                out += "u00";
                out += hexDigits[c >> 4];
                out += hexDigits[c & 0xf];
        }
        ++i;
    }
    out += '"';
    return true;
}

}  // namespace

Json parseCallArguments(std::string_view body) {
    if (auto text = soleText(body)) {
        Json arguments = Json::array();
        arguments.push_back(std::move(*text));
        return arguments;
    }
    return Json::parse(body, nullptr, false);
}

std::string callResultText(const Json& result) {
    if (result.is_string()) {
        const auto& text = result.get_ref<const std::string&>();
        std::string out;
        out.reserve(text.size() + text.size() / 8 + 2);
        if (appendJsonString(out, text)) return out;
    }
    return result.dump();
}

}  // namespace mervo
