/*
 * Tests the save-state encoding in both directions. A SaveStream is made either for writing or for
 * reading, and the same transfer calls fill it or read from it depending on that direction. The
 * round-trip tests encode records and decode them into fresh ones, compare the records with ==,
 * then re-encode and require identical bytes. The refusal tests hand-write byte sequences with the
 * stream's byte, text and integer primitives and expect the reader to fail. The nesting and
 * argument tests show the writer refusing out-of-range records as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "script/save_script.h"

using namespace mengine;

namespace {

// Builds a record that names its target by kind, scene, name and an optional extra text.
SavedValue reference(uint8_t kind, std::string scene, std::string name, std::string extra = "") {
    SavedValue v;
    v.kind = kind;
    v.scene = std::move(scene);
    v.name = std::move(name);
    v.extra = std::move(extra);
    return v;
}

// The number is carried in sequence. Null contents stand for a later occurrence of an array
// already written.
SavedValue anonymousArray(int32_t number, std::shared_ptr<SavedArrayContents> contents) {
    SavedValue v;
    v.kind = SavedKindArray;
    v.prefixByte = kSavedAnonymousArrayBit;
    v.name = "ARRAY000000001[]";
    v.sequence = number;
    v.contents = std::move(contents);
    return v;
}

// Only the first occurrence of an instance number carries its fields; later occurrences carry the
// number alone.
SavedValue instance(int32_t number, bool first) {
    SavedValue v = reference(SavedKindInstance, "game", "point");
    v.sequence = number;
    if (first) v.fields = std::make_shared<SavedPropertyList>(SavedPropertyList{{"x", SavedValue::numberValue(3)}});
    return v;
}

// One value of every kind, the later occurrences of shared ones included.
std::vector<SavedValue> everyKind() {
    std::vector<SavedValue> all;
    all.push_back({});
    all.push_back(SavedValue::numberValue(-2.5));
    // NaN and a text with an embedded zero byte check that numbers and texts are carried exactly.
    all.push_back(SavedValue::numberValue(std::nan("")));
    all.push_back(SavedValue::textValue(""));
    // The explicit length of 3 keeps the '\0', which a plain C-string literal would cut off.
    all.push_back(SavedValue::textValue(std::string("a\0b", 3)));
    all.push_back(reference(SavedKindElement, "shore", "key"));
    all.push_back(reference(SavedKindGroup, "shore", "rocks"));
    SavedValue scene;
    scene.kind = SavedKindScene;
    scene.scene = "chest";
    all.push_back(scene);
    all.push_back(reference(SavedKindItem, "", "oil_can"));
    all.push_back(reference(SavedKindSound, "shore", "waves"));
    all.push_back(reference(SavedKindFunction, "game", "fx"));
    all.push_back(reference(SavedKindTask, "shore", "take", ""));
    all.push_back(reference(SavedKindTask, "shore", "look", "lamp_2"));
    all.push_back(reference(SavedKindSignal, "game", "load"));
    SavedValue named = reference(SavedKindArray, "shore", "found[]");
    // A named array keeps prefix byte 0, unlike the anonymous ones built by anonymousArray.
    named.prefixByte = 0;
    all.push_back(named);
    auto contents = std::make_shared<SavedArrayContents>();
    contents->count = 40000;  // sparse: larger than its bytes
    contents->entries.push_back({1, SavedValue::textValue("one")});
    // Entry 39999 holds a second anonymous array, numbered 2 and empty, which nests a value inside
    // the array's contents.
    contents->entries.push_back({39999, anonymousArray(2, std::make_shared<SavedArrayContents>())});
    all.push_back(anonymousArray(1, contents));
    all.push_back(anonymousArray(1, nullptr));  // shared: only the number
    all.push_back(reference(SavedKindClass, "game", "point"));
    all.push_back(instance(1, true));
    all.push_back(instance(1, false));
    // Instance 2 appears for the first time inside this bound method, so its fields travel inside
    // the method record.
    SavedValue method = instance(2, true);
    method.kind = SavedKindBoundMethod;
    method.extra = "length";
    all.push_back(method);
    return all;
}

// Fails the current test if the writer failed, but still returns the bytes it has.
std::string encode(std::function<void(SaveStream&)> body) {
    SaveStream s = SaveStream::forWriting();
    body(s);
    EXPECT_FALSE(s.failed()) << s.failReason();
    return s.takeBytes();
}

}  // namespace

TEST(SaveScript, EveryValueKindRoundTripsToTheSameRecordAndBytes) {
    std::vector<SavedValue> values = everyKind();
    std::string bytes = encode([&](SaveStream& s) {
        for (SavedValue& v : values) transfer(s, v);
    });
    SaveStream r = SaveStream::forReading(bytes);
    std::vector<SavedValue> back(values.size());
    for (SavedValue& v : back) transfer(r, v);
    ASSERT_FALSE(r.failed()) << r.failReason() << " at " << r.failOffset();
    // Requires that reading consumed every byte, no more and no fewer.
    EXPECT_TRUE(r.atEnd());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_TRUE(back[i] == values[i]) << "value " << i;
    // Re-encoding the decoded records must reproduce the bytes, including the first-versus-later
    // occurrence split for arrays and instances.
    std::string again = encode([&](SaveStream& s) {
        for (SavedValue& v : back) transfer(s, v);
    });
    EXPECT_EQ(again, bytes);
}

TEST(SaveScript, ScriptStateRoundTrips) {
    SavedScriptState state;
    // The second field is false for this plain variable and true for the `[]` array below.
    state.variables.push_back({"door_open", false, SavedValue::numberValue(1), {}});
    SavedNamedValue array{"seen[]", true, {}, {}};
    array.contents.count = 3;
    array.contents.entries.push_back({2, SavedValue::textValue("x")});
    state.variables.push_back(array);
    state.memberMaps.push_back({"seen[]", 0, {{"size", SavedValue::numberValue(3)}}});
    SavedTask task;
    // The low value 2 is combined with three named flag bits, so both parts must survive the round
    // trip.
    task.flags = 2 | kTaskBlockerChanged | kTaskHandlerChanged | kTaskHovered;
    task.blocker = reference(SavedKindTask, "shore", "first");
    task.handler = reference(SavedKindFunction, "shore", "on_take");
    task.variables.push_back({"tries", SavedValue::numberValue(4)});
    task.copies.push_back({"lamp_1", 1, {}});
    task.copies.back().task.flags = 9 | kTaskRuntimeCopy;
    state.tasks.push_back({"take", task});
    state.signals.push_back({"ring", 1234, {{"count", SavedValue::numberValue(2)}}});
    state.functions.push_back({"fx", {{"calls", SavedValue::numberValue(5)}}});
    SavedDeferredCall call;
    call.due = 99;
    call.function = reference(SavedKindFunction, "shore", "later");
    call.arguments = {SavedValue::numberValue(1), SavedValue::textValue("two")};
    state.deferredCalls.push_back(call);
    // No function is set here; this deferred call targets a method bound to instance 1 instead.
    SavedDeferredCall methodCall;
    methodCall.method = instance(1, true);
    methodCall.method.kind = SavedKindBoundMethod;
    methodCall.method.extra = "step";
    state.deferredCalls.push_back(methodCall);

    std::string bytes = encode([&](SaveStream& s) { transfer(s, state); });
    SaveStream r = SaveStream::forReading(bytes);
    SavedScriptState back;
    transfer(r, back);
    ASSERT_FALSE(r.failed()) << r.failReason();
    EXPECT_TRUE(back == state);
    EXPECT_EQ(encode([&](SaveStream& s) { transfer(s, back); }), bytes);
}

TEST(SaveScript, DamagedValuesAreRefused) {
    // Unlike encode, this does not require the writer to succeed, since the bytes are damaged on
    // purpose.
    auto bytesOf = [](std::function<void(SaveStream&)> body) {
        SaveStream s = SaveStream::forWriting();
        body(s);
        return s.takeBytes();
    };
    auto put = [](SaveStream& s, std::initializer_list<int> ints) {
        for (int i : ints) {
            int32_t v = i;
            s.integer(v);
        }
    };
    auto byteOut = [](SaveStream& s, uint8_t b) { s.byte(b); };
    auto textOut = [](SaveStream& s, std::string t) { s.text(t); };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each array case writes kind, scene text, prefix byte and name, then integers: the number,
    // the count, and (index, value) pairs ended by index 0. For example, "entry index past the
    // count" writes count 3 with an entry at index 4.
    const Case cases[] = {
        {"unknown kind", bytesOf([&](SaveStream& s) { byteOut(s, 2); })},
        {"kind above the known ones", bytesOf([&](SaveStream& s) { byteOut(s, 78); })},
        {"table index 10", bytesOf([&](SaveStream& s) {
             byteOut(s, SavedKindArray);
             textOut(s, "s");
             byteOut(s, 10);
             textOut(s, "a[]");
             put(s, {0});
         })},
        {"anonymous number skips ahead", bytesOf([&](SaveStream& s) {
             byteOut(s, SavedKindArray);
             textOut(s, "");
             byteOut(s, 0x40);
             textOut(s, "a[]");
             // The first anonymous array in the stream carries number 2, skipping 1.
             put(s, {2});
         })},
        {"entry index past the count", bytesOf([&](SaveStream& s) {
             byteOut(s, SavedKindArray);
             textOut(s, "");
             byteOut(s, 0x40);
             textOut(s, "a[]");
             put(s, {1, 3, 4});
             byteOut(s, 0);
             put(s, {0});
         })},
        {"entry indexes repeat", bytesOf([&](SaveStream& s) {
             byteOut(s, SavedKindArray);
             textOut(s, "");
             byteOut(s, 0x40);
             textOut(s, "a[]");
             put(s, {1, 3, 2});
             byteOut(s, 0);
             put(s, {2});
             byteOut(s, 0);
             put(s, {0});
         })},
        {"array count past the limit", bytesOf([&](SaveStream& s) {
             byteOut(s, SavedKindArray);
             textOut(s, "");
             byteOut(s, 0x40);
             textOut(s, "a[]");
             // A count of 65536 is refused, while the round-trip test accepts 40000.
             put(s, {1, 65536, 0});
         })},
        {"instance number 0", bytesOf([&](SaveStream& s) {
             byteOut(s, SavedKindInstance);
             textOut(s, "game");
             textOut(s, "c");
             // Instance numbers start at 1, so 0 is refused.
             put(s, {0});
         })},
    };
    for (const Case& c : cases) {
        SaveStream r = SaveStream::forReading(c.bytes);
        SavedValue v;
        transfer(r, v);
        EXPECT_TRUE(r.failed()) << c.what;
    }
}

TEST(SaveScript, NestingBombsEndAtTheCap) {
    // Anonymous arrays each holding the next one, deeper than the cap.
    SaveStream s = SaveStream::forWriting();
    // Each of the 40 levels writes one array with count 1 and a single entry at index 1, and the
    // next level follows at once as that entry's value. The reader must stop on depth before it
    // reaches the unterminated end.
    for (int depth = 1; depth <= 40; ++depth) {
        uint8_t kind = SavedKindArray, prefix = 0x40;
        std::string none, name = "a[]";
        int32_t number = depth, count = 1, index = 1;
        s.byte(kind);
        s.text(none, true);
        s.byte(prefix);
        s.text(name);
        s.integer(number);
        s.integer(count);
        s.integer(index);
    }
    SaveStream r = SaveStream::forReading(s.takeBytes());
    SavedValue v;
    transfer(r, v);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.failReason(), "values nest too deeply");

    // the writer refuses the same depth
    SavedValue deep = SavedValue::numberValue(1);
    // Built from the innermost level outward, so that numbers 1 to 40 appear in order from the
    // outside. That leaves depth as the only fault.
    for (int depth = 40; depth >= 1; --depth) {
        auto contents = std::make_shared<SavedArrayContents>();
        contents->count = 1;
        contents->entries.push_back({1, deep});
        deep = anonymousArray(depth, contents);
    }
    SaveStream w = SaveStream::forWriting();
    transfer(w, deep);
    EXPECT_TRUE(w.failed());
}

TEST(SaveScript, TaskRecordsRefuseStatesAndCopyBytesOutOfRange) {
    // A stream holding nothing but one flag byte, 10 or 15, is read as a task and must fail.
    for (uint8_t flags : {uint8_t{10}, uint8_t{15}}) {
        SaveStream w = SaveStream::forWriting();
        w.byte(flags);
        SaveStream r = SaveStream::forReading(w.takeBytes());
        SavedTask t;
        transfer(r, t, false);
        EXPECT_TRUE(r.failed()) << int(flags);
    }
    // 32 arguments of a deferred call
    SavedScriptState state;
    SavedDeferredCall call;
    // A deferred call with 32 arguments is refused on writing.
    call.arguments.assign(32, SavedValue::numberValue(1));
    state.deferredCalls.push_back(call);
    SaveStream w = SaveStream::forWriting();
    transfer(w, state);
    EXPECT_TRUE(w.failed());
}
