#include "stream/stream_cache.hpp"

#include <algorithm>
#include <thread>

namespace mervo {

void streamEntry::finish(Result<std::string> loaded) {
    {
        std::lock_guard lock(mutex_);
        if (loaded) {
            data_ = std::make_shared<const std::string>(std::move(*loaded));
        } else {
            data_ = std::make_shared<const std::string>();
            err_ = loaded.error();
        }
        ready_ = true;
    }
    readyChanged_.notify_all();
}

bool streamEntry::ready() {
    std::lock_guard lock(mutex_);
    return ready_;
}

bool streamEntry::failed() {
    std::lock_guard lock(mutex_);
    return ready_ && err_.has_value();
}

Result<std::shared_ptr<const std::string>> streamEntry::wait(std::stop_token cancel) {
    std::unique_lock lock(mutex_);
    if (!readyChanged_.wait(lock, cancel, [this] { return ready_; })) return fail("request cancelled");
    if (err_) return std::unexpected(*err_);
    return data_;
}

std::shared_ptr<streamEntry> StreamCache::request(const std::string& id) {
    std::shared_ptr<streamEntry> entry;
    bool startLoad = false;
    {
        std::lock_guard lock(streamMu);
        std::shared_ptr<streamEntry>& slot = streams[id];
        if (!slot || slot->failed()) {
            slot = std::make_shared<streamEntry>();
            startLoad = true;
        }
        entry = slot;
        markStreamUsed(id);
    }
    if (startLoad) {
        std::thread([this, entry, id] { entry->finish(load_(id)); }).detach();
    }
    return entry;
}

std::shared_ptr<const std::string> StreamCache::loaded(const std::string& id) {
    std::shared_ptr<streamEntry> entry;
    {
        std::lock_guard lock(streamMu);
        auto found = streams.find(id);
        if (found == streams.end() || !found->second->ready() || found->second->failed()) return nullptr;
        entry = found->second;
        markStreamUsed(id);
    }
    auto data = entry->wait({});
    return data ? *data : nullptr;
}

void StreamCache::markStreamUsed(const std::string& id) {
    std::erase(streamOrder, id);
    streamOrder.push_back(id);
    while (streamOrder.size() > streamCacheSize) {
        // Waiters hold the entry themselves, so eviction never takes
        // their result away; a running load goes on to the end.
        streams.erase(streamOrder.front());
        streamOrder.erase(streamOrder.begin());
    }
}

}  // namespace mervo
