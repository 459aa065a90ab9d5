// The skeleton JSON reader. Every reference is resolved and every count
// checked here, so that posing, animating and drawing never test again.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/skeleton/skeleton_data.h"
#include "platform/log.h"

namespace mengine {

namespace {

using Json = rapidjson::Value;

// Every number read is bounded by this value, so later float math on coordinates, angles and times
// stays finite. A larger magnitude fails the read instead of being stored.
constexpr double kMaxMagnitude = 1e7;  // coordinates, angles, times

// Holds the state of one read: the output data, the first failure reason, counters checked against
// the caps, and name-to-index maps. Those maps gain bones, slots and attachments as they are
// accepted, so a later section can only name what an earlier one added. read() runs the sections
// in a fixed order that depends on this.
struct SkeletonReader {
    const Atlas& atlas;
    SkeletonData& data;
    std::string& reason;
    const std::string& path;
    // Counts keys across all timelines of all animations, checked against kMaxKeysTotal.
    size_t keys = 0;
    size_t drawOrderEntries = 0;  // a draw-order key holds one entry per slot
    // Names looked up by hash: a file may name many thousands of them.
    std::unordered_map<std::string_view, int> regionIndex{};
    std::unordered_map<std::string, int> boneIndex{}, slotIndex{};
    std::vector<std::unordered_map<std::string, int>> attachmentIndex{};

    int findBone(const char* name) const {
        auto it = boneIndex.find(name);
        return it == boneIndex.end() ? -1 : it->second;
    }
    int findSlot(const char* name) const {
        auto it = slotIndex.find(name);
        return it == slotIndex.end() ? -1 : it->second;
    }

    int findRegion(std::string_view name) {
        // The map is built on first use. Walking the regions backwards lets a lower index
        // overwrite a higher one of the same name, so the first region of a name wins.
        if (regionIndex.empty())
            for (size_t i = atlas.regions.size(); i-- > 0;) regionIndex[atlas.regions[i].name] = static_cast<int>(i);
        auto it = regionIndex.find(name);
        return it == regionIndex.end() ? -1 : it->second;
    }
    int findAttachment(int slot, const char* name) {
        // slot must be a valid slot index, and the per-slot maps exist only after skins() has
        // sized attachmentIndex.
        auto it = attachmentIndex[slot].find(name);
        return it == attachmentIndex[slot].end() ? -1 : it->second;
    }
    // Each of the two warnings is printed at most once per file, whatever the number of
    // occurrences.
    bool reportedSkipped = false, reportedUnapplied = false;

    bool fail(std::string text) {
        // Only the first failure's text is kept; a later fail leaves the reason unchanged and just
        // returns false.
        if (reason.empty()) reason = std::move(text);
        return false;
    }

    void skippedKind(const char* kind) {
        if (reportedSkipped) return;
        reportedSkipped = true;
        report(LogWarning, "MSpineAsset", "attachments of kind %s (and other unsupported kinds) are skipped: %s",
               kind, path.c_str());
    }
    void notApplied(const char* what) {
        if (reportedUnapplied) return;
        reportedUnapplied = true;
        report(LogWarning, "MSpineAsset", "%s (and constraints, events, deform keys) are not applied: %s", what,
               path.c_str());
    }

    // A number member, or fallback when it is absent; anything else fails.
    bool number(const Json& object, const char* key, float& out, float fallback) {
        // A null member counts as absent and yields the fallback, so "x": null gives 0 for a bone.
        out = fallback;
        auto it = object.FindMember(key);
        if (it == object.MemberEnd() || it->value.IsNull()) return true;
        if (!it->value.IsNumber()) return fail(std::string("'") + key + "' is not a number");
        const double v = it->value.GetDouble();
        // NaN, infinities and values above 1e7 in magnitude fail instead of being clamped.
        if (!std::isfinite(v) || std::fabs(v) > kMaxMagnitude) return fail(std::string("'") + key + "' is out of range");
        out = static_cast<float>(v);
        return true;
    }

    // A text member; absent gives fallback (which may be nullptr).
    bool text(const Json& object, const char* key, const char*& out, const char* fallback) {
        out = fallback;
        auto it = object.FindMember(key);
        if (it == object.MemberEnd() || it->value.IsNull()) return true;
        if (!it->value.IsString()) return fail(std::string("'") + key + "' is not a text");
        // out points into the parsed document's storage and is valid only while that document
        // lives.
        out = it->value.GetString();
        return true;
    }

