#pragma once

#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"

namespace mervo {

// The downloads that are running, how far each is, and a way to stop one.
// Every member may be called from any thread; mu_ guards the table.
class RunningDownloads {
public:
    // Holds a download's place in the table while it runs, and gives it up
    // when it goes out of scope.
    class Entry {
    public:
        Entry(RunningDownloads& table, std::string id, std::stop_token stop)
            : table_(&table), id_(std::move(id)), stop_(std::move(stop)) {}
        Entry(Entry&& other) noexcept
            : table_(std::exchange(other.table_, nullptr)), id_(std::move(other.id_)), stop_(std::move(other.stop_)) {}
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        Entry& operator=(Entry&&) = delete;
        ~Entry();

        const std::stop_token& stop() const { return stop_; }
        bool cancelled() const { return stop_.stop_requested(); }
        void reportProgress(double fraction);

    private:
        RunningDownloads* table_;
        std::string id_;
        std::stop_token stop_;
    };

    // Enters the song as running; fails when a download of it already runs.
    Result<Entry> start(const std::string& id);
    // Asks the song's running download to stop; fails when none runs.
    Status cancel(const std::string& id);
    // How far each running download is, from 0 to 1, by id.
    std::map<std::string, double> progress() const;

private:
    struct Running {
        std::stop_source stop;
        double fraction = 0;
    };
    mutable std::mutex mu_;
    std::map<std::string, Running> running_;  // guarded by mu_
};

// The answer of a download stopped on request: not a failure, the song is
// simply not downloaded.
inline constexpr std::string_view downloadCancelled = "download cancelled";

}  // namespace mervo
