/*
 * Hands out runs of contiguous code cells from a growing list of arrays, the first of 4096 cells
 * and each later one of kCellsPerArray. It also maps between cell addresses and CodeLinks, the
 * (array, cell) pairs that chain instructions into lists through their headers' next fields.
 */
#include "script/code.h"

#include "platform/log.h"

namespace mengine {

namespace {
constexpr uint32_t kFirstArrayCells = 4096;
}

CodeStore::CodeStore() {
    arrays_.emplace_back(new CodeCell[kFirstArrayCells]);
    capacity_ = kFirstArrayCells;
    used_ = 1;  // cell (0, 0) is the end-of-list link
}

CodeCell* CodeStore::allocate(uint32_t count, CodeLink& first) {
    if (count == 0 || count > kCellsPerArray) return nullptr;
    // A run never spans two arrays: with 4090 of 4096 cells used, a request for 10 opens a new
    // array and the last 6 cells stay unused.
    if (used_ + count > capacity_) {
        if (arrays_.size() >= kMaxArrays) {
            // The report is made once; later calls fail silently and isFull stays true.
            if (!fullReported_) {
                fullReported_ = true;
                report(LogError, "Script", "compiled code is too large - the rest is not compiled");
            }
            return nullptr;
        }
        arrays_.emplace_back(new CodeCell[kCellsPerArray]);
        capacity_ = kCellsPerArray;
        used_ = 0;
    }
    first.array = static_cast<uint16_t>(arrays_.size() - 1);
    first.cell = static_cast<uint16_t>(used_);
    CodeCell* cells = &arrays_.back()[used_];
    used_ += count;
    return cells;
}

CodeLink CodeStore::linkOf(const Instruction* ins) const {
    const auto* cell = reinterpret_cast<const CodeCell*>(ins);
    for (size_t a = 0; a < arrays_.size(); ++a) {
        const CodeCell* begin = arrays_[a].get();
        uint32_t size = a == 0 ? kFirstArrayCells : kCellsPerArray;
        if (cell >= begin && cell < begin + size) {
            CodeLink link;
            link.array = static_cast<uint16_t>(a);
            link.cell = static_cast<uint16_t>(cell - begin);
            return link;
        }
    }
    // An address outside every array gives (0, 0), the end-of-list link.
    return CodeLink{};
}

size_t CodeStore::cellsUsed() const {
    if (arrays_.size() == 1) return used_;
    // Earlier arrays count as full: three arrays with used_ at 100 give 4096 + 65536 + 100 =
    // 69732.
    return kFirstArrayCells + (arrays_.size() - 2) * kCellsPerArray + used_;
}

void appendToList(CodeStore& code, Block& list, CodeLink link) {
    if (list.head.isEnd()) {
        list.head = link;
    } else {
        code.at(list.tail)->next = link;
    }
    list.tail = link;
}

}  // namespace mengine
