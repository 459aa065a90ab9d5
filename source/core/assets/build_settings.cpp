/*
 * Builds the game's BuildSettings from a configuration asset, one key at a time, and checks values
 * read from it. Every key starts from the struct's default and passes that default as the lookup's
 * fallback, so an absent key, or one whose value is the wrong kind, leaves the default. Plain text
 * keys go through getString. List keys keep only their first comma piece. The two save extensions
 * must also pass a letters-and-digits check. isSupportedLanguage later matches a language against
 * the comma list kept whole in supportedLanguages.
 */
#include "core/assets/build_settings.h"

#include "core/assets/config.h"
#include "core/base/text_excerpt.h"
#include "platform/log.h"

namespace mengine {

namespace {

// getString gives the raw text even when the value parsed as a number, so "BuildVersion=2" yields
// "2" rather than the default.
std::string readText(const MConfigurationAsset& config, std::string_view key, const std::string& fallback) {
    return config.getString(key, fallback);
}

// Item 1 is the first comma piece, so "ogg,wav" gives "ogg". A present but empty value gives an
// empty string, not the fallback. A piece longer than 1023 characters comes back cut, with a
// warning.
std::string readFirstPiece(const MConfigurationAsset& config, std::string_view key,
                           const std::string& fallback) {
    Atom* piece = config.getListItem(key, 1, nullptr);
    return piece ? std::string(piece->view()) : fallback;
}

}  // namespace

// getInt rounds numbers, and getBool treats any non-zero number as true. Text where a number is
// expected keeps the default.
BuildSettings readBuildSettings(const MConfigurationAsset& config) {
    BuildSettings s;
    s.screenWidth = config.getFloat("BuildScreenW", s.screenWidth);
    s.screenHeight = config.getFloat("BuildScreenH", s.screenHeight);
    s.titleName = readText(config, "BuildTitleName", s.titleName);
    s.gameName = readText(config, "BuildGameName", s.gameName);
    s.developerName = readText(config, "BuildDeveloperName", s.developerName);
    s.version = readText(config, "BuildVersion", s.version);
    s.gameRevision = config.getInt("BuildGameRevision", s.gameRevision);
    s.engineRevision = config.getInt("BuildEngineRevision", s.engineRevision);
    s.baseGameVersion = config.getInt("GameVersion", s.baseGameVersion);
    s.supportedLanguages = readText(config, "BuildSupportedLanguages", s.supportedLanguages);
    s.texturesExt = readText(config, "BuildTexturesExt", s.texturesExt);
    s.atlasTexturesExt = readFirstPiece(config, "BuildAtlasTexturesExtensions", s.atlasTexturesExt);
    s.fontsTexturesExt = readFirstPiece(config, "BuildFontsTexturesExtensions", s.fontsTexturesExt);
    s.soundsExt = readFirstPiece(config, "BuildSoundsExtensions", s.soundsExt);
    s.musicExt = readFirstPiece(config, "BuildMusicExtensions", s.musicExt);
    // Passing true means a refused extension is logged before its default is used.
    s.profilesListExt = readSaveExtension(config, "BuildProfilesListExt", s.profilesListExt, true);
    s.savegameExt = readSaveExtension(config, "BuildSavegameExt", s.savegameExt, true);
    s.inventoryLocalizationPrefix =
        readText(config, "BuildInventoryLocalizationPrefix", s.inventoryLocalizationPrefix);
    s.forceAspectRatio = config.getInt("BuildForceAspectRatio", s.forceAspectRatio);
    s.globalFontScaling = config.getFloat("BuildGlobalFontScaling", s.globalFontScaling);
    s.fontScaling = config.getBool("BuildFontScaling", s.fontScaling);
    s.supportOldStyleScenes = config.getBool("BuildSupportOldStyleScenes", s.supportOldStyleScenes);
    s.supportMScene = config.getBool("BuildSupportMScene", s.supportMScene);
    s.mergeTextKeyAndText = config.getBool("BuildMergeTextKeyAndText", s.mergeTextKeyAndText);
    s.reportNonSerializableVariables =
        config.getBool("BuildReportNonSerializableVariables", s.reportNonSerializableVariables);
    s.clickAfterLoading = config.getBool("BuildClickAfterLoading", s.clickAfterLoading);
    s.videoPlaybackPreload = config.getBool("BuildVideoPlaybackPreload", s.videoPlaybackPreload);
    s.preloadSounds = config.getBool("BuildPreloadSounds", s.preloadSounds);
    s.cropElementSavegameFix = config.getBool("BuildCropElementSavegameFix", s.cropElementSavegameFix);
    s.enableBackgroundResourceReleaser =
        config.getBool("BuildEnableBackgroundResourceReleaser", s.enableBackgroundResourceReleaser);
    s.forPortals = config.getBool("BuildForPortals", s.forPortals);
    return s;
}

// Rejects empty strings and strings longer than 16 characters, and accepts only ASCII letters and
// digits, so "sav" passes while "s.v", "../x" and any byte above 0x7F fail.
bool isSafeSaveExtension(std::string_view extension) {
    if (extension.empty() || extension.size() > kMaxSaveExtensionLength) return false;
    for (char c : extension) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
}

// Only the configured value is checked. The fallback is returned as given.
std::string readSaveExtension(const MConfigurationAsset& config, std::string_view key, const std::string& fallback,
                              bool reportRefusal) {
    std::string extension = readText(config, key, fallback);
    if (isSafeSaveExtension(extension)) return extension;
    if (reportRefusal) {
        const std::string shown = textExcerpt(extension);
        // The key is printed with %.*s because a string_view need not end in a NUL.
        report(LogError, "Engine", "%.*s '%s' is not %zu or fewer letters and digits; '%s' is used",
               static_cast<int>(key.size()), key.data(), shown.c_str(), kMaxSaveExtensionLength, fallback.c_str());
    }
    return fallback;
}

// An empty language never matches. An empty list yields one empty piece, so nothing matches it
// either.
bool isSupportedLanguage(const BuildSettings& settings, std::string_view language) {
    if (language.empty()) return false;
    std::string_view list = settings.supportedLanguages;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        // Without a further comma the piece runs to the end. For example, "en,de" with "de": the
        // first piece "en" fails, the comma at 2 moves start to 3, and "de" matches. " de" with a
        // space would not match.
        std::string_view piece =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (piece == language) return true;
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
}

}  // namespace mengine
