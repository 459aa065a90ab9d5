// The strategy guide: a walkthrough in chapters and pages, read once at
// start-up from "data/strategy_guide<language>.xml" into variables of the
// guide scene (`strategy_guide`, else `strategy_guide_ce`), whose scripts
// show it like any other scene.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mengine {

class SceneRegistry;
class ScriptRuntime;

constexpr int kGuidePicturesPerPage = 10;       // keys 10·page + 1 .. 10·page + 10
constexpr size_t kGuideMaxFileBytes = 4u << 20;  // larger files are refused
constexpr int kGuideMaxNesting = 200;            // deeper XML is refused before parsing
constexpr double kGuideMaxPictureNumber = 999999999;

struct GuideVariable {
    std::string name;
    bool isText = false;
    std::string text;
    double number = 0;
};

// The variables a guide document sets, in the order they are set. A file
// that is not XML, too large or too deeply nested gives none (reported
// with the path).
std::vector<GuideVariable> parseStrategyGuide(const std::string& text, const std::string& path);

// The number a picture's "src" carries: the digits just before the first
// "." (0 without any), saturating.
double guidePictureNumber(std::string_view src);

// The guide file's path for a language suffix ("" for the base language).
std::string strategyGuidePath(std::string_view languageSuffix);

// Reads the guide into the guide scene's variables; nothing without a
// guide scene or a guide file.
void readStrategyGuide(SceneRegistry& registry, ScriptRuntime& rt, std::string_view languageSuffix);

}  // namespace mengine
