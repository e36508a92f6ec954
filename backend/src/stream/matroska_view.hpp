#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/error.hpp"
#include "stream/matroska_form.hpp"
#include "stream/mp4_boxes.hpp"
#include "stream/stream_entry.hpp"

namespace mervo {

// An entry's stream in the Matroska form, made from its bytes as they
// arrive: the front from the host's front, each slot from its fragment,
// frame by frame, read (and fetched, when far ahead) only when an answer
// reaches it.
class MatroskaView {
public:
    // Reads the host's front, waiting for it to arrive. nullopt for a
    // stream without an index of its fragments: it has no Matroska form.
    static Result<std::optional<MatroskaView>> open(streamEntry& entry, std::stop_token cancel);

    std::uint64_t length() const { return layout_.length; }

    // Sends bytes [offset, offset + length) of the form, a piece at a time;
    // stops at the first piece that send refuses (false) or that fails.
    Status write(streamEntry& entry, std::uint64_t offset, std::uint64_t length,
                 const std::function<bool(std::string_view)>& send, std::stop_token cancel) const;

private:
    MatroskaView(Mp4AudioTrack track, const Mp4FragmentIndex& index)
        : track_(std::move(track)), index_(index), layout_(layOutMatroska(track_, index)) {}

    // Sends bytes [from, to) of the slot, counted from its start, as its
    // fragment's frames arrive.
    Status sendSlot(streamEntry& entry, std::size_t slot, std::uint64_t from, std::uint64_t to,
                    const std::function<bool(std::string_view)>& send, std::stop_token cancel) const;

    Mp4AudioTrack track_;
    Mp4FragmentIndex index_;
    MatroskaLayout layout_;
};

}  // namespace mervo
