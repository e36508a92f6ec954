// Arbitrary bytes as a playlist export: the reader must give a playlist or an
// error, never crash, hang or touch memory it does not own, and a playlist it
// gives must keep the promises the import flow relies on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/csv_reader.hpp"
#include "import/playlist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);

    auto playlist = mervo::parsePlaylist("fuzz", bytes);
    if (playlist) {
        for (const mervo::Track& track : playlist->tracks) {
            if (track.title.empty() || track.artist.find(';') != std::string::npos) __builtin_trap();
        }
    } else if (playlist.error().message().empty()) {
        __builtin_trap();
    }

    // Every record has the first record's number of fields, and the reader
    // always ends.
    mervo::CsvReader reader(std::move(bytes));
    std::size_t fieldsPerRecord = 0;
    while (true) {
        auto more = reader.next();
        if (!more || !*more) break;
        if (fieldsPerRecord == 0) fieldsPerRecord = reader.fields().size();
        if (reader.fields().size() != fieldsPerRecord) __builtin_trap();
    }
    return 0;
}
