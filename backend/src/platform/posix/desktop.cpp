/*
 * Looks for installed programs and runs them to do desktop work: finding a Chromium-family
 * browser, showing a file dialog and opening an address. A program that can't be run and one that
 * runs but fails both come back as errors.
 */
#include "platform/desktop.hpp"

#include <fmt/format.h>

#include "platform/dialog_tools.hpp"
#include "platform/environment.hpp"
#include "platform/executable_search.hpp"
#include "platform/navigation.hpp"

namespace mervo {

std::optional<std::string> findChromiumBrowser() {
    return findProgram({"chromium", "chromium-browser", "google-chrome", "google-chrome-stable", "brave-browser",
                        "microsoft-edge", "microsoft-edge-stable"});
}

Result<std::optional<std::vector<std::string>>> showSystemFileDialog(const FileDialogOptions& options) {
    // zenity is preferred and kdialog is used only when zenity isn't found. The first tool found
    // decides the result: if running it fails, the other isn't tried.
    for (auto [tool, name] : {std::pair{DialogTool::zenity, "zenity"}, std::pair{DialogTool::kdialog, "kdialog"}}) {
        std::optional<std::string> program = findProgram({name});
        if (!program) continue;
        auto completion = runCommand(fileDialogCommand(tool, *program, options));
        if (!completion) return std::unexpected(completion.error());
        return readFileDialogAnswer(name, *completion);
    }
    return fail("can't show a file dialog: neither zenity nor kdialog is installed");
}

Status openInSystemBrowser(const std::string& address) {
    // Checked before anything is started, so a refused address never reaches xdg-open.
    if (Status openable = checkOpenableAddress(address); !openable) return openable;
    auto completion = runCommand(Command{.program = "xdg-open", .args = {address}});
    if (!completion) return wrap(fmt::format("can't open {}", address), completion.error());
    if (!completion->succeeded())
        return fail(fmt::format("can't open {}: xdg-open: {}", address, completion->statusText()));
    return {};
}

std::optional<ScreenArea> primaryWorkArea() { return std::nullopt; }

}  // namespace mervo
