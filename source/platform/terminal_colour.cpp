/*
 * Picks the escape that starts a stderr line: red at error level or below, yellow for warnings,
 * otherwise none.
 */
#include "platform/terminal_colour.h"

#include "platform/log.h"

namespace mengine {

const char* stderrLineColour(int level, bool terminal, const char* noColor) {
    if (!terminal || (noColor && *noColor)) return "";
    if (level <= LogError) return "\x1b[31m";
    if (level == LogWarning) return "\x1b[33m";
    return "";
}

}  // namespace mengine
