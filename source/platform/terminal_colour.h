// Colours for log lines shown on a terminal, so that faults stand out among
// the start-up lines. The log file never gets them.
#pragma once

namespace mengine {

// The escape sequence a stderr line of this level starts with, or "" for
// none: fatal and error lines red, warnings yellow, information plain.
// Nothing is coloured when stderr is not a terminal or when the NO_COLOR
// environment variable is set to a non-empty value (noColor: its value,
// nullptr when unset).
const char* stderrLineColour(int level, bool terminal, const char* noColor);

// Ends a coloured line.
inline constexpr const char* kColourReset = "\x1b[0m";

}  // namespace mengine
