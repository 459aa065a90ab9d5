// Staging records of script state in save files and their transfer routines:
// one routine per record both writes and reads it over a SaveStream. Texts
// stay bytes here; they become atoms only when a checked file is applied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/save/save_stream.h"

namespace mengine {

struct SavedArrayContents;
struct SavedProperty;

// One value of any storable kind. References name their objects: scene is the
// owning scene's name (empty for none), name the object's name; a task copy
// made for an element names its base task and puts the element in extra; a
// bound method puts its function's name in extra.
struct SavedValue {
    uint8_t kind = SavedKindEmpty;
    double number = 0;
    std::string text;
    std::string scene;
    std::string name;
    std::string extra;
    uint8_t prefixByte = 0;  // arrays: table index, bit 6 anonymous
    int32_t sequence = 0;    // anonymous arrays and instances, per section
    // Present only at the first occurrence of an anonymous array or instance.
    std::shared_ptr<SavedArrayContents> contents;
    std::shared_ptr<std::vector<SavedProperty>> fields;

    static SavedValue numberValue(double n);
    static SavedValue textValue(std::string t);
};

struct SavedProperty {
    std::string name;
    SavedValue value;
};
using SavedPropertyList = std::vector<SavedProperty>;

struct SavedArrayEntry {
    int32_t index = 0;  // 1-based
    SavedValue value;
};

struct SavedArrayContents {
    int32_t count = 0;
    std::vector<SavedArrayEntry> entries;  // increasing indexes within 1..count
    bool hasMembers = false;
    SavedPropertyList members;
};

bool operator==(const SavedValue& a, const SavedValue& b);
bool operator==(const SavedProperty& a, const SavedProperty& b);
bool operator==(const SavedArrayEntry& a, const SavedArrayEntry& b);
bool operator==(const SavedArrayContents& a, const SavedArrayContents& b);

void transfer(SaveStream& s, SavedValue& v);
void transfer(SaveStream& s, SavedPropertyList& list);
// Array contents; the member map follows only when withMembers.
void transfer(SaveStream& s, SavedArrayContents& a, bool withMembers);

// A task record and the per-element copies of a base task.
struct SavedTaskCopy;
struct SavedTask {
    uint8_t flags = 0;  // state in bits 0-3 and the kTask* bits
    SavedValue blocker;  // a task reference, when kTaskBlockerChanged
    SavedValue handler;  // a function reference, when kTaskHandlerChanged
    SavedPropertyList variables;
    std::vector<SavedTaskCopy> copies;  // only for a task that is not a copy
    int state() const { return flags & kTaskStateBits; }
};
struct SavedTaskCopy {
    std::string element;
    uint8_t madeAtRunTime = 0;
    SavedTask task;
};
bool operator==(const SavedTask& a, const SavedTask& b);
bool operator==(const SavedTaskCopy& a, const SavedTaskCopy& b);

struct SavedNamedValue {
    std::string name;
    bool isArray = false;  // name ends in "[]": contents instead of value
    SavedValue value;
    SavedArrayContents contents;
};
struct SavedMemberMap {
    std::string name;
    uint8_t table = 0;
    SavedPropertyList members;
};
struct SavedNamedTask {
    std::string name;
    SavedTask task;
};
struct SavedSignal {
    std::string name;
    int32_t due = 0;
    SavedPropertyList properties;
};
struct SavedNamedProperties {
    std::string name;
    SavedPropertyList properties;
};
struct SavedDeferredCall {
    int32_t due = 0;
    SavedValue function;  // a function reference, or empty
    SavedValue method;    // a bound method, or empty
    std::vector<SavedValue> arguments;
};

// The state of one script object: variables, member maps, tasks, signals,
// functions and deferred calls.
struct SavedScriptState {
    std::vector<SavedNamedValue> variables;
    std::vector<SavedMemberMap> memberMaps;
    std::vector<SavedNamedTask> tasks;
    std::vector<SavedSignal> signals;
    std::vector<SavedNamedProperties> functions;
    std::vector<SavedDeferredCall> deferredCalls;
};
bool operator==(const SavedNamedValue& a, const SavedNamedValue& b);
bool operator==(const SavedMemberMap& a, const SavedMemberMap& b);
bool operator==(const SavedNamedTask& a, const SavedNamedTask& b);
bool operator==(const SavedSignal& a, const SavedSignal& b);
bool operator==(const SavedNamedProperties& a, const SavedNamedProperties& b);
bool operator==(const SavedDeferredCall& a, const SavedDeferredCall& b);
bool operator==(const SavedScriptState& a, const SavedScriptState& b);

void transfer(SaveStream& s, SavedTask& t, bool isCopy);
void transfer(SaveStream& s, SavedScriptState& state);

// The profile variables section: plain values and arrays with member maps,
// ended by an empty name (the marker after it is the caller's).
void transferProfileVariables(SaveStream& s, std::vector<SavedNamedValue>& variables);

// True for names that end in "[]".
bool isArrayName(const std::string& name);

}  // namespace mengine