    bool colour(const char* hex, SlotColour& out) {
        const size_t n = std::strlen(hex);
        // Six digits give RGB with alpha left at 1; eight give RGBA. For example, "ff000080"
        // becomes 1, 0, 0, 128/255 ≈ 0.502.
        if (n != 6 && n != 8) return fail(std::string("bad colour '") + hex + "'");
        float channels[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < n / 2; ++i) {
            int value = 0;
            for (size_t k = 0; k < 2; ++k) {
                const char c = hex[2 * i + k];
                int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (digit < 0) return fail(std::string("bad colour '") + hex + "'");
                value = value * 16 + digit;
            }
            channels[i] = value / 255.0f;
        }
        out = SlotColour{channels[0], channels[1], channels[2], channels[3]};
        return true;
    }

    bool bones(const Json& root) {
        auto it = root.FindMember("bones");
        // At least one bone is required, and the first must be the root.
        if (it == root.MemberEnd() || !it->value.IsArray() || it->value.Empty()) return fail("no bones");
        if (it->value.Size() > kMaxSkeletonBones) return fail("too many bones");
        for (const Json& b : it->value.GetArray()) {
            if (!b.IsObject()) return fail("a bone is not an object");
            BoneData bone;
            const char *name = nullptr, *parent = nullptr, *transform = nullptr;
            if (!text(b, "name", name, nullptr) || !text(b, "parent", parent, nullptr) ||
                !text(b, "transform", transform, "normal"))
                return false;
            if (!name) return fail("a bone without a name");
            // Bone names must be unique; a repeated name fails instead of shadowing the first.
            if (findBone(name) >= 0) return fail(std::string("bone ") + name + " twice");
            bone.name = name;
            // findBone sees only bones already added, so a parent must come earlier in the list.
            // This keeps each parent index below its bone's, and only the first bone may go
            // without a parent.
            if (parent) {
                bone.parent = findBone(parent);
                if (bone.parent < 0) return fail(std::string("bone ") + name + " has an unknown parent");
            } else if (!data.bones.empty()) {
                return fail(std::string("bone ") + name + " has no parent");
            }
            if (!number(b, "x", bone.x, 0) || !number(b, "y", bone.y, 0) || !number(b, "rotation", bone.rotation, 0) ||
                !number(b, "scaleX", bone.scaleX, 1) || !number(b, "scaleY", bone.scaleY, 1) ||
                !number(b, "shearX", bone.shearX, 0) || !number(b, "shearY", bone.shearY, 0))
                return false;
            static constexpr std::pair<const char*, BoneInherit> kModes[] = {
                {"normal", InheritNormal},
                {"onlyTranslation", InheritOnlyTranslation},
                {"noRotationOrReflection", InheritNoRotationOrReflection},
                {"noScale", InheritNoScale},
                {"noScaleOrReflection", InheritNoScaleOrReflection},
            };
            bool known = false;
            // The mode words are distinct, so at most one matches and no break is needed.
            for (const auto& [word, mode] : kModes)
                if (std::strcmp(word, transform) == 0) bone.inherit = mode, known = true;
            if (!known) return fail(std::string("unknown transform mode ") + transform);
            // The older flags: either one off narrows what is inherited.
            auto flag = [&b](const char* key) {
                auto f = b.FindMember(key);
                return f == b.MemberEnd() || !f->value.IsBool() || f->value.GetBool();
            };
            // These flags override the transform word. Rotation off with scale on gives
            // NoRotationOrReflection; both off give OnlyTranslation; only scale off gives NoScale.
            if (!flag("inheritRotation")) bone.inherit = flag("inheritScale") ? InheritNoRotationOrReflection
                                                                               : InheritOnlyTranslation;
            else if (!flag("inheritScale")) bone.inherit = InheritNoScale;
            boneIndex.emplace(bone.name, static_cast<int>(data.bones.size()));
            data.bones.push_back(std::move(bone));
        }
        return true;
    }

