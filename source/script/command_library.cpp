#include "script/command_library.h"

namespace mengine {

double CommandLibraryState::random() {
    // xorshift64*; any uniform generator serves.
    uint64_t s = randomState;
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    randomState = s;
    uint64_t p = s * 2685821657736338717ull;
    return static_cast<double>(p >> 11) * (1.0 / 9007199254740992.0);
}

}  // namespace mengine
