/*
 * Reads texture atlas lists, in which each non-blank line holds a page number, an image path and
 * four placement numbers. readAtlasLists builds each scene's static list path and then its dynamic
 * one, and hands every readable text to readAtlasList. readAtlasList walks the text line by line,
 * turns the page number into a page image asset and writes the page, the dynamic flag and the
 * region onto the listed image asset. Page and placement numbers are clamped to ±1000000, and page
 * 0 means the image has no page.
 */
#include "scene/atlas_lists.h"

#include <cstdio>
#include <string_view>

#include "core/assets/asset_manager.h"
#include "core/base/decimal.h"
#include "core/assets/image_asset.h"
#include "core/files/resource.h"
#include "platform/log.h"

namespace mengine {

namespace {

// A list names at most this many images; the rest is cut with a report.
constexpr int kMaxAtlasLines = 65536;

// '\n' is not included because the text is already split into lines on it; '\r' is included so
// CRLF line ends leave no stray character on the last token.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next whitespace-separated token of line from pos on (empty at the end).
std::string_view nextToken(std::string_view line, size_t& pos) {
    while (pos < line.size() && isSpace(line[pos])) ++pos;
    // pos is left just past the token, so successive calls return successive fields of the same
    // line; once the line is used up, every further call returns an empty view.
    size_t start = pos;
    while (pos < line.size() && !isSpace(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

// An optional '-' and digits; reading stops at the first other character.
int pageNumber(std::string_view token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && token[i] == '-') {
        negative = true;
        ++i;
    }
    // The clamp at each step keeps the long from overflowing on long digit runs: "12345678" gives
    // 1000000, "-3x" gives -3 and "abc" gives 0.
    long value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = value * 10 + (token[i] - '0');
        if (value > 1000000) value = 1000000;
    }
    return static_cast<int>(negative ? -value : value);
}

int placementNumber(std::string_view token) {
    std::string text(token);
    // Clamping before the cast keeps the double-to-int conversion in range.
    double v = readDecimal(text.c_str());
    if (v < -1000000) v = -1000000;
    if (v > 1000000) v = 1000000;
    return static_cast<int>(v);
}

// The list's path with its extension replaced by "_%.2d.%s".
std::string pagePath(const std::string& listPath, int page, const std::string& extension) {
    // Only a dot after the last slash counts as an extension. For example, "data/x/_room.atlas"
    // with page 3 and "png" gives "data/x/_room_03.png"; with no such dot, the suffix is appended
    // to the whole path.
    size_t slash = listPath.rfind('/');
    size_t dot = listPath.rfind('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? listPath.substr(0, dot)
                           : listPath;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%.2d.", page);
    return stem + suffix + extension;
}

}  // namespace

void readAtlasList(AssetManager& assets, const std::string& folder, const std::string& listPath,
                   const std::string& text, bool dynamic, const std::string& pageExtension) {
    MImageAsset* page = nullptr;
    bool first = true;
    int previousPage = 0;
    int lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        size_t pos = 0;
        std::string_view pageToken = nextToken(line, pos);
        // Blank lines are skipped before counting, so they do not count towards kMaxAtlasLines; a
        // line with a page token but no image token still counts.
        if (pageToken.empty()) continue;
        if (++lines > kMaxAtlasLines) {
            report(LogError, "Assets", "%s: more than %d images; the rest is ignored", listPath.c_str(),
                   kMaxAtlasLines);
            return;
        }
        std::string_view imageToken = nextToken(line, pos);
        if (imageToken.empty()) continue;
        int pageIndex = pageNumber(pageToken);
        // The page asset is looked up only on the first line and whenever the page number changes,
        // so runs of lines on one page reuse the same asset.
        if (first || pageIndex != previousPage) {
            first = false;
            previousPage = pageIndex;
            // Page 0 leaves page null, so images listed under it get no atlas page.
            page = pageIndex == 0 ? nullptr : assets.getImage(pagePath(listPath, pageIndex, pageExtension), false, false);
        }
        std::string image(imageToken);
        for (char& c : image)
            if (c == '\\') c = '/';
        // Paths that do not start with "data/" are taken as relative to the scene folder, after
        // backslashes have been turned into slashes.
        if (image.compare(0, 5, "data/") != 0) image = folder + "/" + image;
        MImageAsset* asset = assets.getImage(image, false, false);
        // Images the asset manager cannot supply are skipped without a report.
        if (!asset) continue;
        if (asset == page) {
            report(LogError, "Assets", "%s: image %s is its own page", listPath.c_str(), image.c_str());
            continue;
        }
        asset->atlasPage = page;
        // The flag is only ever set. The static list is read before the dynamic one, so an image
        // named in both ends up dynamic.
        asset->dynamic = asset->dynamic || dynamic;
        asset->regionX = placementNumber(nextToken(line, pos));
        asset->regionY = placementNumber(nextToken(line, pos));
        asset->regionWidth = placementNumber(nextToken(line, pos));
        asset->regionHeight = placementNumber(nextToken(line, pos));
    }
}

void readAtlasLists(SceneRegistry& registry, AssetManager& assets, const std::string& pageExtension) {
    for (size_t i = 0; i < registry.size(); ++i) {
        Scene& scene = registry.at(i);
        const std::string folder = scene.folderText();
        const std::string base = scene.baseNameText();
        for (bool dynamic : {false, true}) {
            // For folder "data/room" and base "hall", this yields "data/room/_hall.atlas" and then
            // "data/room/_hall_dynamic.atlas"; lists that cannot be read are skipped.
            std::string path = folder + "/_" + base + (dynamic ? "_dynamic.atlas" : ".atlas");
            std::string text;
            if (!resources().readText(path, text)) continue;
            readAtlasList(assets, folder, path, text, dynamic, pageExtension);
        }
    }
}

}  // namespace mengine
