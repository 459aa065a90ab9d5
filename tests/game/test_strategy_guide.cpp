// The strategy guide read from fixture files into the guide scene's
// variables: contents, chapters, pages, pictures and their numbers, the
// language suffix, UTF-16 files, too many pictures, empty elements and
// files that are no guide.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/strategy_guide.h"
#include "scene/scene_fixture.h"
#include "scene/script_module.h"
#include "script/values.h"
#include "support/test_support.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Two chapters are listed in the contents. The first chapter has two pages and the second has an
// empty page and a page with three pictures. Pages are numbered on across chapters, so chapter 2
// starts at page 3. The last picture's digit run is too long for a number and is expected to come
// out as kGuideMaxPictureNumber.
const char* kGuide =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xml>\n"
    " <toc><h2>The Lighthouse</h2><ul><li>Shore</li><li>Tower</li></ul></toc>\n"
    " <guide>\n"
    "  <chapter>\n"
    "   <page><img src=\"pics/shore_07.png\"/><img src=\"pics/plain.png\"/>"
    "<ul><li>Take the key.</li><li>Open the chest.</li></ul></page>\n"
    "   <page><ul><li>Go in.</li></ul></page>\n"
    "  </chapter>\n"
    "  <chapter>\n"
    "   <page/>\n"
    "   <page><img src=\"a1.b2.png\"/><img src=\"x/4y.png\"/><img src=\"99999999999999999999.png\"/></page>\n"
    "  </chapter>\n"
    " </guide>\n"
    "</xml>\n";

// Mounts a minimal game holding just one guide scene and empty common scripts, reads the guide
// into that scene, and reads back its script variables by name.
class StrategyGuideTest : public testing::Test {
protected:
    void load(Files extra, const char* guideScene = "strategy_guide") {
        // For the default name the scene file is
        // data/_interface/strategy_guide/_strategy_guide.scene, in the folder that scenes.cfg
        // lists.
        Files files = {{"data/scenes.cfg", std::string("data/_interface/") + guideScene + "\n"},
                       {std::string("data/_interface/") + guideScene + "/_" + guideScene + ".scene", "O root\n"},
                       {"data/_interface/_scripts/common_all.script", ""},
                       {"data/_interface/_scripts/common_all_post.script", ""}};
        // Each test's guide files are added after the base files.
        files.insert(files.end(), extra.begin(), extra.end());
        ASSERT_TRUE(game.mount(files, Packing::Folder));
        config = buildConfig("");
        scripts = std::make_unique<SceneScripts>();
        buildSceneScripts(*scripts, config.get(), nullptr, nullptr);
        // The guide is looked up by the scene's name, so readStrategyGuide's variables are
        // resolved in this scene's script.
        guide = scripts->registry.find(std::string_view(guideScene));
        ASSERT_NE(guide, nullptr);
    }
    // The suffix picks the file: "_de" reads data/strategy_guide_de.xml rather than
    // data/strategy_guide.xml.
    void read(const std::string& suffix = "") { readStrategyGuide(scripts->registry, scripts->rt, suffix); }

    // Tries a plain variable first, then an array element. An unknown name yields a default Value.
    Value var(const std::string& name) {
        // Names like PageText_2 are entries of the array PageText[].
        VariableRef ref = scripts->rt.resolve(guide->script, PrefixVariable, atoms().intern(name), false);
        const Value* slot = ref.variable ? ref.variable->slot
                            : ref.arrayVariable ? scripts->rt.arrayElementSlot(ref.arrayVariable, ref.index, false)
                                                : nullptr;
        return slot ? *slot : Value();
    }
    std::string text(const std::string& name) {
        Value v = var(name);
        return v.isText() ? std::string(v.atom->view()) : "<none>";
    }
    double number(const std::string& name) {
        Value v = var(name);
        // The -1 sentinel cannot collide with any expected number, since all of them are zero or
        // more.
        return v.isNumber() ? v.number : -1;
    }

    GameFixture game;
    std::unique_ptr<MConfigurationAsset> config;
    std::unique_ptr<SceneScripts> scripts;
    Scene* guide = nullptr;
};

TEST_F(StrategyGuideTest, ContentsChaptersPagesAndPictures) {
    load({{"data/strategy_guide.xml", kGuide}});
    read();
    EXPECT_EQ(text("Title"), "The Lighthouse");
    EXPECT_EQ(text("ChapterTitle_1"), "Shore");
    EXPECT_EQ(text("ChapterTitle_2"), "Tower");
    EXPECT_EQ(number("ChapterFirstPage_1"), 1);
    EXPECT_EQ(number("ChapterPageCount_1"), 2);
    EXPECT_EQ(number("ChapterFirstPage_2"), 3);
    EXPECT_EQ(number("ChapterPageCount_2"), 2);
    // Each list item becomes "- " plus its text, with items joined by "\r\n". PageText_3 is absent
    // because page 3 is empty.
    EXPECT_EQ(text("PageText_1"), "- Take the key.\r\n- Open the chest.");
    EXPECT_EQ(text("PageText_2"), "- Go in.");
    EXPECT_EQ(text("PageText_3"), "<none>");
    struct Picture {
        const char* key;
        const char* name;
        double number;
    };
    // Keys are page times ten plus picture index: page 1 picture 2 is "12", and page 4 picture 1
    // is "41".
    for (const Picture& p : {Picture{"11", "pics/shore_07.png", 7}, Picture{"12", "pics/plain.png", 0},
                             Picture{"41", "a1.b2.png", 1}, Picture{"42", "x/4y.png", 0},
                             Picture{"43", "99999999999999999999.png", kGuideMaxPictureNumber}}) {
        EXPECT_EQ(text(std::string("PageImageName_") + p.key), p.name) << p.key;
        EXPECT_EQ(number(std::string("PageImage_") + p.key), p.number) << p.key;
    }
}

