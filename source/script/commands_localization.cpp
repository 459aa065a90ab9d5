// The localized-text commands: has_local_text, get_local_text with its
// argument substitution, set_local_text; and the script array
// Localization_keys[] that lists every key of the table.
#include "script/commands.h"
#include "script/localization_link.h"

#include <string>
#include <vector>

#include "core/text/localization.h"

namespace mengine {

namespace {

// A value that is not text gives null, which each command treats as having no key.
Atom* keyOf(const Value& v) { return v.isText() ? v.atom : nullptr; }

// Resolves the global variable Localization_keys[]; its name is interned once through the static.
// Returns null when there is no global object or the variable cannot be resolved.
Value* localizationKeysSlot(ScriptRuntime& rt, bool create) {
    static Atom* const name = atoms().internPermanent("Localization_keys[]");
    ScriptObject* g = rt.global();
    if (!g) return nullptr;
    VariableRef ref = rt.resolve(g, PrefixVariable, name, create);
    return ref.variable ? ref.variable->slot : nullptr;
}

// Keys are appended without checking for duplicates; set_local_text calls this only when setText
// returns true.
void appendKey(ScriptRuntime& rt, Atom* key) {
    Value* slot = localizationKeysSlot(rt, true);
    ArrayRecord* array = slot ? objectOfKind<ArrayRecord>(*slot, KindArray) : nullptr;
    if (!array || !key) return;
    if (rt.growArray(array, array->count() + 1)) array->items.back() = Value::makeText(key);
}

// has_local_text dest key
uint32_t cmdHasLocalText(ScriptRuntime& rt, Value* args, int given) {
    // The destination becomes 1 or 0, and it is 0 when there is no key or no table.
    Atom* key = given > 1 ? keyOf(args[1]) : nullptr;
    const bool has = key && rt.localization && rt.localization->has(key);
    args[0] = Value::makeNumber(has ? 1 : 0);
    return 1;
}

// get_local_text dest key [arguments...]: a missing key leaves dest alone;
// replacement characters without an argument are removed, all of them when
// no argument is given.
uint32_t cmdGetLocalText(ScriptRuntime& rt, Value* args, int given) {
    Atom* key = given > 1 ? keyOf(args[1]) : nullptr;
    Atom* text = key && rt.localization ? rt.localization->text(key) : nullptr;
    // A missing key returns 0 and leaves the destination untouched; otherwise the arguments are
    // printed with printValue and substituted.
    if (!text) return 0;
    std::vector<std::string> arguments;
    for (int i = 2; i < given; ++i) arguments.push_back(printValue(rt, args[i]));
    args[0] = Value::makeText(atoms().intern(formatLocalText(text->view(), rt.localizationReplaceChar, arguments)));
    return 1;
}

// set_local_text key text
uint32_t cmdSetLocalText(ScriptRuntime& rt, Value* args, int given) {
    Atom* key = given > 0 ? keyOf(args[0]) : nullptr;
    if (!key || !rt.localization) return 0;
    // A value that is not text is printed and interned. When only the key is given, setText
    // receives a null text.
    Atom* text = given > 1 ? (args[1].isText() ? args[1].atom : atoms().intern(printValue(rt, args[1]))) : nullptr;
    if (rt.localization->setText(key, text)) appendKey(rt, key);
    return 0;
}

const CommandSpec kCommands[] = {
    {73, "has_local_text", cmdHasLocalText, 2, 0},
    {74, "get_local_text", cmdGetLocalText, 2, 0},
    {75, "set_local_text", cmdSetLocalText, 3, 0},
};

}  // namespace

const CommandGroup kLocalizationCommands = commandGroup(kCommands);

// Clears Localization_keys[] and refills it with the table's keys in file order. A null table
// leaves it empty, and filling stops if the array cannot grow.
void linkLocalization(ScriptRuntime& rt, LocalizationTable* table, const std::string& replaceChar) {
    rt.localization = table;
    rt.localizationReplaceChar = replaceChar;
    Value* slot = localizationKeysSlot(rt, true);
    if (!slot) return;
    ArrayRecord* array = objectOfKind<ArrayRecord>(*slot, KindArray);
    if (!array) return;
    array->items.clear();
    if (!table) return;
    for (Atom* key : table->keysInFileOrder) {
        if (!rt.growArray(array, array->count() + 1)) break;
        array->items.back() = Value::makeText(key);
    }
}

}  // namespace mengine
