// The build settings that game.cfg (with its override) gives the game object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mengine {

class MConfigurationAsset;

struct BuildSettings {
    double screenWidth = 640;                  // BuildScreenW
    double screenHeight = 480;                 // BuildScreenH
    std::string titleName = "Title";           // BuildTitleName
    std::string gameName = "Game";             // BuildGameName
    std::string developerName = "Quillfen";    // BuildDeveloperName
    std::string version = "Dev";               // BuildVersion
    int32_t gameRevision = 0;                  // BuildGameRevision
    int32_t engineRevision = 0;                // BuildEngineRevision
    int32_t baseGameVersion = 0;               // GameVersion
    // The whole comma list, since the language choice tests every piece.
    std::string supportedLanguages;            // BuildSupportedLanguages
    std::string texturesExt = "dds";           // BuildTexturesExt
    std::string atlasTexturesExt = "dds";      // BuildAtlasTexturesExtensions (first piece)
    std::string fontsTexturesExt = "dds";      // BuildFontsTexturesExtensions (first piece)
    std::string soundsExt = "ogg";             // BuildSoundsExtensions (first piece)
    std::string musicExt = "ogg";              // BuildMusicExtensions (first piece)
    std::string profilesListExt = "sav";       // BuildProfilesListExt
    std::string savegameExt = "profile";       // BuildSavegameExt
    std::string inventoryLocalizationPrefix = "item_";  // BuildInventoryLocalizationPrefix
    int32_t forceAspectRatio = -1;             // BuildForceAspectRatio
    double globalFontScaling = 1.0;            // BuildGlobalFontScaling
    bool fontScaling = false;                  // BuildFontScaling
    bool supportOldStyleScenes = false;        // BuildSupportOldStyleScenes
    bool supportMScene = false;                // BuildSupportMScene
    bool mergeTextKeyAndText = true;           // BuildMergeTextKeyAndText
    bool reportNonSerializableVariables = true;  // BuildReportNonSerializableVariables
    bool clickAfterLoading = false;            // BuildClickAfterLoading
    bool videoPlaybackPreload = true;          // BuildVideoPlaybackPreload
    bool preloadSounds = false;                // BuildPreloadSounds
    bool cropElementSavegameFix = false;       // BuildCropElementSavegameFix
    bool enableBackgroundResourceReleaser = false;  // BuildEnableBackgroundResourceReleaser
    bool forPortals = false;                   // BuildForPortals
};

// Reads every build key; a key that is absent or of the wrong kind keeps its
// default.
BuildSettings readBuildSettings(const MConfigurationAsset& config);

// The save extensions (BuildProfilesListExt, BuildSavegameExt) name files in
// the per-user folder: letters and digits only, at most this many.
constexpr size_t kMaxSaveExtensionLength = 16;
bool isSafeSaveExtension(std::string_view extension);
// The extension of one of those keys, or fallback when the key is absent or
// its value is not safe (then reported when reportRefusal is set).
std::string readSaveExtension(const MConfigurationAsset& config, std::string_view key, const std::string& fallback,
                              bool reportRefusal);

// True when language is one of the comma-separated pieces of
// supportedLanguages (compared exactly, pieces not trimmed).
bool isSupportedLanguage(const BuildSettings& settings, std::string_view language);

}  // namespace mengine
