// Every number of the save files that reaches the disk. Changing one of them
// changes the file format: players' saves stop loading. That needs a new
// version word and a reader for the old one, never a quiet edit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mengine {

// Version word: (data version << 16) + format version. The reader accepts
// only what this engine writes.
constexpr int kSaveVersion = 118;
constexpr int kLowestReadableSaveVersion = 118;

// Header: check value twice, version word, marker, offset A, its marker. The
// game-state section therefore always starts at this offset.
constexpr size_t kSaveHeaderBytes = 24;
constexpr size_t kSaveOffsetAPosition = 16;
// A check value is a random number below 2^28.
constexpr uint32_t kCheckValueLimit = 1u << 28;

// Value kind bytes (the script kinds share these numbers):
//   0 empty, 1 number, 17 string, 66 element, 67 group, 68 scene, 69 item,
//   70 sound, 71 function, 72 task, 73 signal, 74 array, 75 class,
//   76 instance, 77 bound method. Kinds above 255 cannot be stored and are
//   written as empty.
enum SavedKind : uint8_t {
    SavedKindEmpty = 0,
    SavedKindNumber = 1,
    SavedKindString = 17,
    SavedKindElement = 66,
    SavedKindGroup = 67,
    SavedKindScene = 68,
    SavedKindItem = 69,
    SavedKindSound = 70,
    SavedKindFunction = 71,
    SavedKindTask = 72,
    SavedKindSignal = 73,
    SavedKindArray = 74,
    SavedKindClass = 75,
    SavedKindInstance = 76,
    SavedKindBoundMethod = 77,
};

// Task record byte: bits 0-3 the state, then flags.
constexpr uint8_t kTaskStateBits = 0x0F;
constexpr uint8_t kTaskRuntimeCopy = 0x10;
constexpr uint8_t kTaskHandlerChanged = 0x20;
constexpr uint8_t kTaskBlockerChanged = 0x40;
constexpr uint8_t kTaskHovered = 0x80;
// Task states: 0 Disabled, 1 Enabled, 2 Completed, 3 Ignored, 9 Executed.
constexpr int kHighestTaskState = 9;

// Array prefix byte: the variable table index 0..9, bit 6 for anonymous arrays.
constexpr uint8_t kSavedAnonymousArrayBit = 0x40;
constexpr int kSavedTableCount = 10;

// Element change mask bits.
enum ElementChangeBit : uint32_t {
    kMaskAnimation = 1u << 0,
    kMaskAnimationNoWait = 1u << 1,
    kMaskPosition = 1u << 2,
    kMaskZ = 1u << 3,
    kMaskAngle = 1u << 4,
    kMaskFade = 1u << 5,
    kMaskFadeShown = 1u << 6,
    kMaskFadeNoWait = 1u << 7,
    kMaskBlend = 1u << 8,
    kMaskBlendFull = 1u << 9,
    kMaskBlendNoWait = 1u << 10,
    kMaskVisibility = 1u << 11,
    kMaskTint = 1u << 12,
    kMaskParent = 1u << 13,
    kMaskOffsetX = 1u << 14,
    kMaskOffsetY = 1u << 15,
    kMaskOffsetZ = 1u << 16,
    kMaskActivity = 1u << 17,
    kMaskTypingCount = 1u << 18,
    kMaskTypingSpeed = 1u << 19,
    kMaskHotspot = 1u << 20,
    kMaskImageSource = 1u << 21,
    kMaskSize = 1u << 22,
    kMaskTime = 1u << 23,
    kMaskAlpha = 1u << 24,
    kMaskPreviousTime = 1u << 25,
    kMaskScale = 1u << 26,
    kMaskScaleX = 1u << 27,
    kMaskScaleY = 1u << 28,
    kMaskCrop = 1u << 29,
};
constexpr uint32_t kElementMaskBits = (1u << 30) - 1;

// Counts and sizes.
constexpr int kSavedItemSceneSlots = 10;
constexpr int kMaxProfiles = 5;
constexpr int kHighestSaveSlot = 99;  // slots 1..98 get a suffix, 0 and 99 none
constexpr int kMaxSavedArguments = 31;
constexpr int kMaxSavedText = 65535;
constexpr int kMaxSavedArrayCount = 65535;
// Nesting of values inside values, for writer and reader alike.
constexpr int kMaxSavedNesting = 32;
// A file larger than this is damaged.
constexpr size_t kMaxSaveFileBytes = size_t{64} << 20;
// Staging records one read may make; with the file cap this bounds memory.
constexpr size_t kMaxStagedRecords = size_t{1} << 20;

// Results scripts compare against.
constexpr int kLoadOk = 0;
constexpr int kLoadMissing = -1;
constexpr int kLoadDamaged = -2;
constexpr int kLoadProfileRemoved = -3;

// Keystream and checksum constants.
constexpr uint32_t kKeystreamSeed = 0x6D53A7C1u;
constexpr uint32_t kKeystreamStep = 0x9E3779B1u;
constexpr uint32_t kChecksumSeed = 0x2F6B1D05u;
constexpr uint32_t kChecksumPrime = 0x01000193u;

}  // namespace mengine
