#include "script/names.h"

namespace mengine {

namespace {
constexpr int kNameCount = 0
#define SCRIPT_NAME(id, text) +1
#include "script/script_names.inc"
#undef SCRIPT_NAME
    ;
// Statically allocated atoms: the built-in names never leave the table.
Atom gNameStorage[kNameCount];
}  // namespace

void registerScriptAtoms() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    AtomTable& table = atoms();
    int i = 0;
#define SCRIPT_NAME(id, text) nm::id = table.registerStatic(gNameStorage[i++], text);
#include "script/script_names.inc"
#undef SCRIPT_NAME
}

}  // namespace mengine
