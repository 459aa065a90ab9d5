// The command library's own state for one engine run, apart from the
// interpreter's: the game-wide values of get_game_property and
// set_game_property (kept in a file of the per-user folder), the statistics
// counters of log_event, the alerts show_alert queues for the platform to
// show, and the generator behind random. Compiling and running scripts never
// read it; the collector only marks the alerts' callbacks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/base/value.h"

namespace mengine {

// An alert queued by `show_alert` for the platform layer to show.
struct ScriptAlert {
    int number = 0;
    std::string title;
    std::string message;
    struct Button {
        std::string text;
        Value callback;  // empty when the button has none
    };
    std::vector<Button> buttons;
};

// One entry of the game-property store: a text or a number.
struct GameProperty {
    bool isText = false;
    std::string text;
    double number = 0;
};

// The statistics counters `log_event` adds to (events 4 and 6 share one).
enum StatisticsCounter : int {
    StatisticsEvent4And6 = 0,
    StatisticsEvent5,
    StatisticsEvent7,
    StatisticsEvent8,
    StatisticsEvent9,
    StatisticsEvent15,
    StatisticsCounterCount,
};

struct CommandLibraryState {
    std::map<std::string, GameProperty> gameProperties;
    int64_t statistics[StatisticsCounterCount] = {};
    // Waiting to be shown and answered; numbered from 1 in the order queued.
    std::vector<ScriptAlert> alerts;
    int alertCounter = 0;
    uint64_t randomState = 0x9E3779B97F4A7C15ull;

    // The library's random generator: uniform in [0, 1).
    double random();
};

}  // namespace mengine
