// The built-in names of the script vocabulary as permanent atoms. Engine
// code compares names with these (nm::click, nm::Call_stack_array, ...)
// and never looks a built-in name up by text.
#pragma once

#include "core/base/atom.h"

namespace mengine {
namespace nm {
#define SCRIPT_NAME(id, text) inline Atom* id = nullptr;
#include "script/script_names.inc"
#undef SCRIPT_NAME
}  // namespace nm

// Registers every built-in name once per process; later calls do nothing.
void registerScriptAtoms();

}  // namespace mengine