    bool slots(const Json& root) {
        auto it = root.FindMember("slots");
        // Slots are optional; without them the skin stays empty and no attachments can be read.
        if (it == root.MemberEnd()) return true;
        if (!it->value.IsArray()) return fail("slots is not a list");
        if (it->value.Size() > kMaxSkeletonSlots) return fail("too many slots");
        for (const Json& s : it->value.GetArray()) {
            if (!s.IsObject()) return fail("a slot is not an object");
            SlotData slot;
            const char *name = nullptr, *bone = nullptr, *colourText = nullptr, *blend = nullptr;
            if (!text(s, "name", name, nullptr) || !text(s, "bone", bone, nullptr) ||
                !text(s, "color", colourText, nullptr) || !text(s, "blend", blend, "normal"))
                return false;
            if (!name || !bone) return fail("a slot without a name or bone");
            if (findSlot(name) >= 0) return fail(std::string("slot ") + name + " twice");
            slot.name = name;
            slot.bone = findBone(bone);
            if (slot.bone < 0) return fail(std::string("slot ") + name + " has an unknown bone");
            if (colourText && !colour(colourText, slot.colour)) return false;
            // Any other blend word, including unknown ones, stays SlotNormal.
            if (std::strcmp(blend, "additive") == 0) slot.blend = SlotAdditive;
            else if (std::strcmp(blend, "multiply") == 0) slot.blend = SlotMultiply;
            else if (std::strcmp(blend, "screen") == 0) slot.blend = SlotScreen;
            // Slot indexes follow the array order, which setupAttachments relies on when it reads
            // "slots" again by position.
            slotIndex.emplace(slot.name, static_cast<int>(data.slots.size()));
            data.slots.push_back(std::move(slot));
        }
        return true;
    }

    // An absent list leaves out untouched and succeeds. A non-list or one longer than cap fails.
    bool floatList(const Json& object, const char* key, std::vector<float>& out, size_t cap) {
        auto it = object.FindMember(key);
        if (it == object.MemberEnd()) return true;
        if (!it->value.IsArray() || it->value.Size() > cap) return fail(std::string("bad list '") + key + "'");
        out.reserve(it->value.Size());
        for (const Json& v : it->value.GetArray()) {
            if (!v.IsNumber()) return fail(std::string("'") + key + "' holds a non-number");
            const double d = v.GetDouble();
            if (!std::isfinite(d) || std::fabs(d) > kMaxMagnitude) return fail(std::string("'") + key + "' out of range");
            out.push_back(static_cast<float>(d));
        }
        return true;
    }

    bool region(Attachment& a, const Json& j, const AtlasRegion& r) {
        float x, y, rotation, scaleX, scaleY, width, height;
        if (!number(j, "x", x, 0) || !number(j, "y", y, 0) || !number(j, "rotation", rotation, 0) ||
            !number(j, "scaleX", scaleX, 1) || !number(j, "scaleY", scaleY, 1) ||
            !number(j, "width", width, static_cast<float>(r.originalWidth)) ||
            !number(j, "height", height, static_cast<float>(r.originalHeight)))
            return false;
        // The packed part of a trimmed region sits at its offset inside the
        // original rectangle, which the attachment's size covers.
        const float regionScaleX = r.originalWidth > 0 ? width / r.originalWidth * scaleX : 0;
        const float regionScaleY = r.originalHeight > 0 ? height / r.originalHeight * scaleY : 0;
        // The region scale is the attachment size over the original size, times the attachment's
        // scale. For an original of 100×50, a packed part of 80×40 at offset (10,5), a size of
        // 200×100 and scale 1, the region scale is 2. The corners are then left −80, bottom −40,
        // right 80, top 40. A zero original size gives scale 0 and a collapsed quad.
        const float left = -width / 2 * scaleX + r.offsetX * regionScaleX;
        const float bottom = -height / 2 * scaleY + r.offsetY * regionScaleY;
        const float right = left + r.width * regionScaleX;
        const float top = bottom + r.height * regionScaleY;
        // The corners turn about the attachment's origin by its rotation in degrees, then shift by
        // its x and y into bone space.
        const float radians = rotation * static_cast<float>(M_PI / 180);
        const float c = std::cos(radians), s = std::sin(radians);
        const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
        for (int i = 0; i < 4; ++i) {
            a.offsets[2 * i] = corners[2 * i] * c - corners[2 * i + 1] * s + x;
            a.offsets[2 * i + 1] = corners[2 * i] * s + corners[2 * i + 1] * c + y;
        }
        const float u = static_cast<float>(r.x), v = static_cast<float>(r.y);
        // A rotated region fills height × width pixels in the page.
        const float u2 = u + (r.rotated ? r.height : r.width), v2 = v + (r.rotated ? r.width : r.height);
        // v grows downward in page pixels, so the bottom corners take v2.
        const float plain[8] = {u, v2, u, v, u2, v, u2, v2};
        // Turning the picture a quarter clockwise moves its bottom-left to the page's top-left.
        // The corners keep the order bottom-left, top-left, top-right, bottom-right.
        const float turned[8] = {u, v, u2, v, u2, v2, u, v2};  // stored a quarter turn clockwise
        std::memcpy(a.quadUvs, r.rotated ? turned : plain, sizeof a.quadUvs);
        return true;
    }

