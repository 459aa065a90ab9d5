// Replayed input: one event a line, "TICK EVENT ARGS", for tests and
// recorded playthroughs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mengine {

enum class ReplayKind { Move, Down, Up, Key, KeyUp, Text, Wheel, Focus };

struct ReplayEvent {
    int64_t tick = 0;
    ReplayKind kind = ReplayKind::Move;
    int x = 0, y = 0;
    int button = 0;        // 0 left, 1 right, 2 middle
    int keyIndex = 0;      // engine key index
    std::string text;
    int amount = 0;        // wheel steps, or focus 0/1
    int line = 0;
};

// Parses a replay text. Bad lines are reported with the file name and line
// and skipped. Events come out ordered by tick, file order kept within one.
std::vector<ReplayEvent> parseInputReplay(const std::string& text, const std::string& fileName);

// Engine key index of an SDL key name ("Escape", "Return", "A", "F1"); 0
// when the name is unknown or the key is not in the key table.
int keyIndexOfKeyName(const std::string& name);

}  // namespace mengine
