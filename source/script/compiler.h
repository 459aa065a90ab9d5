// The compiler: script text to instruction lists of a script object, with
// the compile-time commands (include, include_for_each, def, ifdef, ifndef)
// and <...> text expansion.
#pragma once

#include <string_view>

#include "script/runtime.h"

namespace mengine {

// The texts that include_for_each gives an included script.
struct IncludeContext {
    Atom* name = nullptr;
    Atom* baseName = nullptr;
    Atom* groupName = nullptr;
};

// Compiles a whole source into a list at a level (1 at file level). The
// script object is current while compiling.
void compileSource(ScriptRuntime& rt, ScriptObject* so, Atom* sourceName, std::string_view text,
                   const IncludeContext* include, Block& target, int level);

// Compiles one operand token into an operand cell (tests, tools).
Value compileOperandText(ScriptRuntime& rt, ScriptObject* so, std::string_view token);

}  // namespace mengine
