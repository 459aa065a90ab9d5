/*
 * Turns a guide XML document into a flat list of named text and number variables and writes them
 * into the guide scene's script. parseStrategyGuide first refuses text that is too large or nests
 * too deeply, then pads and parses it with TinyXML. It reads the table of contents (the title and
 * chapter titles), then the chapters and their pages, numbering the pages across the whole guide.
 * readStrategyGuide finds the guide scene, reads the file for the language and stores each
 * variable in list order, so a repeated name keeps its last value.
 */
#include "game/strategy_guide.h"

#include <tinyxml.h>

#include <cstring>

#include "core/files/resource.h"
#include "platform/log.h"
#include "scene/scene_registry.h"
#include "script/runtime.h"
#include "script/values.h"

namespace mengine {

namespace {

// The number of zero bytes appended after the text before parsing; parseStrategyGuide explains
// why.
constexpr size_t kGuideTerminatorPadding = 8;

// True only for a non-null element whose tag equals the name exactly, case included.
bool named(const TiXmlElement* e, const char* name) { return e && e->Value() && std::strcmp(e->Value(), name) == 0; }

// A null parent gives null, so lookups can be chained without a check at each level; readContents
// passes a possibly null <ul> straight in.
const TiXmlElement* firstChildNamed(const TiXmlNode* parent, const char* name) {
    return parent ? parent->FirstChildElement(name) : nullptr;
}

// A null element, or one without direct text, gives an empty string rather than null.
std::string textOf(const TiXmlElement* e) {
    const char* text = e ? e->GetText() : nullptr;
    return text ? std::string(text) : std::string();
}

void addText(std::vector<GuideVariable>& out, std::string name, std::string text) {
    out.push_back(GuideVariable{std::move(name), true, std::move(text), 0});
}
void addNumber(std::vector<GuideVariable>& out, std::string name, double number) {
    out.push_back(GuideVariable{std::move(name), false, {}, number});
}

// TinyXML parses nested elements recursively: a hostile file could run the
// stack out. Elements are counted as they open and close (comments, CDATA,
// declarations and quoted attribute values are stepped over); an error in
// this count only ever overestimates the depth.
bool nestingWithin(const std::string& text, int limit) {
    // Counts open elements only; a closing tag at depth 0 is ignored, so the depth never goes
    // negative.
    int depth = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != '<') continue;
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t end = text.find("-->", i + 4);
            // An unterminated comment, CDATA section or declaration ends the scan as within the
            // limit, and the parser is left to reject the broken text.
            if (end == std::string::npos) return true;
            // i lands on the final '>' of "-->", and the loop's ++i steps past it.
            i = end + 2;
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            const size_t end = text.find("]]>", i + 9);
            if (end == std::string::npos) return true;
            i = end + 2;
        } else if (i + 1 < n && (text[i + 1] == '!' || text[i + 1] == '?')) {
            const size_t end = text.find('>', i + 2);
            if (end == std::string::npos) return true;
            i = end;
        } else if (i + 1 < n && text[i + 1] == '/') {
            if (depth > 0) --depth;
        } else {
            // An opening tag: to its '>' outside quotes; "/>" closes it again.
            char quote = 0;
            size_t j = i + 1;
            for (; j < n; ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // j < n means a '>' was found; an unterminated tag counts as open. For "<a/>", j is on
            // '>' and text[j-1] is '/', so the depth stays the same. With a limit of 200, the
            // 201st nested "<a>" returns false.
            const bool selfClosing = j < n && text[j - 1] == '/';
            if (!selfClosing && ++depth > limit) return false;
            i = j;
        }
    }
    return true;
}

void readContents(const TiXmlElement* root, std::vector<GuideVariable>& out) {
    // Only the first <toc> that has a child node is used; empty ones are passed over.
    const TiXmlElement* toc = firstChildNamed(root, "toc");
    while (toc && !toc->FirstChild()) toc = toc->NextSiblingElement("toc");
    if (!toc) return;
    if (const TiXmlElement* h2 = firstChildNamed(toc, "h2")) addText(out, "Title", textOf(h2));
    const TiXmlElement* ul = firstChildNamed(toc, "ul");
    int chapter = 0;
    // Chapter titles are numbered from 1 in document order: the third <li> sets ChapterTitle_3.
    for (const TiXmlElement* li = firstChildNamed(ul, "li"); li; li = li->NextSiblingElement("li"))
        addText(out, "ChapterTitle_" + std::to_string(++chapter), textOf(li));
}

void readPage(const TiXmlElement* page, int number, const std::string& path, std::vector<GuideVariable>& out) {
    int picture = 0;
    for (const TiXmlElement* img = firstChildNamed(page, "img"); img; img = img->NextSiblingElement("img")) {
        // On page 3, the keys run from 31 to 40; an 11th picture would take key 41, which is page
        // 4's first key.
        if (picture == kGuidePicturesPerPage) {
            // The next key would be the following page's first picture.
            report(LogWarning, "Resource", "%s: page %d has more than %d pictures; the rest are skipped", path.c_str(),
                   number, kGuidePicturesPerPage);
            break;
        }
        const char* src = img->Attribute("src");
        const std::string source = src ? src : "";
        // The 10LL keeps large page numbers from overflowing int. For the second picture on page
        // 12, the key is 122, which sets PageImage_122 (the number in src) and PageImageName_122
        // (src itself). A missing src gives an empty name and the number 0.
        const long long key = 10LL * number + ++picture;
        addNumber(out, "PageImage_" + std::to_string(key), guidePictureNumber(source));
        addText(out, "PageImageName_" + std::to_string(key), source);
    }
    const TiXmlElement* ul = firstChildNamed(page, "ul");
    if (!ul) return;
    // Items are joined with CRLF, each starting with "- ": items "a" and "b" give "- a\r\n- b". A
    // page without a <ul> sets no PageText.
    std::string text;
    for (const TiXmlElement* li = firstChildNamed(ul, "li"); li; li = li->NextSiblingElement("li")) {
        if (!text.empty()) text += "\r\n";
        text += "- " + textOf(li);
    }
    addText(out, "PageText_" + std::to_string(number), text);
}

