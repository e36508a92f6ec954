/*
 * Turns the words after the program's name into an Invocation or an error, and a call's words into
 * a JSON list of arguments. The first word decides: a window option, or no word at all, hands the
 * whole list to parseWindow, serve goes to parseServe, and the rest is settled in
 * parseCommandLine. Nothing is started here.
 */
#include "cli/command_line.hpp"

#include <charconv>

#include <fmt/format.h>

#include "bridge/json_forms.hpp"

namespace mervo {

// Written by hand, so a change to the parsing below must be repeated here. The forms version, help
// and -h are accepted without being listed.
const char* const usageText =
    "Usage:\n"
    "  mervo [--shell gtk|browser|none] [--automation]\n"
    "                             open the Mervo window: gtk is the native window, browser an\n"
    "                             installed Chromium-family browser in app mode, none the same\n"
    "                             as serve; without --shell the first that works here;\n"
    "                             --automation lets WebKitWebDriver drive the gtk window\n"
    "  mervo serve [--port N]     serve Mervo on 127.0.0.1 without a window and print its address\n"
    "  mervo call OPERATION [ARG...]\n"
    "                             run one operation and print its JSON result; each ARG is read\n"
    "                             as JSON, or as a text when it is not valid JSON\n"
    "  mervo --version            print the version\n"
    "  mervo --help               print this help\n";

namespace {

Result<int> parsePort(const std::string& text) {
    int port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that is not part of a number, so the end must be
    // checked too: "80x" stops at the x and is refused. An empty text sets the error, and 70000
    // fits an int but not the range.
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        return fail(fmt::format("invalid port \"{}\": expected a number from 0 to 65535", text));
    }
    return port;
}

Result<Invocation> parseServe(const std::vector<std::string>& words) {
    Invocation invocation{.action = Invocation::Action::serve};
    for (size_t i = 1; i < words.size(); ++i) {
        // A --port with nothing after it falls to the error below as unexpected. When it is
        // repeated, the last one wins.
        if (words[i] == "--port" && i + 1 < words.size()) {
            auto port = parsePort(words[++i]);
            if (!port) return std::unexpected(port.error());
            invocation.port = *port;
        } else {
            return fail(fmt::format("serve: unexpected \"{}\"", words[i]));
        }
    }
    return invocation;
}

Result<Invocation> parseWindow(const std::vector<std::string>& words) {
    Invocation invocation;
    // Starts at 0, unlike parseServe, because the first word is already an option here.
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--shell") {
            if (i + 1 == words.size()) return fail("--shell: name the shell: gtk, browser or none");
            auto kind = parseShellKind(words[++i]);
            if (!kind) return std::unexpected(kind.error());
            invocation.shell = *kind;
        } else if (words[i] == "--automation") {
            invocation.automation = true;
        } else {
            // Also reached by a command placed after an option: "--shell none serve" gives unknown
            // command "serve".
            return fail(fmt::format("unknown command \"{}\"", words[i]));
        }
    }
    return invocation;
}

}  // namespace

Result<Invocation> parseCommandLine(const std::vector<std::string>& words) {
    // Emptiness is tested first, since words[0] exists only after that.
    if (words.empty() || words[0] == "--shell" || words[0] == "--automation") return parseWindow(words);
    const std::string& first = words[0];
    if (first == "--version" || first == "version") return Invocation{.action = Invocation::Action::version};
    if (first == "--help" || first == "-h" || first == "help") return Invocation{.action = Invocation::Action::help};
    if (first == "serve") return parseServe(words);
    if (first == "call") {
        if (words.size() < 2) return fail("call: name the operation to run");
        // The size check above makes begin() + 2 valid; with exactly two words the arguments are
        // empty.
        return Invocation{
            .action = Invocation::Action::call, .operation = words[1], .arguments = {words.begin() + 2, words.end()}};
    }
    return fail(fmt::format("unknown command \"{}\"", first));
}

std::string callArgumentsJson(const std::vector<std::string>& words) {
    Json arguments = Json::array();
    for (const std::string& word : words) {
        Json value = Json::parse(word, nullptr, false);
        // The words 5 and hello give [5,"hello"]; a text 5 must arrive with its JSON quotes. A
        // word that does not parse goes through toJson because dump throws on invalid UTF-8.
        arguments.push_back(value.is_discarded() ? toJson(word) : value);
    }
    return arguments.dump();
}

}  // namespace mervo
