// State shared by the compiler's files (statements and operands).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/compiler.h"
#include "script/tokens.h"

namespace mengine {

constexpr size_t kParameterCapacity = 2047;
constexpr int kMaxBlockDepth = 64;
constexpr int kMaxIncludeDepth = 32;
constexpr int kMaxIncludes = 4096;
constexpr int kMaxExpansionDepth = 16;
constexpr int kMaxOperandDepth = 128;
// Loop steps and calls one compile-time run may take.
constexpr int64_t kCompileTimeSteps = 1000000;

// The `%` locals of the frame block being compiled.
struct LocalsTable {
    std::vector<Atom*> names;  // slot order
};

// Shared by a compilation and the includes it pulls in.
struct CompileSession {
    std::vector<Atom*> includeStack;
    int includeCount = 0;
};

struct ParseState {
    ParseState(ScriptRuntime& rt, ScriptObject* so) : rt(rt), so(so) {}

    ScriptRuntime& rt;
    ScriptObject* so;
    Atom* sourceName = nullptr;
    uint16_t sourceIndex = 0;
    const IncludeContext* include = nullptr;
    ScriptCursor cursor;
    int loopDepth = 0;
    int blockDepth = 0;
    int statementLine = 0;  // line of the statement being compiled, for messages
    int operandDepth = 0;
    int expansionDepth = 0;
    LocalsTable* locals = nullptr;
    CompileSession* session = nullptr;
    // One token of look-ahead ("}" ending a parameter list, end of text).
    bool hasPending = false;
    TokenKind pendingKind = TokenKind::EndOfText;
    std::string_view pendingToken;
    // The statement buffer.
    std::string params[kMaxParameters];

    TokenKind next(std::string_view& token) {
        if (hasPending) {
            hasPending = false;
            token = pendingToken;
            return pendingKind;
        }
        return cursor.next(token);
    }
    void pushBack(TokenKind kind, std::string_view token) {
        hasPending = true;
        pendingKind = kind;
        pendingToken = token;
    }
};

// A compile message naming the script and line.
void compileError(ParseState& ps, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Compiled code keeps its texts for the whole run.
Atom* internCode(std::string_view text);

// Operand syntax; defaultPrefix (-1 for none) makes a plain word a variable
// of that prefix in defaultObject.
Value compileOperand(ParseState& ps, std::string_view token, int defaultPrefix = -1,
                     ScriptObject* defaultObject = nullptr);

// Evaluates an operand now, with the compiled script object current.
Value evaluateNow(ParseState& ps, const Value& cell);

// Runs compile-time work with the compiled script object current, a
// scratch frame for stray locals and a step budget; restores everything.
struct CompileTimeScope {
    explicit CompileTimeScope(ParseState& ps);
    ~CompileTimeScope();
    ScriptRuntime& rt;
    ExecutionContext savedContext;
    const Instruction* savedInstruction;
    uint32_t savedTop;
    uint32_t savedFlags;
    int savedLoopDepth;
    int64_t savedBudget;
};

}  // namespace mengine
