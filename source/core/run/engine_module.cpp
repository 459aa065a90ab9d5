/*
 * Keeps the engine-module factories in a function-local static list, so it exists before the first
 * registration; registering appends to it and clearing empties it.
 */
#include "core/run/engine_module.h"

namespace mengine {
namespace {
std::vector<EngineModuleFactory>& factories() {
    static std::vector<EngineModuleFactory> list;
    return list;
}
}  // namespace

void registerEngineModule(EngineModuleFactory factory) { factories().push_back(std::move(factory)); }
const std::vector<EngineModuleFactory>& engineModuleFactories() { return factories(); }
void clearEngineModules() { factories().clear(); }

}  // namespace mengine
