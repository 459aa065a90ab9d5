/*
 * Gives scripts three commands that start downloads: text, a picture for an element, or a file in
 * the per-user folder. Each command builds a pending record from its operands, hands a request to
 * the download manager, and keeps the record; a collector root marks the record's script values so
 * they outlive the call. Once per frame, deliverDownloads polls the manager and posts progress
 * calls. For finished downloads it removes the record and posts its done call, after first
 * registering pictures as assets and giving them to their element. Refusals post a done call with
 * kDownloadRefused through the same posted-call path.
 */
#include "game/download_commands.h"

#include <algorithm>

#include "core/assets/asset_manager.h"
#include "core/assets/downloaded_image.h"
#include "platform/log.h"
#include "platform/user_folder.h"
#include "scene/element.h"
#include "scene/element_commands.h"
#include "script/collector.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

// Only functions and bound methods are called back; any other value given as a callback is ignored
// without a report.
bool isCallable(const Value& v) { return v.kind() == KindFunction || v.kind() == KindBoundMethod; }

// An operand the script did not give becomes an empty value.
Value argOrEmpty(const Value* args, int given, int i) { return i < given ? args[i] : Value(); }

// A done call through the same list the workers' results take, so scripts
// see every outcome alike: in a later tick, never in the middle of the
// command.
void postDone(ScriptRuntime& rt, const PendingDownload& d, int code, const std::string* text) {
    if (!isCallable(d.done)) return;
    PostedCall call;
    call.callee = d.done;
    // The arguments are the tag and the code, plus an empty third slot when text is given; the
    // text itself travels as a string with textSlot pointing at that slot.
    call.args = {d.tag, Value::makeNumber(code)};
    if (text) {
        call.args.push_back(Value());
        call.hasText = true;
        call.textSlot = 2;
        call.text = *text;
    }
    rt.postCall(std::move(call));
}

void postProgress(ScriptRuntime& rt, const PendingDownload& d, const DownloadProgress& p) {
    if (!isCallable(d.progress)) return;
    PostedCall call;
    call.callee = d.progress;
    call.args = {d.tag, Value::makeNumber(static_cast<double>(p.received)),
                 Value::makeNumber(static_cast<double>(p.total))};
    rt.postCall(std::move(call));
}

// A refused download is reported as a warning and answered with kDownloadRefused; nothing is kept
// pending for it.
void refuse(DownloadCommands& s, const PendingDownload& d, const char* why) {
    report(LogWarning, "Download", "download of '%s' refused: %s", d.url.c_str(), why);
    postDone(*s.rt, d, kDownloadRefused, nullptr);
}

void startDownload(DownloadCommands& s, PendingDownload d, DownloadRequest request) {
    // An id of 0 from the manager means the request was not queued.
    if (!s.manager) return refuse(s, d, "downloads are not available");
    request.url = d.url;
    d.id = s.manager->start(std::move(request));
    if (d.id == 0) return refuse(s, d, "too many downloads are waiting");
    // Only accepted downloads are kept pending, so deliverDownloads can match results by id.
    s.pending.push_back(std::move(d));
}

// The address as the script gave it, encoded; empty when there is none.
std::string addressOf(const Value* args, int given) {
    Atom* url = argText(args, given, 0);
    // An empty or missing first operand gives an empty address, and each command then returns
    // without starting anything or posting a done call.
    return url && url->length > 0 ? encodeDownloadAddress(url->view()) : std::string();
}

// A download's address, then its done and progress callbacks and tag from
// operand `first` on (an image names its element before them).
PendingDownload downloadFromArgs(const Value* args, int given, DownloadKind kind, int first) {
    PendingDownload d;
    d.url = addressOf(args, given);
    d.kind = kind;
    d.done = argOrEmpty(args, given, first);
    d.progress = argOrEmpty(args, given, first + 1);
    d.tag = argOrEmpty(args, given, first + 2);
    return d;
}

uint32_t cmdUrlGet(DownloadCommands& s, ScriptRuntime&, Value* args, int given) {
    PendingDownload d = downloadFromArgs(args, given, DownloadKind::Text, 1);
    if (d.url.empty()) return 0;
    startDownload(s, std::move(d), DownloadRequest{DownloadKind::Text, {}, {}, false});
    return 0;
}

uint32_t cmdUrlGetImage(DownloadCommands& s, ScriptRuntime&, Value* args, int given) {
    // The element operand sits at 1, so the callbacks and tag start at operand 2.
    PendingDownload d = downloadFromArgs(args, given, DownloadKind::Image, 2);
    if (d.url.empty()) return 0;
    d.element = argOrEmpty(args, given, 1);
    startDownload(s, std::move(d), DownloadRequest{DownloadKind::Image, {}, {}, false});
    return 0;
}

uint32_t cmdUrlGetFile(DownloadCommands& s, ScriptRuntime&, Value* args, int given) {
    PendingDownload d = downloadFromArgs(args, given, DownloadKind::File, 1);
    if (d.url.empty()) return 0;
    // argText is non-null here because addressOf found a non-empty text in the same operand.
    Atom* url = argText(args, given, 0);
    std::string why;
    // The file name is taken from the address as the script gave it, not the encoded one, and is
    // checked against saveExtensions; why fills in the refusal text.
    const std::string name = downloadFileName(url->view(), s.saveExtensions, why);
    if (name.empty()) return refuse(s, d, ("the file name is " + why).c_str()), 0;
    if (s.userFolder.empty()) return refuse(s, d, "there is no per-user folder"), 0;
    const std::string target = s.userFolder + "/" + name;
    // The target is refused if it resolves outside the per-user folder or passes through a link
    // below it.
    if (!checkStaysInside(s.userFolder, target, "a downloaded file")) return refuse(s, d, "outside the per-user folder"), 0;
    if (hasLinkBelowUserFolder(target)) return refuse(s, d, "a link in the per-user folder"), 0;
    startDownload(s, std::move(d), DownloadRequest{DownloadKind::File, {}, target, true});
    return 0;
}

