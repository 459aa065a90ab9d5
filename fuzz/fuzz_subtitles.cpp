// Subtitle text -> titles, with and without the localization check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/atom.h"
#include "core/text/localization.h"
#include "fuzz_support.h"
#include "scene/subtitles.h"

using namespace mengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    // Built on the first input and reused by every later one; its keys and texts are interned as
    // permanent atoms because the table outlives each input. The two keys carry the scene name "s"
    // and movie name "m" set on the source below, and there is no entry numbered 02.
    static LocalizationTable* table = [] {
        auto* t = new LocalizationTable;
        t->setText(atoms().internPermanent("s:sub_m_01"), atoms().internPermanent("Hello"));
        t->setText(atoms().internPermanent("s:sub_m_03"), atoms().internPermanent("x"));
        return t;
    }();
    SubtitleSource source;
    source.path = "fuzz.srt";
    source.sceneName = "s";
    source.elementName = "movie_m";
    source.movieName = "m";
    source.localization = table;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The same text is read twice, once with the base-language flag set and once without, into a
    // fresh title list each time.
    for (bool base : {true, false}) {
        source.baseLanguage = base;
        std::vector<SubtitleTitle> titles;
        readSubtitleText(text, source, titles);
        // Every title that is read must have a number of at least 1 and no negative start or
        // duration; otherwise the trap reports the input.
        for (const SubtitleTitle& t : titles)
            if (t.number < 1 || t.duration < 0 || t.start < 0) __builtin_trap();
    }
    return 0;
}
