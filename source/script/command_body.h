// The body of a built-in command or native function. Commands of the script
// layer are plain functions. A higher layer's commands work on that layer's
// state (the scene registry, the game flow, the pointer, the inventory): the
// layer hands its state over, typed, when it registers them, and each call
// receives it as its first argument.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace mengine {

class ScriptRuntime;
struct Value;

using NativeFunction = uint32_t (*)(ScriptRuntime& runtime, Value* args, int given);

// Base of every state a layer hands to its commands.
struct CommandContext {};

using BoundFunction = uint32_t (*)(CommandContext& state, ScriptRuntime& runtime, Value* args, int given);

struct CommandBody {
    NativeFunction plain = nullptr;
    BoundFunction bound = nullptr;  // set together with state
    CommandContext* state = nullptr;

    CommandBody() = default;
    // Plain functions (and lambdas without captures) convert.
    template <class F>
        requires std::convertible_to<F, NativeFunction>
    CommandBody(F function) : plain(function) {}  // NOLINT(google-explicit-constructor)
    CommandBody(BoundFunction function, CommandContext& context) : bound(function), state(&context) {}

    explicit operator bool() const { return plain || bound; }
    bool operator==(std::nullptr_t) const { return !plain && !bound; }
    bool operator==(const CommandBody&) const = default;
    uint32_t operator()(ScriptRuntime& runtime, Value* args, int given) const {
        return bound ? bound(*state, runtime, args, given) : plain(runtime, args, given);
    }
};

// The state type of a command written as uint32_t f(State&, ScriptRuntime&, Value*, int).
template <class F>
struct CommandStateOf;
template <class State>
struct CommandStateOf<uint32_t (*)(State&, ScriptRuntime&, Value*, int)> {
    using type = State;
};

template <auto Command>
uint32_t callWithState(CommandContext& state, ScriptRuntime& runtime, Value* args, int given) {
    using State = typename CommandStateOf<decltype(Command)>::type;
    return Command(static_cast<State&>(state), runtime, args, given);
}

// A command bound to its layer's state: bindState<cmdShow>(registry).
template <auto Command>
CommandBody bindState(typename CommandStateOf<decltype(Command)>::type& state) {
    static_assert(__is_base_of(CommandContext, typename CommandStateOf<decltype(Command)>::type),
                  "a command's state derives from CommandContext");
    return CommandBody(&callWithState<Command>, state);
}

}  // namespace mengine