// The element still exists when its value still points at an element in use.
Element* liveElement(const Value& v) {
    // The download may end after the element is gone; the value then gives null and the picture is
    // only registered.
    Element* e = elementOf(v);
    return e && e->inUse ? e : nullptr;
}

void giveElementImage(Element& e, MImageAsset* image) {
    // The texture is released before the picture changes and taken again only if the element held
    // one before, so an element without a texture does not gain one here.
    const bool held = e.textureHeld;
    releaseElementTexture(e);
    e.imageSource = nullptr;
    if (e.definition) {
        e.definition->image = image;
        e.definition->width = static_cast<float>(image->width());
        e.definition->height = static_cast<float>(image->height());
    }
    if (held) acquireElementTexture(e, true);
    e.flags |= kElementChanged;
    e.dirty = true;
}

// Registers the picture under its address (a second download of the same
// address replaces the picture) and gives it to the element; false when it
// is no picture.
bool takeImage(DownloadCommands& s, const PendingDownload& d, const DownloadResult& r) {
    // Both the declared type and an actual decode must pass: "image/png" with bytes that do not
    // decode is refused.
    if (r.contentType.rfind("image/", 0) != 0 || !downloadedImageDecodes(r.body, r.contentType)) {
        report(LogWarning, "Download", "'%s' is no picture this engine can show (type '%s')", d.url.c_str(),
               r.contentType.c_str());
        return false;
    }
    AssetManager* assets = currentAssetManager();
    // Without an asset manager, the picture counts as taken but is neither kept nor shown.
    if (!assets) return true;
    std::string name = r.effectiveUrl.empty() ? std::string() : r.effectiveUrl;
    MAsset* existing = name.empty() ? nullptr : assets->find(AssetImage, name);
    auto* image = dynamic_cast<MDownloadedImageAsset*>(existing);
    // An address that already names one of the game's own pictures is not reused, and neither is
    // an empty address; a counted name such as IMAGE_1 or IMAGE_2 is used instead.
    if (existing && !image) name.clear();  // the name belongs to a picture of the game
    if (name.empty()) name = "IMAGE_" + std::to_string(++s.imageCounter);
    if (image) {
        image->replaceBytes(r.body);
    } else {
        MAsset* made = assets->getOrCreate(AssetImage, name, [&r](const std::string& path) {
            return std::make_unique<MDownloadedImageAsset>(path, r.body);
        });
        image = dynamic_cast<MDownloadedImageAsset*>(made);
        if (!image) return false;
        // A newly made asset is loaded before any element gets it.
        if (!image->isLoaded()) image->load();
    }
    if (Element* e = liveElement(d.element)) giveElementImage(*e, image);
    return true;
}

void finish(DownloadCommands& s, const PendingDownload& d, DownloadResult& r) {
    int code = r.code;
    if (code != kDownloadOk)
        report(LogInfo, "Download", "download of '%s' ended with code %d", d.url.c_str(), code);
    // A picture that cannot be taken turns a successful download into a refusal for the script.
    if (code == kDownloadOk && d.kind == DownloadKind::Image && !takeImage(s, d, r)) code = kDownloadRefused;
    // Only a successful text download passes its body to the done call.
    const bool withText = d.kind == DownloadKind::Text && code == kDownloadOk;
    postDone(*s.rt, d, code, withText ? &r.body : nullptr);
}

}  // namespace

void installDownloadCommands(DownloadCommands& s, ScriptRuntime& rt) {
    s.rt = &rt;
    registerNative(rt, "url_get", bindState<cmdUrlGet>(s), 4);
    registerNative(rt, "url_get_image", bindState<cmdUrlGetImage>(s), 5);
    registerNative(rt, "url_get_file", bindState<cmdUrlGetFile>(s), 4);
    // The pending records' values are reachable only from this list, so the root keeps the
    // collector from freeing callbacks, tags and elements while a download runs.
    rt.host.roots.push_back([&s](Collector& c) {
        for (const PendingDownload& d : s.pending)
            for (const Value* v : {&d.done, &d.progress, &d.tag, &d.element}) c.markValue(*v);
    });
}

void deliverDownloads(DownloadCommands& s, int64_t frame) {
    // A second call in the same frame returns at once, so the manager is polled at most once per
    // frame.
    if (!s.manager || !s.rt || frame == s.lastDeliveredFrame) return;
    s.lastDeliveredFrame = frame;
    s.manager->poll(s.progressScratch, s.finishedScratch);
    auto find = [&s](uint64_t id) {
        return std::find_if(s.pending.begin(), s.pending.end(), [id](const PendingDownload& d) { return d.id == id; });
    };
    for (const DownloadProgress& p : s.progressScratch)
        if (auto it = find(p.id); it != s.pending.end()) postProgress(*s.rt, *it, p);
    for (DownloadResult& r : s.finishedScratch) {
        auto it = find(r.id);
        if (it == s.pending.end()) continue;
        // Each result ends its pending record: the record is moved out and erased before finish
        // posts the done call.
        const PendingDownload d = std::move(*it);
        s.pending.erase(it);
        finish(s, d, r);
    }
}

}  // namespace mengine
