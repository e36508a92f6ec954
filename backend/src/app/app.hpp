#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"
#include "offline/downloads.hpp"
#include "offline/library_file.hpp"
#include "offline/trimming.hpp"
#include "stream/resolve.hpp"
#include "stream/stream_cache.hpp"

namespace mervo {

class HttpClient;
class Shell;
struct ToolPrograms;
struct TrackCandidates;

// The one application record of the process. Every bound operation runs on
// a thread of its own, so the record is shared by all of them: the fields set
// by NewApp are read-only afterwards, and the few that change name the lock
// that guards them. The threads it starts are its own: it ends and joins
// them when it goes, so the process ends it before it exits.
class App {
public:
    // ---- Operations the page calls, by name (bridge/operations.cpp) --------
    Status DeleteDownload(const std::string& id);
    std::int64_t DiskUsage();
    Result<std::vector<std::string>> Download(const std::string& id, std::int64_t cacheLimit);
    std::vector<std::string> Downloaded();
    // How far each running download is, in whole percent, by id.
    std::map<std::string, std::int64_t> DownloadProgress();
    // Stops the song's running download: the tool and all it started end and
    // its files go; the download answers as cancelled.
    Status CancelDownload(const std::string& id);
    Status InstallTools();
    Result<std::string> LoadLibrary();
    Result<Song> Match(const Track& track);
    std::vector<std::string> MissingTools();
    // nullopt when the user cancels the dialog.
    Result<std::optional<std::vector<std::string>>> PickPlaylists();
    void PrepareStream(const std::string& id);
    Result<ImportedPlaylist> ReadPlaylist(const std::string& path);
    Status Restart();
    Status SaveLibrary(const std::string& document);
    Result<std::vector<Song>> Search(const std::string& query);
    std::vector<std::string> TrimCache(std::int64_t cacheLimit);
    Status Update();
    VersionInfo Version();

    // Opens an outside web address (http or https only) in the person's own
    // browser, through the shell.
    Status OpenURL(const std::string& address);
    // The update server's address; its root page offers the manual download.
    std::string UpdateServer();
    // The scored candidates behind Match's answer for the track, from the
    // same search and the same scoring, so the page can show why a song was
    // chosen and offer the others.
    Result<TrackCandidates> MatchCandidates(const Track& track);
    // What TrimCache would remove at this limit, removing nothing.
    TrimPlan TrimPreview(std::int64_t cacheLimit);
    // Where Mervo can't install the missing tools itself, the command that a
    // person runs to install them; empty where it can.
    std::string ManualInstallCommand();

    // ---- Internal operations -------------------------------------------------
    // Keeps the shell and starts the yt-dlp refresh on a thread of the
    // record's own, which the record stops and joins when it goes.
    void startup(Shell* shell);
    // Forgets the shell as its run ends and asks the refresh to stop, before
    // its programs end: calls still running then fail as if no window were open.
    void forgetShell();
    // A background search (an import's) runs below our own priority.
    Result<std::vector<Song>> search(const std::string& query, int count, bool background = false);
    Result<streamSrc> resolveStream(const std::string& id);
    // The song's stream for an element that plays it, fetched whole into
    // the stream cache: its load started when it has none or its last
    // failed, the id made the most recent.
    std::shared_ptr<streamEntry> requestStream(const std::string& id);
    // The song's stream when it is wholly on disk, the id made the most
    // recent; null otherwise, and nothing is started.
    std::shared_ptr<streamEntry> completeStream(const std::string& id);
    // Lets yt-dlp update itself when its last refresh is a day old; a stop
    // request ends the update under way.
    void updateYtDlp(std::stop_token stop = {});
    // The tool programs as set-up knows them.
    ToolPrograms tools() const;
    // The audio folder as the downloads know it.
    SongFolder songFolder();
    void removeReplacedExe();
    std::filesystem::path audioPath(const std::string& id) const;

    // ---- Fields --------------------------------------------------------------
    // The shell that ran the start-up hook: file dialogs, opening addresses,
    // quitting. Null until the hook has run; written once.
    std::atomic<Shell*> ctx{nullptr};

    std::filesystem::path dataDir;   // "Mervo" under the home folder
    std::filesystem::path audioDir;  // downloaded songs
    std::string ytDlp;               // program name or path of yt-dlp
    std::string ffmpeg;              // program name or path of ffmpeg
    // The running executable, taken once at start: after an update has
    // renamed it, asking the system again would name the ".old" file.
    std::filesystem::path executablePath;

    // A hung yt-dlp must not hold a search, a song or a download forever:
    // a search or a resolution ends after lookupTimeLimit, a download once
    // its file has not grown for downloadStallLimit. Tests shorten them.
    std::chrono::steady_clock::duration lookupTimeLimit = std::chrono::seconds(45);
    std::chrono::steady_clock::duration downloadStallLimit = std::chrono::seconds(60);

    // Turns a video id into the address of its audio; replaceable so tests
    // can stand in for the video service.
    StreamResolver resolve;
    // The one HTTPS client of stream fetches, shared by all of them.
    std::shared_ptr<const HttpClient> streamClient;

    // The streams on disk under the data folder; their fetches run on the
    // cache's own threads, joined when it goes. Made by NewApp.
    std::unique_ptr<StreamCache> streamCache;

    std::mutex cacheMu;                 // serialises trimming of downloads
    RunningDownloads runningDownloads;  // the downloads under way; guards itself
    std::mutex setupMu;                 // one tool job at a time: an installation or the refresh

    LibrarySaves librarySaves;  // orders overlapping saves of library.json

private:
    // The refresh startup began. Last, so it stops and is joined before
    // anything it uses goes.
    std::jthread refresh_;
};

// A library save's place in line, taken when the save is asked for: the
// SaveLibrary call that runs on this thread while the object lives takes
// it, however long its document took to arrive and be decoded, so that of
// overlapping saves the one asked for last wins.
class LibrarySaveTurn {
public:
    explicit LibrarySaveTurn(App& app);
    ~LibrarySaveTurn();
    LibrarySaveTurn(const LibrarySaveTurn&) = delete;
    LibrarySaveTurn& operator=(const LibrarySaveTurn&) = delete;
};

// Builds the record: data folders, the search path, the tool names and the
// stream resolver. Never fails.
std::unique_ptr<App> NewApp();

// The variable's value when it is set and not empty, else the default name.
std::string findBin(const char* variable, const std::string& defaultName);

}  // namespace mervo
