/*
 * Keeps the runtime's list of script texts and compiles a scene from them. getSource returns an
 * already loaded source by atom identity, or reads the first candidate file that exists and
 * registers it through addSource. compileScene compiles the common scripts around the scene's own
 * script into its top-level block, then calls declare.
 */
#include "script/sources.h"

#include "core/files/resource.h"
#include "platform/log.h"
#include "script/compiler.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/names.h"

namespace mengine {

ScriptSource* addSource(ScriptRuntime& rt, Atom* name, std::string text) {
    // The list never grows past its fixed size.
    if (rt.sources.size() >= kMaxSources) return nullptr;
    ScriptSource& source = rt.sources.emplace_back();
    // Interned permanently so the stored atom outlives the caller's and getSource can match it by
    // address.
    source.name = atoms().internPermanent(name->view());
    source.text = std::move(text);
    return &source;
}

ScriptSource* getSource(ScriptRuntime& rt, Atom* name, const std::string& folder) {
    for (ScriptSource& s : rt.sources)
        if (s.name == name) return &s;
    if (rt.sources.size() >= kMaxSources) {
        // Loading goes on without this script.
        report(LogError, "Engine", "too many scripts in project - maximum is 512!");
        return nullptr;
    }
    std::string file(name->text, static_cast<size_t>(name->length));
    const std::string candidates[] = {
        folder + "/" + file + ".script",
        "data/_interface/_scripts/" + file + ".script",
        "tools/data/_interface/_scripts/" + file + ".script",
    };
    for (const std::string& path : candidates) {
        // An empty folder skips the scene-folder path, which would otherwise become
        // "/name.script".
        if (folder.empty() && &path == &candidates[0]) continue;
        std::string text;
        // The first readable path wins; when none is readable nothing is added and the caller gets
        // nullptr.
        if (resources().readText(path, text)) return addSource(rt, name, std::move(text));
    }
    return nullptr;
}

namespace {

void compileNamed(ScriptRuntime& rt, ScriptObject* so, Atom* name, bool reportMissing) {
    ScriptSource* source = getSource(rt, name, so->folder);
    if (!source) {
        if (reportMissing) report(LogError, "Script", "script '%s' does not exist!", name->text);
        return;
    }
    // Counts every compilation of this shared source, one per scene that asks for it.
    ++source->useCount;
    compileSource(rt, so, source->name, source->text, nullptr, so->topLevel, 1);
}

}  // namespace

void compileScene(ScriptRuntime& rt, ScriptObject* so, bool withCommonScripts) {
    // compiled is set only at the end, so a second call for the same script object returns at
    // once.
    if (!so || so->compiled) return;
    ContextGuard guard(rt);
    enterScriptObject(rt, so);
    if (withCommonScripts) compileNamed(rt, so, nm::common_all, true);
    if (so->ownScriptKnown) {
        // Read by the scene layer from the scene's own folder; never shared.
        if (so->hasOwnScript)
            compileSource(rt, so, so->ownScriptName ? so->ownScriptName : so->name, so->ownScript, nullptr,
                          so->topLevel, 1);
    } else {
        // A scene named with a dot uses the script named after the last part.
        std::string_view own = so->name->view();
        // Example: a scene named "a.b.room" looks for the script "room".
        size_t dot = own.rfind('.');
        if (dot != std::string_view::npos) own = own.substr(dot + 1);
        // A missing own script is not reported, unlike the common scripts.
        compileNamed(rt, so, atoms().internPermanent(own), false);
    }
    if (withCommonScripts) compileNamed(rt, so, nm::common_all_post, true);
    declare(rt, so);
    so->compiled = true;
}

}  // namespace mengine