    bool mesh(Attachment& a, const Json& j, const AtlasRegion& r) {
        std::vector<float> uvs, vertices, triangles;
        if (!floatList(j, "uvs", uvs, 2 * kMaxMeshVertices) ||
            !floatList(j, "vertices", vertices, 2 * 9 * kMaxMeshVertices) ||
            !floatList(j, "triangles", triangles, kMaxMeshIndices))
            return false;
        // Two uv numbers per vertex and three indexes per triangle are required.
        if (uvs.size() % 2 || triangles.size() % 3) return fail("mesh " + a.name + ": odd uv or triangle count");
        a.vertexCount = static_cast<int>(uvs.size() / 2);
        for (float t : triangles) {
            // Indexes must be whole and below vertexCount. Since the uv cap keeps vertexCount at
            // 32768 or less, the uint16_t cast is exact.
            if (t < 0 || t >= a.vertexCount || t != std::floor(t))
                return fail("mesh " + a.name + ": triangle index out of range");
            a.triangles.push_back(static_cast<uint16_t>(t));
        }
        // Equal lengths mean an unweighted mesh: the x, y pairs go straight into weights and bones
        // stays empty.
        if (vertices.size() == uvs.size()) {
            a.weights = std::move(vertices);
        } else {
            // Weighted: per vertex a bone count, then bone, x, y, weight each.
            size_t i = 0;
            for (int vertex = 0; vertex < a.vertexCount; ++vertex) {
                if (i >= vertices.size()) return fail("mesh " + a.name + ": weighted vertices end early");
                // Each vertex needs a whole count from 1 to 64, with room for four numbers per
                // influence. For example, [2, 0,x,y,w, 3,x,y,w] adds 2, 0, 3 to bones and six
                // floats to weights.
                const float count = vertices[i++];
                if (count < 1 || count > 64 || count != std::floor(count) || i + 4 * count > vertices.size())
                    return fail("mesh " + a.name + ": bad weighted vertex layout");
                a.bones.push_back(static_cast<int>(count));
                for (int k = 0; k < static_cast<int>(count); ++k, i += 4) {
                    const float bone = vertices[i];
                    if (bone < 0 || bone >= static_cast<float>(data.bones.size()) || bone != std::floor(bone))
                        return fail("mesh " + a.name + ": bone index out of range");
                    a.bones.push_back(static_cast<int>(bone));
                    a.weights.insert(a.weights.end(), {vertices[i + 1], vertices[i + 2], vertices[i + 3]});
                }
            }
            // Numbers left over after the last vertex also fail, so the weighted layout must cover
            // the list exactly.
            if (i != vertices.size()) return fail("mesh " + a.name + ": weighted vertices do not match the uvs");
        }
        // uvs run over the original picture, top-down; the packed part is
        // where the page holds pixels.
        const float packedTop = static_cast<float>(r.originalHeight - r.offsetY - r.height);
        a.uvs.resize(uvs.size());
        for (size_t k = 0; k < uvs.size(); k += 2) {
            // px and py are pixels from the packed part's top-left. With an original of 100×50,
            // offsetX 10 and packedTop 5, uv (0.5, 0.5) gives (40, 20), which lands at (r.x+40,
            // r.y+20) when not rotated.
            const float px = uvs[k] * r.originalWidth - r.offsetX, py = uvs[k + 1] * r.originalHeight - packedTop;
            // For a rotated region, page x counts back from the packed height and page y follows
            // the picture's x.
            a.uvs[k] = r.rotated ? r.x + (r.height - py) : r.x + px;
            a.uvs[k + 1] = r.rotated ? r.y + px : r.y + py;
        }
        return true;
    }