TEST_F(StrategyGuideTest, LanguageSuffixPicksTheFile) {
    load({{"data/strategy_guide.xml", "<xml><toc><h2>Base</h2></toc></xml>"},
          {"data/strategy_guide_de.xml", "<xml><toc><h2>Der Leuchtturm</h2></toc></xml>"}});
    read("_de");
    EXPECT_EQ(text("Title"), "Der Leuchtturm");
}

// Builds UTF-16LE text with the FF FE byte order mark, each ASCII character followed by a zero
// byte. Code unit 0x00FC is expected back as UTF-8 C3 BC.
TEST_F(StrategyGuideTest, Utf16WithByteOrderMark) {
    const std::string utf8 = "<xml><toc><h2>Leuchtturm \xC3\xBC</h2></toc></xml>";
    std::string utf16 = "\xFF\xFE";
    for (unsigned char c : std::string("<xml><toc><h2>Leuchtturm ")) utf16 += {static_cast<char>(c), '\0'};
    utf16 += {'\xFC', '\0'};
    for (unsigned char c : std::string("</h2></toc></xml>")) utf16 += {static_cast<char>(c), '\0'};
    load({{"data/strategy_guide.xml", utf16}});
    read();
    EXPECT_EQ(text("Title"), "Leuchtturm \xC3\xBC");
}

// With ten pictures per page in the key scheme, page 1's tenth picture is 1*10+10 = 20. That sits
// right before page 2's first picture at 21, so an eleventh would collide with it and is dropped.
TEST_F(StrategyGuideTest, ElevenPicturesKeepTenAndReport) {
    std::string page = "<xml><guide><chapter><page>";
    for (int i = 1; i <= 11; ++i) page += "<img src=\"p" + std::to_string(i) + ".png\"/>";
    page += "</page><page><img src=\"next.png\"/></page></chapter></guide></xml>";
    load({{"data/strategy_guide.xml", page}});
    testing_support::LogCapture log;
    read();
    EXPECT_EQ(number("PageImage_20"), 10);
    EXPECT_EQ(text("PageImageName_21"), "next.png");  // not overwritten by the 11th
    // The warning names the file and the limit.
    EXPECT_TRUE(log.contains("data/strategy_guide.xml")) << log.all();
    EXPECT_TRUE(log.contains("more than 10 pictures")) << log.all();
}

// An empty h2 gives empty text. An img without src gives an empty name and number 0. An empty li
// still gets its "- " prefix.
TEST_F(StrategyGuideTest, EmptyElementsAreEmptyValues) {
    load({{"data/strategy_guide.xml",
           "<xml><toc><h2/><ul><li/><li></li></ul></toc><guide><chapter><page><img/><ul><li/></ul></page>"
           "</chapter></guide></xml>"}});
    read();
    EXPECT_EQ(text("Title"), "");
    EXPECT_EQ(text("ChapterTitle_2"), "");
    EXPECT_EQ(text("PageImageName_11"), "");
    EXPECT_EQ(number("PageImage_11"), 0);
    EXPECT_EQ(text("PageText_1"), "- ");
}

// A root other than xml, an unclosed toc, empty input, 100000 nested elements and a text cut after
// a UTF-8 lead byte all yield no variables. The deep case also logs the file name.
TEST(StrategyGuideParse, FilesThatAreNoGuide) {
    testing_support::LogCapture log;
    EXPECT_TRUE(parseStrategyGuide("<html><toc><h2>x</h2></toc></html>", "g.xml").empty());
    EXPECT_TRUE(parseStrategyGuide("<xml><toc><h2>x</h2></xml>", "g.xml").empty());
    EXPECT_TRUE(parseStrategyGuide("", "g.xml").empty());
    std::string deep = "<xml>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_TRUE(parseStrategyGuide(deep, "deep.xml").empty());
    EXPECT_TRUE(log.contains("deep.xml")) << log.all();
    // A UTF-8 lead byte at the very end: the parser must not run past the text.
    for (const char* end : {"<xml><toc><h2>a\xF0", "<xml><t\xF0", "<xml><toc><h2 a=\"\xE0", "<\xF0"})
        EXPECT_TRUE(parseStrategyGuide(end, "g.xml").empty()) << end;
    // A guide without contents still has chapters.
    const auto vars = parseStrategyGuide("<xml><guide><chapter><page/></chapter></guide></xml>", "g.xml");
    // Variables come out in order, and an empty page adds no PageText entry.
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].name, "ChapterFirstPage_1");
    EXPECT_EQ(vars[1].name, "ChapterPageCount_1");
}

TEST(StrategyGuideParse, PictureNumbers) {
    struct Case {
        const char* src;
        double number;
    };
    // The number is the run of digits ending the last path part's text before its first dot.
    // "3.4.5" gives 3 and "x/4y.png" gives 0. A name with no dot gives 0, and digits in a
    // directory are ignored.
    for (const Case& c : {Case{"img07.png", 7}, Case{"img.png", 0}, Case{"", 0}, Case{"12", 0}, Case{"3.4.5", 3},
                          Case{"a/b12/c.png", 0}, Case{"0000000000000000000000001.png", 1}}) {
        EXPECT_EQ(guidePictureNumber(c.src), c.number) << c.src;
    }
}

}  // namespace
