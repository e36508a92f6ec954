#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mervo {

// The listener's shuffle and repeat on the session bus, as the Shuffle and
// LoopStatus properties of an org.mpris.MediaPlayer2.Player object at
// /org/mpris/MediaPlayer2 on the window process's own connection. The web
// engine publishes the page's player (title, state, controls) from the web
// process under a name of its own, with an interface that has neither
// property and can be neither extended nor replaced from here, so these two
// live beside it, under no player name: the desktop still lists one player.
// Used on the GTK main loop's thread only.
class BusPlayModes {
public:
    // The page's own words: repeat is "off", "all" or "one".
    struct Modes {
        bool shuffle = false;
        std::string repeat = "off";
    };
    // A change asked for over the bus, in the page's words; one of the two is set.
    struct Request {
        std::optional<bool> shuffle;
        std::optional<std::string> repeat;
    };
    using RequestHandler = std::function<void(const Request&)>;

    // Registers the object; none when the session bus can't be reached (the
    // window works without it).
    static std::unique_ptr<BusPlayModes> publish(RequestHandler onRequest);
    ~BusPlayModes();

    // What the page now has; a change is announced on the bus.
    void show(const Modes& modes);

    struct Impl;

private:
    explicit BusPlayModes(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// MPRIS's loop status for the page's repeat, and back; nothing for a word
// that is neither's.
std::optional<std::string> loopStatusOfRepeat(const std::string& repeat);
std::optional<std::string> repeatOfLoopStatus(const std::string& loopStatus);

}  // namespace mervo