    bool attachment(int slot, const char* key, const Json& j) {
        // data.skin must already hold one entry per slot; skins() assigns it before any attachment
        // is read.
        SlotAttachments& into = data.skin[slot];
        if (!j.IsObject()) return fail(std::string("attachment ") + key + " is not an object");
        if (into.list.size() >= kMaxAttachmentsPerSlot) return fail("too many attachments in a slot");
        Attachment a;
        a.name = key;
        const char *type = nullptr, *name = nullptr, *regionPath = nullptr;
        // name defaults to the key and path to name; the atlas region is found by path.
        if (!text(j, "type", type, "region") || !text(j, "name", name, key) || !text(j, "path", regionPath, name))
            return false;
        const bool isRegion = std::strcmp(type, "region") == 0;
        // Three type words are read alike as meshes.
        const bool isMesh = std::strcmp(type, "mesh") == 0 || std::strcmp(type, "skinnedmesh") == 0 ||
                            std::strcmp(type, "weightedmesh") == 0;
        if (isRegion || isMesh) {
            a.region = findRegion(regionPath);
            if (a.region < 0) return fail(std::string("region ") + regionPath + " is not in the atlas");
            const AtlasRegion* r = &atlas.regions[a.region];
            a.kind = isRegion ? AttachmentRegion : AttachmentMesh;
            if (!(isRegion ? region(a, j, *r) : mesh(a, j, *r))) return false;
        } else if (std::strcmp(type, "boundingbox") == 0) {
            a.kind = AttachmentBoundingBox;  // read for its name; never drawn
        } else {
            a.kind = AttachmentOther;
            // Unsupported kinds keep their name so slots and attachment keys can still refer to
            // them. They are warned about once and never drawn.
            skippedKind(type);
        }
        // emplace keeps the first index of a name while the list keeps every entry, so lookups by
        // name resolve to the first one.
        attachmentIndex[slot].emplace(a.name, static_cast<int>(into.list.size()));  // the first of a name wins
        into.list.push_back(std::move(a));
        return true;
    }

    bool skinAttachments(const Json& slotsOfSkin) {
        if (!slotsOfSkin.IsObject()) return fail("the default skin is not an object");
        for (auto& slotEntry : slotsOfSkin.GetObject()) {
            // A skin naming a slot the slots section did not declare fails the whole read.
            const int slot = findSlot(slotEntry.name.GetString());
            if (slot < 0) return fail(std::string("skin names unknown slot ") + slotEntry.name.GetString());
            if (!slotEntry.value.IsObject()) return fail("a skin slot is not an object");
            for (auto& att : slotEntry.value.GetObject())
                if (!attachment(slot, att.name.GetString(), att.value)) return false;
        }
        return true;
    }

    bool skins(const Json& root) {
        // One skin entry and one name map per slot are made even without "skins", so skin[slot]
        // and attachmentIndex[slot] always exist.
        data.skin.assign(data.slots.size(), SlotAttachments{});
        attachmentIndex.assign(data.slots.size(), {});
        auto it = root.FindMember("skins");
        if (it == root.MemberEnd()) return true;
        // Two layouts are accepted: an object keyed by skin name, or a list of skins with "name"
        // and "attachments". Only "default" is read from either.
        if (it->value.IsObject()) {
            auto def = it->value.FindMember("default");
            return def == it->value.MemberEnd() || skinAttachments(def->value);
        }
        if (!it->value.IsArray()) return fail("skins is neither object nor list");
        for (const Json& skin : it->value.GetArray()) {
            if (!skin.IsObject()) return fail("a skin is not an object");
            auto name = skin.FindMember("name");
            // List entries without a text name, or with any other name, are skipped without error.
            if (name == skin.MemberEnd() || !name->value.IsString() || std::strcmp(name->value.GetString(), "default"))
                continue;
            auto atts = skin.FindMember("attachments");
            if (atts != skin.MemberEnd() && !skinAttachments(atts->value)) return false;
        }
        return true;
    }

