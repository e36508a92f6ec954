/*
 * Maps the names the page may call to bound App methods and runs one by name. A Call made by the
 * dispatcher passes its arguments through run to callOperation, which looks the name up and turns
 * an unknown name or a standard exception into an outcome. A library save takes its turn when the
 * Call is made, before its arguments are there, and keeps it until the Call is destroyed.
 */
#include "bridge/operations.hpp"

#include <exception>

#include "app/app.hpp"
#include "bridge/binding.hpp"

namespace mervo {

const std::map<std::string, Operation, std::less<>>& operationTable() {
    using binding::bind;
    // Built once, on the first call, even when several threads arrive together.
    static const std::map<std::string, Operation, std::less<>> table{
        // Each name the page may call, in alphabetical order; any other
        // name answers "unknown operation".
        {"CancelDownload", bind<&App::CancelDownload>()},
        {"DeleteDownload", bind<&App::DeleteDownload>()},
        {"DiskUsage", bind<&App::DiskUsage>()},
        {"Download", bind<&App::Download>()},
        {"DownloadProgress", bind<&App::DownloadProgress>()},
        {"Downloaded", bind<&App::Downloaded>()},
        {"InstallTools", bind<&App::InstallTools>()},
        {"LoadLibrary", bind<&App::LoadLibrary>()},
        {"ManualInstallCommand", bind<&App::ManualInstallCommand>()},
        {"Match", bind<&App::Match>()},
        {"MatchCandidates", bind<&App::MatchCandidates>()},
        {"MissingTools", bind<&App::MissingTools>()},
        {"OpenURL", bind<&App::OpenURL>()},
        {"PickPlaylists", bind<&App::PickPlaylists>()},
        {"PrepareStream", bind<&App::PrepareStream>()},
        {"ReadPlaylist", bind<&App::ReadPlaylist>()},
        {"Restart", bind<&App::Restart>()},
        {"SaveLibrary", bind<&App::SaveLibrary>()},
        {"Search", bind<&App::Search>()},
        {"TrimCache", bind<&App::TrimCache>()},
        {"TrimPreview", bind<&App::TrimPreview>()},
        {"Update", bind<&App::Update>()},
        {"UpdateServer", bind<&App::UpdateServer>()},
        {"Version", bind<&App::Version>()},
    };
    return table;
}

CallOutcome callOperation(App& app, std::string_view name, Json arguments) {
    const auto& table = operationTable();
    // The table's std::less<> compares a string_view directly, without building a std::string.
    auto found = table.find(name);
    if (found == table.end()) {
        return {CallOutcome::Kind::unknownOperation, nullptr, "unknown operation " + std::string(name)};
    }
    try {
        // The operation may take texts out of the arguments, which belong to this function.
        return found->second(app, arguments);
    } catch (const std::exception& error) {
        // Operations report failures as values; this only keeps a slip from
        // ending the process or leaving the page's call unanswered.
        return {CallOutcome::Kind::failed, nullptr, error.what()};
    }
}

// The name is copied, so the caller's view need not outlive begin; the App is only referenced and
// must outlive the Call.
CallDispatcher::Call::Call(App& app, std::string_view name) : app_(app), name_(name) {
    if (name_ == "SaveLibrary") saveTurn_ = std::make_unique<LibrarySaveTurn>(app_);
}

// Defined here because the header only declares LibrarySaveTurn, and unique_ptr needs the complete
// type to delete it.
CallDispatcher::Call::~Call() = default;

CallOutcome CallDispatcher::Call::run(Json arguments) { return callOperation(app_, name_, std::move(arguments)); }

}  // namespace mervo
