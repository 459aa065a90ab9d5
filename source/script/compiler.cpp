// The statement loop, blocks, compiled layout and compile-time commands.
#include "script/compiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/log.h"
#include "script/commands.h"
#include "script/compiler_internal.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/sources.h"

namespace mengine {

// Formats into a 1024-byte buffer, so longer messages are cut. The reported line is the statement
// being compiled. Callers set statementLine to 0 for errors found at the end of the text, which
// makes those report the cursor's line instead.
void compileError(ParseState& ps, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    report(LogError, "Script", "%s (script %s, line %d)", message, ps.sourceName ? ps.sourceName->text : "?",
           ps.statementLine > 0 ? ps.statementLine : ps.cursor.line);
}

// Saves each piece of runtime state that compile-time evaluation can change. Evaluating a def, an
// ifdef or a text expansion during compilation therefore leaves the runtime as it found it.
CompileTimeScope::CompileTimeScope(ParseState& ps)
    : rt(ps.rt),
      savedContext(ps.rt.context),
      savedInstruction(ps.rt.currentInstruction),
      savedTop(ps.rt.stackTop),
      savedFlags(ps.rt.flags),
      savedLoopDepth(ps.rt.loopDepth),
      savedBudget(ps.rt.stepBudget) {
    enterScriptObject(rt, ps.so);
    // Evaluation starts with cleared flags and no enclosing loop.
    rt.flags = 0;
    rt.loopDepth = 0;
    // A negative budget is replaced by kCompileTimeSteps while the scope lives; the destructor
    // puts the saved value back.
    if (rt.stepBudget < 0) rt.stepBudget = kCompileTimeSteps;
    // Locals met outside any running frame read as empty.
    if (Value* scratch = reserveStack(rt, kMaxLocals)) {
        for (int i = 0; i < kMaxLocals; ++i) scratch[i] = Value();
        // The scratch locals are kMaxLocals empty values on the stack with no frame record.
        // frameBase is their offset from the start of the stack.
        rt.context.frame = nullptr;
        rt.context.frameBase = static_cast<uint32_t>(scratch - rt.stack.get());
        rt.context.frameSize = kMaxLocals;
    } else {
        // When the stack has no room, frameSize 0 gives no locals at all.
        rt.context.frameSize = 0;
    }
}

// Restoring stackTop also releases the scratch locals reserved by the constructor. Scopes can
// nest, because each restores only what it saved.
CompileTimeScope::~CompileTimeScope() {
    rt.context = savedContext;
    rt.currentInstruction = savedInstruction;
    rt.stackTop = savedTop;
    rt.flags = savedFlags;
    rt.loopDepth = savedLoopDepth;
    rt.stepBudget = savedBudget;
}

// Evaluates one compiled operand at compile time inside its own scope; the returned value outlives
// the scope.
Value evaluateNow(ParseState& ps, const Value& cell) {
    CompileTimeScope scope(ps);
    Value out;
    evaluate(ps.rt, cell, out);
    return out;
}

namespace {

// Tells whether a block ended at the end of the text or at its closing brace.
enum class BlockEnd { EndOfText, Closed };

BlockEnd compileBlock(ParseState& ps, Block* target, int level, bool nested);
void compileFile(ParseState& ps, Block* target, int level);

// A statement must start with an ASCII letter; any other first character makes it invalid.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Skips the text of a block without compiling it (blocks nested too deeply).
void skipBlockText(ParseState& ps) {
    // Counts braces to find the matching '}'. A ';' word skips the rest of its line, so braces
    // inside a comment are not counted.
    int depth = 1;
    std::string_view tok;
    for (;;) {
        TokenKind kind = ps.next(tok);
        if (kind == TokenKind::EndOfText) {
            ps.statementLine = 0;
            compileError(ps, "Expected }");
            // The end is pushed back so each enclosing block also sees it and stops.
            ps.pushBack(TokenKind::EndOfText, {});
            return;
        }
        if (kind != TokenKind::Word) continue;
        if (tok[0] == ';') ps.cursor.skipLine();
        else if (tok[0] == '{') ++depth;
        else if (tok[0] == '}' && --depth == 0) return;
    }
}

// Compiles a nested block body; too deep nesting is skipped.
void compileNestedBlock(ParseState& ps, Block* target, int level) {
    // blockDepth also counts blocks across includes, because an included file starts from the
    // including file's depth.
    if (ps.blockDepth >= kMaxBlockDepth) {
        compileError(ps, "blocks nested too deeply");
        skipBlockText(ps);
        return;
    }
    ++ps.blockDepth;
    compileBlock(ps, target, level, true);
    --ps.blockDepth;
}

// ---- text expansion -------------------------------------------------------

struct Expansion {
    // The parameter buffer the expansion writes into; nested expansions get their own buffer
    // through expandInner.
    std::string& out;
    bool cut = false;
    void append(std::string_view text) {
        // The total appended is capped at kParameterCapacity. The overflow is dropped and cut
        // records it, so expandParameter can report it once.
        size_t room = kParameterCapacity - out.size();
        if (text.size() > room) {
            text = text.substr(0, room);
            cut = true;
        }
        out.append(text);
    }
};

void expandInto(ParseState& ps, std::string_view in, Expansion& ex);

void expandInner(ParseState& ps, std::string_view inner, Expansion& ex) {
    // Include-context names are tried first, so inside an included script NAME, BASE_NAME and
    // GROUP_NAME print the element's names. A null entry falls through to evaluation.
    const IncludeContext* ctx = ps.include;
    if (ctx) {
        Atom* value = nullptr;
        if (inner == "NAME") value = ctx->name;
        else if (inner == "BASE_NAME") value = ctx->baseName;
        else if (inner == "GROUP_NAME") value = ctx->groupName;
        if (value) {
            ex.append(value->view());
            return;
        }
    }
    if (inner == "SCENE_NAME") {
        ex.append(ps.so->name->view());
        return;
    }
    if (ps.expansionDepth >= kMaxExpansionDepth) {
        compileError(ps, "text expansion nested too deeply");
        return;
    }
    // The inner text is expanded before it is compiled, so in "<a<b>>" the value of b is printed
    // into the operand text first. The result is compiled as an operand and evaluated now; an
    // empty value adds nothing.
    ++ps.expansionDepth;
    std::string expanded;
    Expansion innerEx{expanded};
    expandInto(ps, inner, innerEx);
    // A cut inside the inner text marks the whole parameter as cut.
    if (innerEx.cut) ex.cut = true;
    Value value = evaluateNow(ps, compileOperand(ps, expanded));
    --ps.expansionDepth;
    if (value.isEmpty()) return;
    ex.append(printValue(ps.rt, value));
}

void expandInto(ParseState& ps, std::string_view in, Expansion& ex) {
    size_t i = 0;
    while (i < in.size()) {
        char c = in[i];
        if (c != '<') {
            size_t next = in.find('<', i);
            if (next == std::string_view::npos) next = in.size();
            ex.append(in.substr(i, next - i));
            i = next;
            continue;
        }
        // "<" at the end, or before " ", "=" or ">", stays as it is.
        char after = i + 1 < in.size() ? in[i + 1] : '\0';
        // Comparisons such as "a < b" or "<=" keep their '<'.
        if (after == '\0' || after == ' ' || after == '=' || after == '>') {
            ex.append("<");
            ++i;
            continue;
        }
        // Finds the '>' that closes this '<', counting nested pairs. For "x<y>z", 'x' is copied,
        // "y" is expanded and its printed value appended, then 'z' is copied.
        int depth = 1;
        size_t j = i + 1;
        for (; j < in.size(); ++j) {
            if (in[j] == '<') ++depth;
            else if (in[j] == '>' && --depth == 0) break;
        }
        // An unmatched '<' is copied as it is and scanning resumes right after it, so any later
        // '<' is still expanded.
        if (j >= in.size()) {
            ex.append("<");  // unmatched
            ++i;
            continue;
        }
        expandInner(ps, in.substr(i + 1, j - i - 1), ex);
        i = j + 1;
    }
}

void expandParameter(ParseState& ps, std::string_view token, std::string& out) {
    out.clear();
    Expansion ex{out};
    // A text with no '<' is copied unchanged, apart from the cap.
    if (token.find('<') == std::string_view::npos) ex.append(token);
    else expandInto(ps, token, ex);
    if (ex.cut) compileError(ps, "parameter longer than %zu bytes is cut", kParameterCapacity);
}

// ---- includes -------------------------------------------------------------

void includeScript(ParseState& ps, std::string_view scriptName, const IncludeContext* ctx, Block* target,
                   int level) {
    // Script names are interned, so the include stack can compare atoms by pointer.
    Atom* name = internCode(scriptName);
    CompileSession& session = *ps.session;
    // The stack holds every script being compiled in this session, starting with the root source.
    // A file that includes itself, directly or through other files, is therefore skipped.
    for (Atom* open : session.includeStack) {
        if (open == name) {
            compileError(ps, "script '%s' includes itself - skipped", name->text);
            return;
        }
    }
    if (static_cast<int>(session.includeStack.size()) >= kMaxIncludeDepth) {
        compileError(ps, "includes nested too deeply - script '%s' skipped", name->text);
        return;
    }
    // includeCount counts every include in the session, not only the open ones, so a wide tree of
    // includes is bounded too.
    if (session.includeCount >= kMaxIncludes) {
        compileError(ps, "too many includes - script '%s' skipped", name->text);
        return;
    }
    if (ps.rt.code.isFull()) return;  // reported once by the store
    // The script is looked up in the folder of the script object being compiled.
    ScriptSource* source = getSource(ps.rt, name, ps.so->folder);
    if (!source) {
        compileError(ps, "script '%s' does not exist!", name->text);
        return;
    }
    ++session.includeCount;
    ++source->useCount;
    // The included file gets its own cursor and source index, so errors and instructions carry its
    // name and lines. It shares the locals table, the session and the block depth with the
    // includer. It compiles into the same target at the same level, so its statements join the
    // including block in place.
    ParseState nested(ps.rt, ps.so);
    nested.sourceName = source->name;
    nested.sourceIndex = ps.rt.sourceIndex(source->name);
    nested.include = ctx;
    nested.cursor.text = source->text;
    nested.locals = ps.locals;
    nested.session = &session;
    nested.blockDepth = ps.blockDepth;
    session.includeStack.push_back(name);
    compileFile(nested, target, level);
    session.includeStack.pop_back();
}

// True when the atom's text ends with suffix; a suffix longer than the text never matches.
bool endsWith(const Atom* a, const char* suffix) {
    size_t n = std::strlen(suffix);
    return static_cast<size_t>(a->length) >= n && std::memcmp(a->text + a->length - n, suffix, n) == 0;
}

void includeForElement(ParseState& ps, const Value& element, std::string_view scriptName, Block* target,
                       int level) {
    ElementInfo info;
    // Nothing is included without a host hook, when the hook fails, or when it gives no name.
    if (!ps.rt.host.elementInfo || !ps.rt.host.elementInfo(element, info) || !info.name) return;
    Atom* name = info.name;
    if (endsWith(name, "_h")) return;  // highlight elements
    std::string_view full = name->view();
    IncludeContext ctx;
    // An array element is included only when it is the first of its array. For an array element
    // named "item_key_2", the last '_' part is stripped: NAME becomes "item_key", BASE_NAME "key",
    // and GROUP_NAME the array's base. A plain element "item_key" gives NAME "item_key", BASE_NAME
    // "key" and GROUP_NAME its own name. A name with no '_' gives an empty BASE_NAME.
    if (name->arrayBase) {
        if (!info.firstOfArray) return;
        std::string_view stripped = full.substr(0, full.rfind('_'));
        size_t under = stripped.find('_');
        ctx.name = internCode(stripped);
        ctx.baseName = internCode(under == std::string_view::npos ? std::string_view() : stripped.substr(under + 1));
        ctx.groupName = name->arrayBase;
    } else {
        size_t under = full.find('_');
        ctx.name = name;
        ctx.baseName = internCode(under == std::string_view::npos ? std::string_view() : full.substr(under + 1));
        ctx.groupName = name;
    }
    includeScript(ps, scriptName, &ctx, target, level);
}

void includeForEach(ParseState& ps, int given, Block* target, int level) {
    // Both the collection and the script name are needed; with fewer parameters nothing happens.
    if (given < 2) return;
    // The collection is evaluated at compile time. A group asks the host for its members, an array
    // gives its items, and any other value counts as a single element. Only element values lead to
    // an include.
    Value collection = evaluateNow(ps, compileOperand(ps, ps.params[0]));
    std::string scriptName = ps.params[1];
    std::vector<Value> elements;
    if (collection.kind() == KindGroup) {
        if (ps.rt.host.groupMembers) ps.rt.host.groupMembers(collection, elements);
    } else if (auto* array = objectOfKind<ArrayRecord>(collection, KindArray)) {
        for (int32_t i = 0; i < array->count(); ++i) elements.push_back(array->at(i));
    } else {
        elements.push_back(collection);
    }
    for (const Value& e : elements)
        if (e.kind() == KindElement) includeForElement(ps, e, scriptName, target, level);
}

// ---- def, ifdef -----------------------------------------------------------

// Splits "[a,b,c]" at the commas outside quotes.
std::vector<std::string_view> arrayConstantItems(std::string_view text) {
    // The brackets are optional and items are not trimmed. For [1,"a,b",%x] the items are 1, "a,b"
    // and %x. "[1,]" gives 1 and an empty item, and "[]" gives none.
    if (!text.empty() && text.front() == '[') text.remove_prefix(1);
    if (!text.empty() && text.back() == ']') text.remove_suffix(1);
    std::vector<std::string_view> items;
    if (text.empty()) return items;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // A comma is assumed after the last character, so the final item is flushed by the same
        // code as the others.
        char c = i < text.size() ? text[i] : ',';
        if (quote) {
            if (c == quote) quote = 0;
            // At that assumed final comma, an unclosed quote still lets the last item through.
            if (i < text.size()) continue;
        } else if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c == ',') {
            items.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return items;
}

void defineArrayConstant(ParseState& ps) {
    // The first parameter must already resolve to an array, and its items are replaced as a whole.
    Value target = evaluateNow(ps, compileOperand(ps, ps.params[0]));
    auto* array = objectOfKind<ArrayRecord>(target, KindArray);
    if (!array) {
        compileError(ps, "Invalid syntax for const array - 'def #array[] [...]'");
        return;
    }
    std::string text = ps.params[1];
    std::vector<std::string_view> items = arrayConstantItems(text);
    // Items beyond kMaxArrayElements are reported and dropped.
    if (static_cast<int64_t>(items.size()) > kMaxArrayElements) {
        compileError(ps, "array constant longer than %d elements is cut", kMaxArrayElements);
        items.resize(kMaxArrayElements);
    }
    std::vector<Value> values;
    values.reserve(items.size());
    for (std::string_view item : items) values.push_back(evaluateNow(ps, compileOperand(ps, item)));
    array->items = std::move(values);
    array->bound.clear();
}

void runDef(ParseState& ps, int given) {
    const std::string& p0 = ps.params[0];
    const std::string& p1 = ps.params[1];
    // The array-constant form needs a first parameter like "#name[]" (more than three characters,
    // starting with '#', ending in "[]") and a second parameter that starts with '['.
    bool arrayConstant = given >= 2 && p0.size() > 3 && p0[0] == '#' && p0.compare(p0.size() - 2, 2, "[]") == 0 &&
                         !p1.empty() && p1[0] == '[';
    if (arrayConstant) {
        defineArrayConstant(ps);
        return;
    }
    // The destination and source are compiled before the scope opens; the source is then evaluated
    // and assigned at compile time. With no parameters, both are empty.
    Value dest = given > 0 ? compileOperand(ps, p0) : Value();
    Value source = given > 1 ? compileOperand(ps, p1) : Value();
    CompileTimeScope scope(ps);
    Value value;
    evaluate(ps.rt, source, value);
    assign(ps.rt, dest, value);
}

bool isConditionWord(std::string_view w) {
    return w == "=" || w == "<" || w == ">" || w == "<=" || w == ">=" || w == "<>" || w == "and" || w == "or";
}

bool ifdefCondition(ParseState& ps, int given) {
    // At most three parameters are used: a single value, or a value, a comparison word and a
    // value. Any further parameters are ignored.
    int n = given < 3 ? given : 3;
    if (n >= 2 && !isConditionWord(ps.params[1])) {
        compileError(ps, "Invalid condition");
        return false;
    }
    Value cells[3];
    for (int i = 0; i < n; ++i) cells[i] = compileOperand(ps, ps.params[i]);
    CompileTimeScope scope(ps);
    Value values[3];
    // Operands are compiled before the scope opens and evaluated inside it, as in runDef.
    for (int i = 0; i < n; ++i) evaluate(ps.rt, cells[i], values[i]);
    return evaluateCondition(values, n);
}

// ---- statements -----------------------------------------------------------

// The command's function entry in the interface scene's script object.
FunctionRecord* commandFunction(ScriptRuntime& rt, Atom* name) {
    // The command word is looked up as a function of the global script object and created when
    // missing. An array variable gives the slot of its element instead.
    VariableRef ref = rt.resolve(rt.global(), PrefixFunction, name, true);
    Value* slot = nullptr;
    if (ref.variable) slot = ref.variable->slot;
    else if (ref.arrayVariable) slot = rt.arrayElementSlot(ref.arrayVariable, ref.index, true);
    if (!slot) return nullptr;
    // An entry emptied by a link check becomes an undefined function again.
    if (slot->isEmpty()) *slot = makeObjectValue(KindFunction, rt.newFunction(name, rt.global()));
    FunctionRecord* f = objectOfKind<FunctionRecord>(*slot, KindFunction);
    // The first use records compilePlace. compileStatement sets it before looking the word up, so
    // it names that statement's source and line.
    if (f && !f->referenced) {
        f->referenced = true;
        f->firstUse = rt.compilePlace;
    }
    return f;
}

struct Statement {
    // opcode stays 0 until the word resolves, given counts the collected parameters, and line is
    // the cursor line where the statement began.
    uint8_t opcode = 0;
    int given = 0;
    bool opensBlock = false;
    int line = 0;
};

// Collects the parameters of a statement into the statement buffer.
void collectParameters(ParseState& ps, Statement& st) {
    std::string_view tok;
    for (;;) {
        TokenKind kind = ps.next(tok);
        // Parameters end at the end of the line.
        if (kind == TokenKind::EndOfLine) return;
        if (kind == TokenKind::EndOfText) {
            ps.pushBack(kind, tok);
            return;
        }
        if (tok[0] == ';') {
            ps.cursor.skipLine();
            continue;
        }
        // A '{' ends the parameters; the block's contents are read by whoever compiles the block.
        if (tok[0] == '{') {
            st.opensBlock = true;
            return;
        }
        if (tok[0] == '}') {
            // A '}' is pushed back so the enclosing compileBlock sees the block close.
            ps.pushBack(kind, tok);
            return;
        }
        // Each extra parameter is reported and dropped but still consumed, so the line is read to
        // its end.
        if (st.given >= kMaxParameters) {
            compileError(ps, "Too many command parameters");
            continue;
        }
        expandParameter(ps, tok, ps.params[st.given++]);
    }
}

void consumeBlock(ParseState& ps, const Statement& st, int level) {
    // Compiles the block with no target: braces are matched and errors reported, but no code is
    // kept. A scratch locals table is used when none is active.
    if (!st.opensBlock) return;
    LocalsTable scratch;
    LocalsTable* saved = ps.locals;
    if (!ps.locals) ps.locals = &scratch;
    compileNestedBlock(ps, nullptr, level);
    ps.locals = saved;
}

// These commands act during compilation and emit no instruction.
bool isCompileTimeCommand(uint8_t op) {
    return op == OpInclude || op == OpIncludeForEach || op == OpDef || op == OpIfdef || op == OpIfndef;
}

void compileTimeCommand(ParseState& ps, Statement& st, Block* target, int level) {
    switch (st.opcode) {
        case OpInclude:
            // No target means the statement sits in a disabled or discarded block, so nothing is
            // included or run.
            if (target && st.given > 0) includeScript(ps, ps.params[0], ps.include, target, level);
            consumeBlock(ps, st, level);
            return;
        case OpIncludeForEach:
            if (target) includeForEach(ps, st.given, target, level);
            consumeBlock(ps, st, level);
            return;
        case OpDef: {
            if (target) runDef(ps, st.given);
            if (!st.opensBlock) return;
            // The def block gets a fresh frame with its own locals and is compiled at level 0. The
            // frame is allocated even when the block is discarded.
            FrameBlock* frame = ps.rt.code.newFrameBlock();
            LocalsTable locals;
            LocalsTable* saved = ps.locals;
            ps.locals = &locals;
            compileNestedBlock(ps, target ? frame : nullptr, 0);
            ps.locals = saved;
            frame->localCount = static_cast<uint32_t>(locals.names.size());
            frame->localNames = locals.names;
            if (target) {
                // A def block initialises at compile time, once.
                CompileTimeScope scope(ps);
                // The frame runs once, here, in a compile-time scope; no instruction for it is
                // added to the target.
                runFrame(ps.rt, frame, nullptr, 0);
            }
            return;
        }
        case OpIfdef:
        case OpIfndef: {
            bool enabled = false;
            // The result is compared with the opcode, so ifndef enables its block when the
            // condition is false.
            if (target) enabled = ifdefCondition(ps, st.given) == (st.opcode == OpIfdef);
            // A disabled block evaluates nothing, but its messages are still
            // reported: the comparison word is checked all the same.
            else if (st.given >= 2 && !isConditionWord(ps.params[1])) compileError(ps, "Invalid condition");
            // A disabled block compiles with no target, so includes and defs inside it do nothing.
            if (st.opensBlock) compileNestedBlock(ps, enabled ? target : nullptr, level);
            return;
        }
        default:
            return;
    }
}

// Compiles one operand of a statement with the command's special rules.
bool compileParameter(ParseState& ps, const Statement& st, int i, bool implicitCall, Value& cell) {
    const std::string& text = ps.params[i];
    switch (st.opcode) {
        case OpCall:
            if (i == 0) {
                // A bare function word always names a global function.
                cell = compileOperand(ps, text, PrefixFunction, ps.rt.global());
                return true;
            }
            break;
        case OpCallFx:
            if (i == 1) {
                // The second operand of the fx call names a function of the script object being
                // compiled.
                cell = compileOperand(ps, text, PrefixFunction, ps.so);
                return true;
            }
            break;
        case OpFor:
        case OpForEach:
            if (i == 0) {
                // A loop index must be a local ('%'); otherwise the whole statement is dropped.
                if (text.empty() || text[0] != '%') {
                    compileError(ps, "Loop index must be local variable");
                    return false;
                }
                cell = compileOperand(ps, text);
                if (cell.kind() != OperandLocal) return false;
                // The tag marks the local as the loop's own index.
                cell.tag = OperandLoopLocal;
                return true;
            }
            break;
        case OpFun:
            // A formal parameter that is not local is reported and left empty, but the statement
            // is kept.
            if (i > 0 && (text.empty() || text[0] != '%')) {
                compileError(ps, "Formal function parameters must be local variables");
                cell = Value();
                return true;
            }
            break;
        default:
            break;
    }
    cell = compileOperand(ps, text);
    return true;
}

void compileStatement(ParseState& ps, std::string_view word, Block* target, int level) {
    ScriptRuntime& rt = ps.rt;
    Statement st;
    // The statement's line and place are set first, so errors and the function's first use point
    // here. LineRestore puts the outer line back on every return, because nested statements change
    // it.
    st.line = ps.cursor.line;
    const int outerLine = ps.statementLine;
    ps.statementLine = st.line;
    rt.compilePlace = SourcePlace{ps.sourceIndex, static_cast<uint32_t>(st.line > 0 ? st.line : 0)};
    struct LineRestore {
        ParseState& ps;
        int line;
        ~LineRestore() { ps.statementLine = line; }
    } restoreLine{ps, outerLine};
    bool valid = true;
    bool implicitCall = false;
    if (!isLetter(word[0])) {
        valid = false;
    } else if (FunctionRecord* f = commandFunction(rt, internCode(word))) {
        const CommandEntry& entry = rt.commands[f->opcode];
        if (f->opcode && entry.name == f->name && entry.implementation) {
            st.opcode = f->opcode;
        } else {
            st.opcode = OpCall;
            implicitCall = true;
        }
    } else {
        valid = false;
    }
    // An invalid statement still reads its parameters and block, so compiling resumes at the next
    // statement.
    if (!valid || !rt.commands[st.opcode].implementation) {
        std::string text(word);
        compileError(ps, "Invalid command - %s", text.c_str());
        collectParameters(ps, st);
        consumeBlock(ps, st, 0);
        return;
    }
    // For an implicit call, the word becomes the first parameter of OpCall.
    if (implicitCall) ps.params[st.given++].assign(word);
    collectParameters(ps, st);

    const CommandEntry& entry = rt.commands[st.opcode];
    // The bodies of task, action and class declarations hold level 1 commands; other blocks hold
    // level 0 ones.
    const int blockLevel = (st.opcode == OpTask || st.opcode == OpAction || st.opcode == OpClass) ? 1 : 0;
    // Each command is allowed at one level only. A mismatch is reported and the command's block is
    // skipped.
    if (entry.level != level) {
        compileError(ps, "This command cannot be used here!");
        consumeBlock(ps, st, blockLevel);
        return;
    }
    // loopDepth counts the for and foreach blocks enclosing this statement in the current parse.
    if (st.opcode == OpBreak && ps.loopDepth == 0) {
        compileError(ps, "Command break is not allowed here!");
        consumeBlock(ps, st, blockLevel);
        return;
    }
    if (isCompileTimeCommand(st.opcode)) {
        compileTimeCommand(ps, st, target, level);
        return;
    }

    // Declarations with a block get a frame of their own; their operands
    // (formal parameters, handler conditions) belong to it.
    const bool frameBlock = entry.hasBlock && entry.level == 1;
    LocalsTable ownLocals;
    LocalsTable* outerLocals = ps.locals;
    // ownLocals collects the locals named by the operands and the body, and is stored in the frame
    // once the body is compiled.
    if (frameBlock) ps.locals = &ownLocals;

    Value cells[kMaxParameters];
    bool keep = true;
    // Parameters are compiled in order and stop at the first one that rejects the statement.
    for (int i = 0; i < st.given && keep; ++i) keep = compileParameter(ps, st, i, implicitCall, cells[i]);
    if (!keep) {
        ps.locals = outerLocals;
        consumeBlock(ps, st, blockLevel);
        return;
    }

    Block* block = nullptr;
    FrameBlock* frame = nullptr;
    // The block is allocated even without a target.
    if (entry.hasBlock) {
        if (frameBlock) {
            frame = rt.code.newFrameBlock();
            block = frame;
        } else {
            block = rt.code.newBlock();
        }
    }
    // Operands take max(given, declared) slots, and declared slots that were not given are filled
    // empty.
    const int operandCount = st.given > entry.declaredCount ? st.given : entry.declaredCount;
    if (target) {
        // The layout is an optional block cell, the header, then the operands. A command with a
        // block, declared count 2 and one parameter takes four cells: block, header, operand,
        // empty operand.
        const uint32_t cellCount = (entry.hasBlock ? 1u : 0u) + 1u + static_cast<uint32_t>(operandCount);
        CodeLink link;
        // When allocation fails nothing is appended; the statement's block is still parsed below.
        if (CodeCell* cellsOut = rt.code.allocate(cellCount, link)) {
            if (entry.hasBlock) {
                cellsOut[0].operand = frame ? makeObjectValue(OperandFrameBlock, frame)
                                            : makeObjectValue(OperandSubBlock, block);
                // The link moves to the header, so the list points at the instruction, with its
                // block cell just before it.
                ++cellsOut;
                ++link.cell;
            }
            Instruction& header = cellsOut[0].header;
            header = Instruction{};
            header.opcode = st.opcode;
            header.givenCount = static_cast<uint8_t>(st.given);
            header.operandCount = static_cast<uint8_t>(operandCount);
            header.hasBlock = entry.hasBlock ? 1 : 0;
            header.line = static_cast<uint32_t>(st.line);
            header.source = ps.sourceIndex;
            for (int i = 0; i < operandCount; ++i) cellsOut[1 + i].operand = i < st.given ? cells[i] : Value();
            appendToList(rt.code, *target, link);
        }
    }

    if (st.opensBlock) {
        // The body compiles into the new block only when the statement itself has a target.
        Block* blockTarget = target && block ? block : nullptr;
        const bool loop = st.opcode == OpFor || st.opcode == OpForEach;
        if (loop) ++ps.loopDepth;
        // A '{' after a command that takes no block is parsed and discarded.
        if (!block) {
            consumeBlock(ps, st, blockLevel);
        } else {
            compileNestedBlock(ps, blockTarget, blockLevel);
        }
        if (loop) --ps.loopDepth;
    }
    // The frame's locals are recorded only now, because the body may have added locals.
    if (frame) {
        frame->localCount = static_cast<uint32_t>(ownLocals.names.size());
        frame->localNames = ownLocals.names;
    }
    ps.locals = outerLocals;
}

// Reads statements until a '}' or the end of the text, skipping blank lines and ';' comments.
BlockEnd compileBlock(ParseState& ps, Block* target, int level, bool nested) {
    std::string_view tok;
    for (;;) {
        TokenKind kind = ps.next(tok);
        if (kind == TokenKind::EndOfLine) continue;
        if (kind == TokenKind::EndOfText) {
            // A nested block that reaches the end reports the missing '}' and pushes the end back
            // for the enclosing blocks.
            if (nested) {
                ps.statementLine = 0;
                compileError(ps, "Expected }");
                ps.pushBack(TokenKind::EndOfText, {});
            }
            return BlockEnd::EndOfText;
        }
        if (tok[0] == ';') {
            ps.cursor.skipLine();
            continue;
        }
        if (tok[0] == '}') return BlockEnd::Closed;
        compileStatement(ps, tok, target, level);
    }
}

void compileFile(ParseState& ps, Block* target, int level) {
    // At file level a '}' closes nothing, yet compiling stops there; any text after it is reported
    // and left uncompiled.
    if (compileBlock(ps, target, level, false) == BlockEnd::Closed) {
        ps.statementLine = 0;
        if (ps.cursor.hasMoreTokens()) compileError(ps, "Unexpected end of script");
    }
}

}  // namespace

void compileSource(ScriptRuntime& rt, ScriptObject* so, Atom* sourceName, std::string_view text,
                   const IncludeContext* include, Block& target, int level) {
    // Each call starts a fresh session, so the include limits apply to each compiled source
    // separately.
    CompileSession session;
    ParseState ps(rt, so);
    ps.sourceName = sourceName ? sourceName : atoms().empty();
    ps.sourceIndex = rt.sourceIndex(ps.sourceName);
    ps.include = include;
    ps.cursor.text = text;
    ps.session = &session;
    // The root source is the first entry of the include stack, so a script that includes itself is
    // caught.
    session.includeStack.push_back(ps.sourceName);
    ExecutionContext savedContext = rt.context;
    const SourcePlace savedPlace = rt.compilePlace;
    // Compilation runs in so's context; the caller's context and compile place are restored
    // afterwards.
    enterScriptObject(rt, so);
    compileFile(ps, &target, level);
    rt.context = savedContext;
    rt.compilePlace = savedPlace;
}

// Compiles one operand with no source text, under a source name of length zero, outside any
// include.
Value compileOperandText(ScriptRuntime& rt, ScriptObject* so, std::string_view token) {
    CompileSession session;
    ParseState ps(rt, so);
    ps.sourceName = atoms().empty();
    ps.session = &session;
    return compileOperand(ps, token);
}

}  // namespace mengine
