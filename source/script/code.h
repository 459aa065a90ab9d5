// Compiled script code: instruction cells in large pooled arrays that live
// as long as the runtime, blocks that head instruction lists, and the nodes
// behind composite operands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "script/values.h"

namespace mengine {

// Where an instruction sits: storage array and cell. (0, 0) ends a list;
// that cell is never handed out.
struct CodeLink {
    uint16_t array = 0;
    uint16_t cell = 0;
    bool isEnd() const { return array == 0 && cell == 0; }
};

// The header cell of an instruction; its operand cells follow it, and a
// command that owns a block has one more cell before it.
struct Instruction {
    uint8_t opcode = 0;
    uint8_t givenCount = 0;    // parameter tokens written
    uint8_t operandCount = 0;  // given count raised to the declared count
    uint8_t hasBlock = 0;
    CodeLink next;
    uint32_t line = 0;         // source line, for messages
    uint16_t source = 0;       // index into the runtime's source names
    uint16_t unused = 0;
};

union CodeCell {
    Value operand;
    Instruction header;
    CodeCell() : operand() {}
};
static_assert(sizeof(CodeCell) == 16, "code cells are 16 bytes");

inline Value* operandsOf(Instruction* ins) {
    return &reinterpret_cast<CodeCell*>(ins)[1].operand;
}
inline const Value* operandsOf(const Instruction* ins) {
    return &reinterpret_cast<const CodeCell*>(ins)[1].operand;
}
// The block cell of a command that owns a block.
inline const Value& blockCellOf(const Instruction* ins) {
    return reinterpret_cast<const CodeCell*>(ins)[-1].operand;
}

// The head of an instruction list.
struct Block {
    CodeLink head;
    CodeLink tail;
};

// A block with its own frame of % locals: the bodies of declarations.
struct FrameBlock : Block {
    uint32_t localCount = 0;
    std::vector<Atom*> localNames;  // in slot order
};

// What a composite operand (indexing, member access, qualification, build
// key) refers to. Nodes live as long as the code.
struct OperandNode {
    Value base;      // array, object or scene operand; key operand for #!
    Value index1;    // first index, or the run-time member name operand
    Value index2;
    Atom* name = nullptr;  // member or variable name
    int8_t prefix = -1;    // prefix of a member or qualified variable
    bool create = false;   // ":::": a qualified read creates the variable
    bool dynamicName = false;  // member name taken from index1 at run time
};

// Pooled storage of instruction cells.
class CodeStore {
public:
    static constexpr uint32_t kCellsPerArray = 65536;
    // A bound on all code of one runtime (64 MiB of cells): a hostile script
    // cannot make the compiler allocate without end.
    static constexpr uint32_t kMaxArrays = 64;

    CodeStore();
    // Contiguous cells; nullptr when the store is full.
    CodeCell* allocate(uint32_t count, CodeLink& first);
    Instruction* at(CodeLink link) {
        return link.isEnd() ? nullptr : &arrays_[link.array][link.cell].header;
    }
    const Instruction* at(CodeLink link) const {
        return link.isEnd() ? nullptr : &arrays_[link.array][link.cell].header;
    }
    // The link of a header cell given by address.
    CodeLink linkOf(const Instruction* ins) const;
    size_t cellsUsed() const;
    bool isFull() const { return fullReported_; }

    // Composite operands; past the cap (a hostile script) every further
    // operand shares one scratch node, so memory stays bounded.
    static constexpr size_t kMaxNodes = 4u << 20;
    OperandNode* newNode() {
        if (nodes_.size() >= kMaxNodes) {
            scratchNode_ = OperandNode{};
            return &scratchNode_;
        }
        return &nodes_.emplace_back();
    }
    Block* newBlock() { return &blocks_.emplace_back(); }
    FrameBlock* newFrameBlock() { return &frameBlocks_.emplace_back(); }

private:
    std::vector<std::unique_ptr<CodeCell[]>> arrays_;
    uint32_t capacity_ = 0;  // cells of the last array (the first one starts small)
    uint32_t used_ = 0;      // cells used in the last array
    bool fullReported_ = false;
    std::deque<OperandNode> nodes_;
    OperandNode scratchNode_;
    std::deque<Block> blocks_;
    std::deque<FrameBlock> frameBlocks_;
};

// Appends an instruction (given by its header link) to a list.
void appendToList(CodeStore& code, Block& list, CodeLink link);

}  // namespace mengine