    bool setupAttachments(const Json& root) {
        if (data.slots.empty()) return true;
        // slots() accepted every element of "slots" as an object, in order, so position i here
        // matches data.slots[i].
        const Json& list = root["slots"];
        for (size_t i = 0; i < data.slots.size(); ++i) {
            auto it = list[static_cast<rapidjson::SizeType>(i)].FindMember("attachment");
            if (it == list[static_cast<rapidjson::SizeType>(i)].MemberEnd() || it->value.IsNull()) continue;
            if (!it->value.IsString()) return fail("a slot's attachment is not a text");
            // Only the default skin is searched, so a set-up name that is not there fails the
            // read.
            data.slots[i].attachment = findAttachment(static_cast<int>(i), it->value.GetString());
            if (data.slots[i].attachment < 0)
                return fail("slot " + data.slots[i].name + " names unknown attachment " + it->value.GetString());
        }
        return true;
    }

    bool curve(const Json& key, Curve& out) {
        auto it = key.FindMember("curve");
        if (it == key.MemberEnd()) return true;
        const Json& c = it->value;
        // These defaults apply to members missing from the numeric form: c2 0, c3 1, c4 1.
        float v[4] = {0, 0, 1, 1};
        if (c.IsString()) {
            if (std::strcmp(c.GetString(), "stepped") == 0) out.kind = CurveStepped;
            // Only "stepped" changes the kind.
            return true;  // "linear" and unknown words stay linear
        }
        if (c.IsArray()) {
            if (c.Size() < 4) return fail("a curve list of fewer than four numbers");
            for (rapidjson::SizeType i = 0; i < 4; ++i) {
                if (!c[i].IsNumber() || !std::isfinite(c[i].GetDouble()) || std::fabs(c[i].GetDouble()) > kMaxMagnitude)
                    return fail("a curve holds a non-number or one out of range");
                v[i] = static_cast<float>(c[i].GetDouble());
            }
        } else if (c.IsNumber()) {
            // In the numeric form, "curve" holds cx1 and the siblings c2, c3 and c4 hold the rest.
            if (!number(key, "curve", v[0], 0) || !number(key, "c2", v[1], 0) || !number(key, "c3", v[2], 1) ||
                !number(key, "c4", v[3], 1))
                return false;
        } else {
            return fail("a curve is neither word, list nor number");
        }
        // Control x values stay in 0..1 so that time runs one way.
        out = Curve{CurveBezier, std::clamp(v[0], 0.0f, 1.0f), v[1], std::clamp(v[2], 0.0f, 1.0f), v[3]};
        return true;
    }

    // The keys' shared part: time (ascending) and curve.
    bool keyTime(Timeline& t, const Json& key, Animation& animation) {
        if (!key.IsObject()) return fail("a key is not an object");
        // The count runs across every animation, so one file cannot exceed the cap by spreading
        // keys out.
        if (++keys > kMaxKeysTotal) return fail("too many keys");
        float time;
        if (!number(key, "time", time, 0)) return false;
        // A missing time reads as 0. Equal times are allowed, while negative or decreasing times
        // fail.
        if (time < 0 || (!t.times.empty() && time < t.times.back())) return fail("key times go backwards");
        t.times.push_back(time);
        Curve c;
        if (!curve(key, c)) return false;
        t.curves.push_back(c);
        // An animation's duration is the latest key time of any of its timelines.
        animation.duration = std::max(animation.duration, time);
        return true;
    }

    bool boneTimelines(Animation& animation, const Json& list) {
        if (!list.IsObject()) return fail("animation bones are not an object");
        for (auto& entry : list.GetObject()) {
            const int bone = findBone(entry.name.GetString());
            if (bone < 0) return fail(std::string("animation names unknown bone ") + entry.name.GetString());
            if (!entry.value.IsObject()) return fail("bone timelines are not an object");
            for (auto& tl : entry.value.GetObject()) {
                const std::string_view kind = tl.name.GetString();
                Timeline t;
                t.target = bone;
                if (kind == "rotate") t.kind = TimelineRotate, t.valuesPerKey = 1;
                else if (kind == "translate") t.kind = TimelineTranslate, t.valuesPerKey = 2;
                else if (kind == "scale") t.kind = TimelineScale, t.valuesPerKey = 2;
                else {
                    notApplied("bone timelines other than rotate, translate and scale");
                    continue;
                }
                if (!tl.value.IsArray()) return fail("a timeline is not a list");
                // A missing x or y defaults to 1 for scale and 0 for translate.
                const float base = t.kind == TimelineScale ? 1.0f : 0.0f;
                for (const Json& key : tl.value.GetArray()) {
                    if (!keyTime(t, key, animation)) return false;
                    float a, b = 0;
                    if (t.kind == TimelineRotate) {
                        // The angle is read from "angle" when present and from "value" otherwise.
                        if (!number(key, key.HasMember("angle") ? "angle" : "value", a, 0)) return false;
                        t.values.push_back(a);
                    } else {
                        if (!number(key, "x", a, base) || !number(key, "y", b, base)) return false;
                        t.values.insert(t.values.end(), {a, b});
                    }
                }
                // Timelines with no keys are dropped, so every stored timeline has at least one
                // key.
                if (!t.times.empty()) animation.timelines.push_back(std::move(t));
            }
        }
        return true;
    }

