/*
 * Parses atlas text line by line into pages and regions. A line without a colon opens a page when
 * none is open, or a region inside an open page. A key: value line sets fields of the latest
 * region, or of the page when no region is open yet. A blank line closes both. Each region is
 * checked once its keys end, against its original size and its page. On failure, reason gets a
 * message and the atlas keeps what was parsed so far.
 */
#include <charconv>

#include "core/skeleton/skeleton_data.h"

namespace mengine {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF line endings and indented keys
// compare like bare ones.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Up to four comma-separated whole numbers; false when a field is not one
// or lies outside ±kMaxAtlasCoordinate.
bool readInts(std::string_view text, int* out, int wanted) {
    // Example: "10, 20" with wanted 2 reads 10 before the first comma, then 20 from the rest. "10"
    // fails for lack of a comma. "10,20,30" fails because a comma remains after the last field.
    for (int i = 0; i < wanted; ++i) {
        size_t comma = text.find(',');
        std::string_view field = trimmed(text.substr(0, comma));
        int value = 0;
        auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        // from_chars must consume the whole trimmed field, so "12px", an empty field or a leading
        // plus sign fails.
        if (error != std::errc() || end != field.data() + field.size()) return false;
        if (value < -kMaxAtlasCoordinate || value > kMaxAtlasCoordinate) return false;
        out[i] = value;
        if (i + 1 < wanted) {
            if (comma == std::string_view::npos) return false;
            text.remove_prefix(comma + 1);
        } else if (comma != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

struct AtlasReader {
    Atlas& atlas;
    std::string& reason;

    // Stores the message and returns false, so callers can write return fail(...).
    bool fail(std::string text) {
        reason = std::move(text);
        return false;
    }

    // Only size is read, and a negative width or height fails. Other page keys pass unread.
    bool pageKey(std::string_view key, std::string_view value) {
        AtlasPage& page = atlas.pages.back();
        if (key == "size") {
            int wh[2];
            if (!readInts(value, wh, 2) || wh[0] < 0 || wh[1] < 0) return fail("bad page size");
            page.width = wh[0];
            page.height = wh[1];
        }
        return true;  // format, filter, repeat and others do not matter here
    }

    bool regionKey(std::string_view key, std::string_view value) {
        AtlasRegion& r = atlas.regions.back();
        int v[4];
        // Only quarter-turn rotation is understood: "true" or "90" sets rotated, "false" or "0"
        // clears it, and any other value fails.
        if (key == "rotate") {
            if (value == "true" || value == "90") r.rotated = true;
            else if (value == "false" || value == "0") r.rotated = false;
            else return fail("unsupported region rotation '" + std::string(value) + "'");
        } else if (key == "xy") {
            if (!readInts(value, v, 2)) return fail("bad xy of region " + r.name);
            r.x = v[0], r.y = v[1];
        } else if (key == "size") {
            if (!readInts(value, v, 2)) return fail("bad size of region " + r.name);
            r.width = v[0], r.height = v[1];
        } else if (key == "orig") {
            if (!readInts(value, v, 2)) return fail("bad orig of region " + r.name);
            r.originalWidth = v[0], r.originalHeight = v[1];
        } else if (key == "offset") {
            if (!readInts(value, v, 2)) return fail("bad offset of region " + r.name);
            r.offsetX = v[0], r.offsetY = v[1];
        } else if (key == "bounds") {
            // bounds and offsets are four-number forms of xy plus size and offset plus orig.
            // Whichever key comes later in the region wins.
            if (!readInts(value, v, 4)) return fail("bad bounds of region " + r.name);
            r.x = v[0], r.y = v[1], r.width = v[2], r.height = v[3];
        } else if (key == "offsets") {
            if (!readInts(value, v, 4)) return fail("bad offsets of region " + r.name);
            r.offsetX = v[0], r.offsetY = v[1], r.originalWidth = v[2], r.originalHeight = v[3];
        }
        return true;  // index, split, pad and others are not used
    }

    // The region once its keys are read: an unset original size is the
    // packed size, and the packed part lies inside its page and original.
    bool finishRegion() {
        // Guards a call when no region was ever opened.
        if (atlas.regions.empty()) return true;
        AtlasRegion& r = atlas.regions.back();
        // Example: size 30,40 with no orig leaves the original at 0,0, which becomes 30,40; the
        // offset must then be 0,0 to pass the next check.
        if (r.originalWidth == 0 && r.originalHeight == 0) r.originalWidth = r.width, r.originalHeight = r.height;
        if (r.width < 0 || r.height < 0 || r.x < 0 || r.y < 0 || r.offsetX < 0 || r.offsetY < 0)
            return fail("negative size or position of region " + r.name);
        if (r.offsetX + r.width > r.originalWidth || r.offsetY + r.height > r.originalHeight)
            return fail("region " + r.name + " is larger than its original");
        const AtlasPage& page = atlas.pages[r.page];
        // A rotated region lies turned a quarter on its page, so its footprint swaps width and
        // height: a 30 by 40 region takes 40 by 30 there.
        const int packedW = r.rotated ? r.height : r.width, packedH = r.rotated ? r.width : r.height;
        // When the page gave no positive size, the page bounds check is skipped.
        if (page.width > 0 && page.height > 0 && (r.x + packedW > page.width || r.y + packedH > page.height))
            return fail("region " + r.name + " lies outside its page");
        return true;
    }

    bool read(std::string_view text) {
        bool inPage = false;  // a page line starts a page; a blank line ends it
        bool regionOpen = false;
        while (!text.empty()) {
            size_t end = text.find('\n');
            std::string_view raw = text.substr(0, end);
            // Steps past the newline, or to the end when the last line has none.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            std::string_view line = trimmed(raw);
            if (line.empty()) {
                if (regionOpen && !finishRegion()) return false;
                regionOpen = false;
                inPage = false;
                continue;
            }
            const size_t colon = line.find(':');
            if (!inPage) {
                // Key lines before the first page are file-level keys and are skipped.
                if (colon != std::string_view::npos && atlas.pages.empty()) continue;  // header keys
                if (atlas.pages.size() >= kMaxAtlasPages) return fail("too many pages");
                atlas.pages.push_back(AtlasPage{});
                atlas.pages.back().name = std::string(line);
                inPage = true;
                continue;
            }
            if (colon == std::string_view::npos) {
                if (regionOpen && !finishRegion()) return false;
                if (atlas.regions.size() >= kMaxAtlasRegions) return fail("too many regions");
                atlas.regions.push_back(AtlasRegion{});
                atlas.regions.back().name = std::string(line);
                // Regions are only opened while a page is open, so pages.size() - 1 is never -1.
                atlas.regions.back().page = static_cast<int>(atlas.pages.size()) - 1;
                regionOpen = true;
                continue;
            }
            std::string_view key = trimmed(line.substr(0, colon)), value = trimmed(line.substr(colon + 1));
            // Key lines go to the open region, otherwise to the page.
            if (!(regionOpen ? regionKey(key, value) : pageKey(key, value))) return false;
        }
        // The last region is checked even when the text ends without a blank line.
        if (regionOpen && !finishRegion()) return false;
        if (atlas.pages.empty()) return fail("no page");
        return true;
    }
};

}  // namespace

// Linear search; with duplicate names the first region wins.
const AtlasRegion* Atlas::find(std::string_view name) const {
    for (const AtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}

bool readAtlasText(std::string_view text, Atlas& atlas, std::string& reason) {
    // Resets the atlas so nothing from an earlier read survives a new one.
    atlas = Atlas{};
    AtlasReader reader{atlas, reason};
    return reader.read(text);
}

}  // namespace mengine
