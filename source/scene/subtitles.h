// Subtitle files of movie elements (SubRip layout): each title's start and
// duration, checked against the localization table in the base language.
// Showing them is the scene script's work; it reads the times from its
// arrays "Subtitles_sub_<movie>_time[]" and "..._duration[]".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mengine {

struct LocalizationTable;
class ScriptRuntime;
struct Scene;

struct SubtitleTitle {
    int number = 0;  // the title's number k: script index k of the arrays
    double start = 0, duration = 0;
};

struct SubtitleTimes {
    Scene* scene = nullptr;
    std::string movieName;  // the element name without "movie_"
    std::vector<SubtitleTitle> titles;
};

// Who reads: names for the messages and the localization keys, and the
// table to check against (nullptr or a translated language: no check).
struct SubtitleSource {
    std::string path;         // for messages
    std::string sceneName;
    std::string elementName;
    std::string movieName;
    const LocalizationTable* localization = nullptr;
    bool baseLanguage = true;
};

// Reads the text of a subtitle file. Numbering and time faults stop the
// reading at their line (titles before stay); text mismatches are reported
// and reading goes on. Every message goes to the log as "Localization",
// level 1.
void readSubtitleText(std::string text, const SubtitleSource& source, std::vector<SubtitleTitle>& out);

// "%s/%s.srt" of the scene folder and element name, when the file exists.
bool readSubtitleFile(const std::string& path, const SubtitleSource& source, std::vector<SubtitleTitle>& out);

// Writes the times into the scene script's arrays when it defines them as
// arrays; otherwise nothing is stored.
void storeSubtitleTimes(ScriptRuntime& rt, const SubtitleTimes& times);

}  // namespace mengine