    bool slotTimelines(Animation& animation, const Json& list) {
        if (!list.IsObject()) return fail("animation slots are not an object");
        for (auto& entry : list.GetObject()) {
            const int slot = findSlot(entry.name.GetString());
            if (slot < 0) return fail(std::string("animation names unknown slot ") + entry.name.GetString());
            if (!entry.value.IsObject()) return fail("slot timelines are not an object");
            for (auto& tl : entry.value.GetObject()) {
                const std::string_view kind = tl.name.GetString();
                Timeline t;
                t.target = slot;
                if (kind == "attachment") t.kind = TimelineAttachment, t.valuesPerKey = 1;
                else if (kind == "color") t.kind = TimelineColour, t.valuesPerKey = 4;
                else {
                    notApplied("slot timelines other than attachment and color");
                    continue;
                }
                if (!tl.value.IsArray()) return fail("a timeline is not a list");
                for (const Json& key : tl.value.GetArray()) {
                    if (!keyTime(t, key, animation)) return false;
                    if (t.kind == TimelineAttachment) {
                        const char* name = nullptr;
                        if (!text(key, "name", name, nullptr)) return false;
                        // A key without a name stores −1, which empties the slot. A name not among
                        // the slot's attachments fails.
                        const int index = name ? findAttachment(slot, name) : -1;
                        if (name && index < 0) return fail(std::string("attachment key names unknown ") + name);
                        // The attachment index is stored as a float so it fits the shared values
                        // list.
                        t.values.push_back(static_cast<float>(index));
                    } else {
                        const char* hex = nullptr;
                        SlotColour c;
                        // A key without a colour is white.
                        if (!text(key, "color", hex, "ffffffff") || !colour(hex, c)) return false;
                        t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a});
                    }
                }
                if (!t.times.empty()) animation.timelines.push_back(std::move(t));
            }
        }
        return true;
    }

    // One draw-order key: the slots it moves, in slot order, each by its
    // offset; the others keep their order in the remaining places.
    bool drawOrderKey(const Json& key, std::vector<int>& order) {
        // For example, with 4 slots and offsets [{slot 1, offset 2}]: slot 0 stays, slot 1 goes to
        // place 3, and places 2, 1, 0 are filled from the back with 3, 2, 0. This gives [0, 2, 3,
        // 1].
        auto it = key.FindMember("offsets");
        // No offsets leaves order empty, which stands for the set-up order.
        if (it == key.MemberEnd() || it->value.IsNull()) return true;  // the set-up order
        if (!it->value.IsArray()) return fail("draw-order offsets are not a list");
        const int n = static_cast<int>(data.slots.size());
        // Each key holds one entry per slot, so the total is capped at four times the key cap.
        drawOrderEntries += data.slots.size();
        if (drawOrderEntries > kMaxKeysTotal * 4) return fail("too many draw-order keys");
        order.assign(n, -1);
        std::vector<int> unchanged;
        int original = 0;
        for (const Json& o : it->value.GetArray()) {
            if (!o.IsObject()) return fail("a draw-order offset is not an object");
            const char* slotName = nullptr;
            float offset;
            if (!text(o, "slot", slotName, nullptr) || !number(o, "offset", offset, 0)) return false;
            const int slot = slotName ? findSlot(slotName) : -1;
            // An unknown slot (−1), a repeat or a slot out of ascending order is smaller than
            // original and fails.
            if (slot < original) return fail("draw-order offsets name an unknown slot or are out of order");
            while (original < slot) unchanged.push_back(original++);
            const float place = original + offset;
            // A target place must be whole, inside the slots and not already taken by another
            // moved slot.
            if (place < 0 || place >= n || place != std::floor(place) || order[static_cast<int>(place)] >= 0)
                return fail("a draw-order offset leads outside the slots or onto another");
            order[static_cast<int>(place)] = original++;
        }
        while (original < n) unchanged.push_back(original++);
        // Filling empty places from the end while popping from the back keeps the unmoved slots in
        // ascending order.
        for (int i = n - 1; i >= 0; --i)
            if (order[i] < 0) order[i] = unchanged.back(), unchanged.pop_back();
        return true;
    }