void readChapters(const TiXmlElement* root, const std::string& path, std::vector<GuideVariable>& out) {
    const TiXmlElement* guide = firstChildNamed(root, "guide");
    while (guide && !guide->FirstChild()) guide = guide->NextSiblingElement("guide");
    if (!guide) return;
    // pageNumber keeps running across chapters: with two chapters of three pages each,
    // ChapterFirstPage_2 is 4 and that chapter's pages are numbered 4 to 6.
    int chapterNumber = 0, pageNumber = 0;
    for (const TiXmlElement* chapter = firstChildNamed(guide, "chapter"); chapter;
         chapter = chapter->NextSiblingElement("chapter")) {
        const std::string n = std::to_string(++chapterNumber);
        // Set before the pages are counted, so a chapter without pages still gets the next page
        // number as its first page and a count of 0.
        addNumber(out, "ChapterFirstPage_" + n, pageNumber + 1);
        int pages = 0;
        for (const TiXmlElement* page = firstChildNamed(chapter, "page"); page; page = page->NextSiblingElement("page")) {
            ++pages;
            readPage(page, ++pageNumber, path, out);
        }
        addNumber(out, "ChapterPageCount_" + n, pages);
    }
}

Scene* guideScene(SceneRegistry& registry) {
    // When both scenes exist, strategy_guide wins.
    if (Scene* s = registry.find(std::string_view("strategy_guide"))) return s;
    return registry.find(std::string_view("strategy_guide_ce"));
}

}  // namespace

double guidePictureNumber(std::string_view src) {
    // Only the first dot counts: "pic12.v2.png" gives 12.
    const size_t dot = src.find('.');
    if (dot == std::string_view::npos) return 0;
    size_t begin = dot;
    while (begin > 0 && src[begin - 1] >= '0' && src[begin - 1] <= '9') --begin;
    double value = 0;
    for (size_t i = begin; i < dot; ++i) {
        value = value * 10 + (src[i] - '0');
        // Saturates: once the value reaches the bound, the bound is returned, so long runs of
        // digits stay finite.
        if (value >= kGuideMaxPictureNumber) return kGuideMaxPictureNumber;
    }
    return value;
}

std::vector<GuideVariable> parseStrategyGuide(const std::string& text, const std::string& path) {
    std::vector<GuideVariable> out;
    // The size is checked first, so the nesting scan never reads more than kGuideMaxFileBytes.
    if (text.size() > kGuideMaxFileBytes) {
        report(LogWarning, "Resource", "%s: the guide is larger than %zu bytes; not read", path.c_str(),
               kGuideMaxFileBytes);
        return out;
    }
    if (!nestingWithin(text, kGuideMaxNesting)) {
        report(LogWarning, "Resource", "%s: elements nest deeper than %d; not read", path.c_str(), kGuideMaxNesting);
        return out;
    }
    // TinyXML steps over a whole UTF-8 sequence at a lead byte, so a lead
    // byte at the very end would carry it past the terminator: a few more
    // terminators after the text keep it inside the buffer.
    std::string padded = text;
    padded.append(kGuideTerminatorPadding, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // A parse error is reported with TinyXML's description and row, and no variables are set.
    if (document.Error()) {
        report(LogWarning, "Resource", "%s: not read as XML (%s, line %d)", path.c_str(), document.ErrorDesc(),
               document.ErrorRow());
        return out;
    }
    const TiXmlElement* root = document.RootElement();
    // The root must be named exactly "xml"; any other root gives an empty list with no warning.
    if (!named(root, "xml")) return out;
    // Contents come first, so Title and ChapterTitle_* come before the chapter and page variables
    // in the list.
    readContents(root, out);
    readChapters(root, path, out);
    return out;
}

std::string strategyGuidePath(std::string_view languageSuffix) {
    // A suffix "_de" gives "data/strategy_guide_de.xml".
    return "data/strategy_guide" + std::string(languageSuffix) + ".xml";
}

void readStrategyGuide(SceneRegistry& registry, ScriptRuntime& rt, std::string_view languageSuffix) {
    Scene* scene = guideScene(registry);
    // A scene without a script has nowhere to store the variables.
    if (!scene || !scene->script) return;
    const std::string path = strategyGuidePath(languageSuffix);
    std::string text;
    // A missing or unreadable file leaves the variables as they were, with nothing reported here.
    if (!resources().readText(path, text)) return;
    for (const GuideVariable& v : parseStrategyGuide(text, path)) {
        // Numbered names (PageText_2) are entries of their array (PageText[]).
        VariableRef ref = rt.resolve(scene->script, PrefixVariable, atoms().intern(v.name), true);
        // The name resolves either to a plain variable, whose slot is written directly, or to an
        // array entry, whose slot comes from arrayElementSlot.
        Value* slot = ref.variable ? ref.variable->slot
                      : ref.arrayVariable ? rt.arrayElementSlot(ref.arrayVariable, ref.index, true)
                                          : nullptr;
        // Names that resolve to neither are skipped without a warning.
        if (!slot) continue;
        *slot = v.isText ? Value::makeText(atoms().intern(v.text)) : Value::makeNumber(v.number);
    }
}

}  // namespace mengine
