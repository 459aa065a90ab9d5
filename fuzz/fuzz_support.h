// What every fuzz target shares.
#pragma once

#include "platform/log.h"

// Reports stay in the log's memory instead of stderr, so libFuzzer's own
// output stays readable and runs stay fast. Safe to call on every input.
inline void quietLogOnce() {
    static const bool quiet = [] {
        mengine::LogSettings settings;
        settings.mirrorToStderr = false;
        mengine::logConfigure(settings);
        return true;
    }();
    (void)quiet;
}