    bool animations(const Json& root) {
        auto it = root.FindMember("animations");
        if (it == root.MemberEnd()) return true;
        if (!it->value.IsObject()) return fail("animations is not an object");
        if (it->value.MemberCount() > kMaxAnimations) return fail("too many animations");
        for (auto& entry : it->value.GetObject()) {
            if (!entry.value.IsObject()) return fail("an animation is not an object");
            Animation animation;
            animation.name = entry.name.GetString();
            for (auto& part : entry.value.GetObject()) {
                const std::string_view kind = part.name.GetString();
                if (kind == "bones") {
                    if (!boneTimelines(animation, part.value)) return false;
                } else if (kind == "slots") {
                    if (!slotTimelines(animation, part.value)) return false;
                } else if (kind == "drawOrder" || kind == "draworder") {
                    if (!part.value.IsArray()) return fail("draw order is not a list");
                    Timeline t;
                    t.kind = TimelineDrawOrder;
                    t.valuesPerKey = 0;
                    for (const Json& key : part.value.GetArray()) {
                        if (!keyTime(t, key, animation)) return false;
                        t.drawOrders.emplace_back();
                        if (!drawOrderKey(key, t.drawOrders.back())) return false;
                    }
                    if (!t.times.empty()) animation.timelines.push_back(std::move(t));
                } else {
                    // Any other section is warned about once. The warning is shared with the
                    // constraints and other unapplied parts, so only the first such part is named.
                    notApplied(part.name.GetString());
                }
            }
            // An animation with no supported timelines is still kept, with duration 0, so it can
            // be found by name.
            data.animations.push_back(std::move(animation));
        }
        return true;
    }

    bool read(const Json& root) {
        if (!root.IsObject()) return fail("the top is not an object");
        for (const char* unapplied : {"ik", "transform", "path", "events"})
            if (root.HasMember(unapplied)) notApplied(unapplied);
        // The order is required: slots resolve bones, skins need the slot count, set-up
        // attachments need the skin's name maps, and animations need all of them. The && stops at
        // the first failure.
        return bones(root) && slots(root) && skins(root) && setupAttachments(root) && animations(root);
    }
};

}  // namespace

// The search is linear and returns the first match, which agrees with the reader's first-name-wins
// index.
int SlotAttachments::find(std::string_view name) const {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -1;
}

// The search is linear over bones in declaration order.
int SkeletonData::findBone(std::string_view name) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

int SkeletonData::findSlot(std::string_view name) const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return static_cast<int>(i);
    return -1;
}

// The pointer refers into animations and stays valid while that vector is not changed.
const Animation* SkeletonData::findAnimation(std::string_view name) const {
    for (const Animation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

bool readSkeletonJson(std::string_view text, const Atlas& atlas, SkeletonData& data, std::string& reason,
                      const std::string& path) {
    // data is emptied first, so a failure before any reading leaves nothing behind.
    data = SkeletonData{};
    reason.clear();
    // Oversized text is refused before parsing, which also bounds the document's memory.
    if (text.size() > kMaxSkeletonFileBytes) {
        reason = "the file is too large";
        return false;
    }
    rapidjson::Document document;
    // Iterative parsing does not recurse, so deeply nested input does not grow the call stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        // The reason combines rapidjson's English message with the byte offset of the error.
        reason = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at byte " +
                 std::to_string(document.GetErrorOffset());
        return false;
    }
    SkeletonReader reader{atlas, data, reason, path};
    if (reader.read(document)) return true;
    // The partially read data is discarded, so a failure always leaves an empty SkeletonData.
    data = SkeletonData{};
    return false;
}

}  // namespace mengine
