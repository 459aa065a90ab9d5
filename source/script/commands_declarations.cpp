// Declarations and compile-time commands: the compiler and the declaration
// pass give them their meaning; at run time they do nothing.
#include "script/commands.h"

namespace mengine {

namespace {
uint32_t nothing(ScriptRuntime&, Value*, int) { return 0; }

const CommandSpec kCommands[] = {
    {OpInclude, "include", nothing, 1, kDeclaration},
    {OpIncludeForEach, "include_for_each", nothing, 2, kDeclaration},
    {OpDef, "def", nothing, 2, kDeclaration | kOwnsBlock},
    {OpIfdef, "ifdef", nothing, 3, kDeclaration},
    {OpIfndef, "ifndef", nothing, 3, kDeclaration},
    {OpFun, "fun", nothing, 1, kDeclaration | kOwnsBlock},
    {OpTask, "task", nothing, 4, kDeclaration | kOwnsBlock},
    {OpAction, "action", nothing, 4, kDeclaration | kOwnsBlock},
    {OpDo, "do", nothing, 2, kDeclaration | kOwnsBlock},
    {OpOn, "on", nothing, 5, kDeclaration | kOwnsBlock},
    {OpWhen, "when", nothing, 2, kDeclaration | kOwnsBlock},
    {OpInit, "init", nothing, 0, kDeclaration | kOwnsBlock},
    {OpAlways, "always", nothing, 0, kDeclaration | kOwnsBlock},
    {OpClass, "class", nothing, 1, kDeclaration | kOwnsBlock},
};
}  // namespace

const CommandGroup kDeclarationCommands = commandGroup(kCommands);

}  // namespace mengine
