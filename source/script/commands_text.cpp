// Texts: joining printed values, comparing, replacing bytes.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/numbers.h"
#include "platform/log.h"
#include "script/commands.h"
#include "script/interpreter.h"

namespace mengine {

// Longest text a command builds; longer results are cut and reported so a
// script cannot double a text without end.
constexpr size_t kLongestBuiltText = 1u << 20;

// The printed forms of args[from..given) joined, skipping empty values.
std::string joinPrinted(ScriptRuntime& rt, const Value* args, int from, int given) {
    // Size the buffer once, so a long text is not copied again as it grows.
    size_t expected = 0;
    for (int i = from; i < given; ++i)
        expected += args[i].isText() && args[i].atom ? static_cast<size_t>(args[i].atom->length) : 24;
    std::string out;
    out.reserve(std::min(expected, kLongestBuiltText + 1));
    for (int i = from; i < given; ++i) {
        if (args[i].isEmpty()) continue;
        appendPrinted(rt, args[i], out);
        if (out.size() > kLongestBuiltText) {
            scriptError(rt, "text longer than %zu bytes is cut", kLongestBuiltText);
            out.resize(kLongestBuiltText);
            break;
        }
    }
    return out;
}

namespace {

uint32_t cmdSetStr(ScriptRuntime& rt, Value* args, int given) {
    args[0] = Value::makeText(atoms().intern(joinPrinted(rt, args, 1, given)));
    return 1;
}

uint32_t cmdStrCmp(ScriptRuntime&, Value* args, int) {
    const Atom* a = args[1].isText() ? args[1].atom : atoms().empty();
    const Atom* b = args[2].isText() ? args[2].atom : atoms().empty();
    int c = 0;
    if (a != b) {
        size_t n = static_cast<size_t>(a->length < b->length ? a->length : b->length);
        c = std::memcmp(a->text, b->text, n);
        if (c == 0) c = a->length < b->length ? -1 : a->length > b->length ? 1 : 0;
    }
    args[0] = Value::makeNumber(c < 0 ? -1 : c > 0 ? 1 : 0);
    return 1;
}

uint32_t cmdSetChar(ScriptRuntime&, Value* args, int) {
    if (!args[0].isText() || !args[1].isNumber() || !args[2].isNumber()) return 0;
    const Atom* text = args[0].atom;
    int32_t position = roundToInt(args[1].number);
    int32_t code = roundToInt(args[2].number);
    if (code < 0 || code > 255 || position < 1 || position > text->length + 1) return 0;
    std::string out(text->text, static_cast<size_t>(text->length));
    size_t at = static_cast<size_t>(position - 1);
    if (code == 0) {
        out.resize(at);
    } else if (at == out.size()) {
        out.push_back(static_cast<char>(code));
    } else {
        out[at] = static_cast<char>(code);
    }
    args[0] = Value::makeText(atoms().intern(out));
    return 1;
}

const CommandSpec kCommands[] = {
    {46, "set_str", cmdSetStr, 1, 0},
    {47, "str_cmp", cmdStrCmp, 3, 0},
    {48, "set_char", cmdSetChar, 3, 0},
};

}  // namespace

const CommandGroup kTextCommands = commandGroup(kCommands);

}  // namespace mengine
