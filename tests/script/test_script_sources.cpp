// The source list: shared by name and bounded at 512 records.
#include <gtest/gtest.h>

#include "core/files/resource.h"
#include "script/script_harness.h"
#include "script/sources.h"

using namespace script_test;

namespace {

TEST(ScriptSources, TheListStopsAt512AndReports) {
    // Unmounting first keeps resources mounted by earlier tests out of the lookups, and the same
    // call at the end leaves nothing mounted for later tests.
    resources().unmountAll();
    testing_support::TempDir dir;
    // A real script named late exists on disk, so the null from getSource below comes from the
    // full list and not from a missing file.
    testing_support::writeFile(dir / "data/_interface/_scripts/late.script", "def #late 1\n");
    resources().setGameFolder(dir.path());
    ScriptHarness h;
    // Fills the list to exactly kMaxSources, and every one of these adds must succeed.
    for (size_t i = 0; i < kMaxSources; ++i)
        ASSERT_NE(addSource(h.rt, atoms().intern("s" + std::to_string(i)), "\n"), nullptr);
    // At the limit both adding a text and loading from disk return null, the size stays at
    // kMaxSources, and the limit is reported only once for the two refusals.
    EXPECT_EQ(addSource(h.rt, atoms().intern("one_more"), "\n"), nullptr);
    EXPECT_EQ(getSource(h.rt, atoms().intern("late"), "data/x"), nullptr);
    EXPECT_EQ(h.rt.sources.size(), kMaxSources);
    EXPECT_EQ(h.errors("too many scripts in project - maximum is 512!"), 1) << h.logText();
    // Names already loaded are still found.
    EXPECT_NE(getSource(h.rt, atoms().intern("s3"), "data/x"), nullptr);
    resources().unmountAll();
}

}  // namespace
