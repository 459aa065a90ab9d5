// Operand syntax: one parameter token becomes one operand cell. Names are
// resolved now, so running code never looks a name up.
#include <cstring>
#include <string>

#include "platform/log.h"
#include "script/compiler_internal.h"
#include "script/names.h"

namespace mengine {

namespace {

enum class OperandForm { Simple, Member, Index, Qualified };

// Scans from the last byte for the first quote, ".", "]" not directly after
// "[", or "::". pos is the byte found (the first colon for "::").
OperandForm classify(std::string_view tok, size_t& pos) {
    for (size_t i = tok.size(); i-- > 0;) {
        char c = tok[i];
        if (c == '"' || c == '\'') return OperandForm::Simple;
        if (c == '.') {
            pos = i;
            return OperandForm::Member;
        }
        if (c == ']' && !(i > 0 && tok[i - 1] == '[')) {
            pos = i;
            return OperandForm::Index;
        }
        if (c == ':' && i > 0 && tok[i - 1] == ':') {
            pos = i - 1;
            return OperandForm::Qualified;
        }
    }
    return OperandForm::Simple;
}

Value compileLocal(ParseState& ps, std::string_view tok) {
    if (!ps.locals) {
        compileError(ps, "using local variable outside root block!");
        return Value();
    }
    Atom* name = internCode(tok);
    auto& names = ps.locals->names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return makeSlotValue(OperandLocal, static_cast<uint32_t>(i));
    if (names.size() >= static_cast<size_t>(kMaxLocals)) {
        compileError(ps, "too much local variables!");
        return Value();
    }
    names.push_back(name);
    return makeSlotValue(OperandLocal, static_cast<uint32_t>(names.size() - 1));
}

Value variableCell(ScriptRuntime& rt, const VariableRef& ref) {
    if (ref.isConstant) return ref.constant;
    if (ref.variable) ref.variable->pinned = true;
    if (ref.arrayVariable) ref.arrayVariable->pinned = true;
    if (ref.variable) return makeObjectValue(OperandVariable, ref.variable);
    if (ref.arrayVariable) {
        OperandNode* node = rt.code.newNode();
        node->base = makeObjectValue(OperandVariable, ref.arrayVariable);
        node->index1 = Value::makeNumber(ref.index);
        return makeObjectValue(OperandIndex1, node);
    }
    return Value();
}

Value compileVariable(ParseState& ps, std::string_view tok) {
    ScriptRuntime& rt = ps.rt;
    const char prefixChar = tok[0];
    const int prefix = prefixIndexOf(prefixChar);
    std::string_view rest = tok.substr(1);
    std::string text(tok);
    if (rest == "?") {
        if (prefixChar != '*') compileError(ps, "Invalid variable name - %s", text.c_str());
        return Value();  // "*?" is the empty sound
    }
    bool global = false;
    if (prefix == PrefixVariable && !rest.empty()) {
        if (rest[0] == '#') {
            rest = rest.substr(1);
            if (rest.find(':') != std::string_view::npos) {
                compileError(ps, "##variable should not have specification of script - %s", text.c_str());
                return Value();
            }
            global = true;
        } else if (std::strchr("$&+?@^", rest[0])) {
            global = true;  // the engine's context variables and friends
        } else if (rest[0] == '!') {
            OperandNode* node = rt.code.newNode();
            node->base = compileOperand(ps, rest.substr(1));
            return makeObjectValue(OperandBuildConfig, node);
        }
    } else if (prefix == PrefixScene || prefix == PrefixItem) {
        global = true;
    } else if (!rest.empty() && rest[0] == prefixChar) {
        if (prefix == PrefixElement) {
            compileError(ps, "$$variables are not supported - %s", text.c_str());
            return Value();
        }
        rest = rest.substr(1);
        if (rest.find(':') != std::string_view::npos) {
            compileError(ps, "##variable should not have specification of script - %s", text.c_str());
            return Value();
        }
        global = true;
    }
    if (prefix == PrefixItem) {
        // Every numbered copy of an item names the same item.
        size_t end = rest.size();
        while (end > 0 && rest[end - 1] >= '0' && rest[end - 1] <= '9') --end;
        if (end < rest.size() && end > 0 && rest[end - 1] == '_') rest = rest.substr(0, end - 1);
    }
    ScriptObject* so = global ? rt.global() : ps.so;
    if (!global) {
        size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            Atom* sceneName = internCode(rest.substr(0, colon));
            so = rt.host.findScene ? rt.host.findScene(sceneName) : nullptr;
            if (!so) return Value();  // no such scene: the operand is empty
            rest = rest.substr(colon + 1);
        }
    }
    return variableCell(rt, rt.resolve(so, prefix, internCode(rest), true));
}

Value compileSimple(ParseState& ps, std::string_view tok, int defaultPrefix, ScriptObject* defaultObject) {
    char c = tok[0];
    if (c == '\'') {
        // The byte after the quote as a signed 8-bit number.
        return Value::makeNumber(tok.size() > 1 ? static_cast<signed char>(tok[1]) : 0);
    }
    if (c == '"') {
        if (tok.size() < 2 || tok.back() != '"') {
            compileError(ps, "Invalid text constant");
            return Value();
        }
        return Value::makeText(internCode(tok.substr(1, tok.size() - 2)));
    }
    if (c == '%') return compileLocal(ps, tok);
    if (tok == "this") return makeObjectValue(OperandVariable, ps.rt.thisVariable);
    if (prefixIndexOf(c) >= 0) return compileVariable(ps, tok);
    if (defaultPrefix >= 0) {
        ScriptObject* so = defaultObject ? defaultObject : ps.so;
        return variableCell(ps.rt, ps.rt.resolve(so, defaultPrefix, internCode(tok), true));
    }
    return Value::makeText(internCode(tok));
}

Value compileMember(ParseState& ps, std::string_view tok, size_t dot) {
    std::string_view objectPart = tok.substr(0, dot);
    std::string_view memberPart = tok.substr(dot + 1);
    OperandNode* node = ps.rt.code.newNode();
    node->base = objectPart.empty() ? Value() : compileOperand(ps, objectPart);
    if (memberPart.empty()) {
        node->name = nullptr;
    } else if (memberPart[0] == '#') {
        node->dynamicName = true;
        node->index1 = compileOperand(ps, memberPart);
    } else if (prefixIndexOf(memberPart[0]) >= 0) {
        node->prefix = static_cast<int8_t>(prefixIndexOf(memberPart[0]));
        node->name = internCode(memberPart.substr(1));
    } else {
        node->name = internCode(memberPart);
    }
    return makeObjectValue(OperandMember, node);
}

// The position of the top-level comma of an index text, or npos.
size_t indexComma(std::string_view inside) {
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < inside.size(); ++i) {
        char c = inside[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

Value compileIndex(ParseState& ps, std::string_view tok, size_t close) {
    size_t open = std::string_view::npos;
    int depth = 0;
    for (size_t j = close; j-- > 0;) {
        if (tok[j] == ']') {
            ++depth;
        } else if (tok[j] == '[') {
            if (depth == 0) {
                open = j;
                break;
            }
            --depth;
        }
    }
    if (open == std::string_view::npos) {
        compileError(ps, "Invalid indexing - missing [");
        return Value();
    }
    std::string_view base = tok.substr(0, open);
    std::string_view inside = tok.substr(open + 1, close - open - 1);
    if (base.empty()) {
        compileError(ps, "Invalid indexing - unknown array type");
        return Value();
    }
    size_t pos = 0;
    OperandForm form = classify(base, pos);
    Value baseCell;
    const bool tableName = base.size() == 5 && base.substr(0, 4) == "#ALL" && prefixIndexOf(base[4]) >= 0;
    if (form == OperandForm::Simple) {
        if (tableName) {
            baseCell = compileOperand(ps, base);  // a whole table, indexed as it is
        } else if (prefixIndexOf(base[0]) >= 0) {
            // #list[3] indexes the variable named list[].
            std::string name(base);
            name += "[]";
            baseCell = compileOperand(ps, name);
        } else if (base[0] == '%' || base == "this") {
            baseCell = compileOperand(ps, base);  // a local or `this` holding an array
        } else {
            compileError(ps, "Invalid indexing - unknown array type");
            return Value();
        }
    } else {
        if (form == OperandForm::Member && pos + 1 < base.size() && base[pos + 1] == '#')
            compileError(ps, "Expressions of the form object.object[index] might have undesirable effect");
        baseCell = compileOperand(ps, base);
    }
    OperandNode* node = ps.rt.code.newNode();
    node->base = baseCell;
    size_t comma = indexComma(inside);
    if (comma == std::string_view::npos) {
        node->index1 = compileOperand(ps, inside);
        return makeObjectValue(OperandIndex1, node);
    }
    node->index1 = compileOperand(ps, inside.substr(0, comma));
    node->index2 = compileOperand(ps, inside.substr(comma + 1));
    return makeObjectValue(OperandIndex2, node);
}

Value compileQualified(ParseState& ps, std::string_view tok, size_t colons) {
    std::string_view scenePart = tok.substr(0, colons);
    std::string_view rest = tok.substr(colons + 2);
    bool create = false;
    if (!scenePart.empty() && scenePart.back() == ':') {
        create = true;  // ":::" creates the variable on reading too
        scenePart.remove_suffix(1);
    }
    int prefix = rest.empty() ? -1 : prefixIndexOf(rest[0]);
    if (prefix < 0) {
        compileError(ps, "Invalid variable prefix");
        return Value();
    }
    OperandNode* node = ps.rt.code.newNode();
    node->base = scenePart.empty() ? Value() : compileOperand(ps, scenePart);
    node->prefix = static_cast<int8_t>(prefix);
    node->name = internCode(rest.substr(1));
    node->create = create;
    return makeObjectValue(OperandQualified, node);
}

}  // namespace

Atom* internCode(std::string_view text) { return atoms().internPermanent(text); }

namespace {

Value compileOperandForm(ParseState& ps, std::string_view tok, int defaultPrefix, ScriptObject* defaultObject);

}  // namespace

Value compileOperand(ParseState& ps, std::string_view tok, int defaultPrefix, ScriptObject* defaultObject) {
    if (ps.operandDepth >= kMaxOperandDepth) {
        compileError(ps, "operand nested too deeply");
        return Value();
    }
    ++ps.operandDepth;
    Value cell = compileOperandForm(ps, tok, defaultPrefix, defaultObject);
    --ps.operandDepth;
    return cell;
}

namespace {

Value compileOperandForm(ParseState& ps, std::string_view tok, int defaultPrefix, ScriptObject* defaultObject) {
    if (tok.empty() || tok[0] == '?') return Value();
    if (tok[0] == '[') {
        if (tok == "[]") return makeSlotValue(OperandEmptyArray, 0);
        compileError(ps, "Array constants are supported only inside 'def #array[] [...]'");
        return Value();
    }
    if (isNumberToken(tok)) return Value::makeNumber(parseNumberToken(tok));
    size_t pos = 0;
    switch (classify(tok, pos)) {
        case OperandForm::Member:
            return compileMember(ps, tok, pos);
        case OperandForm::Index:
            return compileIndex(ps, tok, pos);
        case OperandForm::Qualified:
            return compileQualified(ps, tok, pos);
        case OperandForm::Simple:
        default:
            return compileSimple(ps, tok, defaultPrefix, defaultObject);
    }
}

}  // namespace

}  // namespace mengine
