/*
 * Keeps the table of running downloads, one row for each id. start adds a row and returns the
 * Entry whose destructor removes it, so a row lives as long as its Entry. The Entry holds a
 * pointer to the table, which must therefore outlive it.
 */
#include "offline/running_downloads.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {

RunningDownloads::Entry::~Entry() {
    // A moved-from Entry has no table, so that moving one does not erase the row its new holder
    // still needs.
    if (table_ == nullptr) return;
    std::lock_guard lock(table_->mu_);
    table_->running_.erase(id_);
}

void RunningDownloads::Entry::reportProgress(double fraction) {
    std::lock_guard lock(table_->mu_);
    if (auto found = table_->running_.find(id_); found != table_->running_.end()) found->second.fraction = fraction;
}

Result<RunningDownloads::Entry> RunningDownloads::start(const std::string& id) {
    std::lock_guard lock(mu_);
    // Two runs of the tool would write the same file at once.
    auto [place, added] = running_.try_emplace(id);
    if (!added) return fail(fmt::format("{} is already downloading", quoteText(id)));
    return Entry(*this, id, place->second.stop.get_token());
}

Status RunningDownloads::cancel(const std::string& id) {
    std::lock_guard lock(mu_);
    auto found = running_.find(id);
    if (found == running_.end()) return fail(fmt::format("no download of {} is running", quoteText(id)));
    // The row stays until its Entry is destroyed, so the song cannot be started again while the
    // stopped run is still winding down.
    found->second.stop.request_stop();
    return {};
}

std::map<std::string, double> RunningDownloads::progress() const {
    std::lock_guard lock(mu_);
    std::map<std::string, double> fractions;
    for (const auto& [id, running] : running_) fractions.emplace(id, running.fraction);
    return fractions;
}

}  // namespace mervo
