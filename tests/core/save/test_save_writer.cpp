/*
 * Exercises SaveWriter, which writes whole files on its own thread through a SaveFileWriter
 * callback. GatedFiles supplies that callback and holds the thread inside its first write, so
 * later submissions stay pending. While they wait, the test queues, replaces or drops them.
 * release() then lets everything run, and waitIdle() waits for the queue to drain.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "core/save/save_writer.h"
#include "support/test_support.h"

using namespace mengine;

namespace {

// A file writer that can be held at its first write until released.
struct GatedFiles {
    std::mutex mutex;
    std::condition_variable changed;
    // Starts held, so the first write blocks until release(); after that no write waits.
    bool holding = true;
    // Set by the writer thread once inside a write; waitEntered() waits on it.
    bool entered = false;
    std::vector<std::pair<std::string, std::string>> written;
    // Makes one write return false, then clears itself.
    bool failNext = false;

    SaveFileWriter writer() {
        return [this](const std::string& path, std::string_view bytes) {
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            // Notifies before waiting so waitEntered() wakes while this write is still held.
            changed.notify_all();
            changed.wait(lock, [&] { return !holding; });
            if (failNext) {
                failNext = false;
                return false;
            }
            written.emplace_back(path, std::string(bytes));
            return true;
        };
    }
    void waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
        changed.notify_all();
    }
};

}  // namespace

TEST(SaveWriter, OnlyTheNewestPendingSaveOfAFileIsWritten) {
    GatedFiles files;
    SaveWriter writer(files.writer());
    writer.submit("a", "first");
    files.waitEntered();  // "first" is being written and holds the thread
    writer.submit("a", "second");
    writer.submit("b", "other");
    writer.submit("a", "third");
    EXPECT_TRUE(writer.busy());
    files.release();
    writer.waitIdle();
    EXPECT_FALSE(writer.busy());
    std::map<std::string, std::vector<std::string>> byPath;
    for (auto& [path, bytes] : files.written) byPath[path].push_back(bytes);
    // second was replaced by third while pending; first was already being written.
    EXPECT_EQ(byPath["a"], (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(byPath["b"], (std::vector<std::string>{"other"}));
}

TEST(SaveWriter, DropRemovesThePendingJobOfThatPathOnly) {
    GatedFiles files;
    SaveWriter writer(files.writer());
    writer.submit("hold", "x");
    files.waitEntered();
    writer.submit("a", "gone");
    writer.submit("b", "kept");
    // Only the pending job for a is removed; b stays queued.
    writer.drop("a");
    files.release();
    writer.waitIdle();
    ASSERT_EQ(files.written.size(), 2u);
    EXPECT_EQ(files.written[1].first, "b");
}

TEST(SaveWriter, PendingJobsAreWrittenBeforeTheThreadEnds) {
    GatedFiles files;
    {
        SaveWriter writer(files.writer());
        writer.submit("hold", "x");
        files.waitEntered();
        writer.submit("last", "y");
        // Released before the writer's destructor runs, which must still write the pending y
        // before its thread ends.
        files.release();
    }
    ASSERT_EQ(files.written.size(), 2u);
    EXPECT_EQ(files.written[1].second, "y");
}

TEST(SaveWriter, FailedWritesAreCountedAndReported) {
    testing_support::LogCapture log;
    GatedFiles files;
    // Released up front so the single write runs without holding, and fails.
    files.failNext = true;
    files.release();
    SaveWriter writer(files.writer());
    writer.submit("some/file.profile", "x");
    writer.waitIdle();
    EXPECT_EQ(writer.takeFailures(), 1);
    // takeFailures returns the count and resets it.
    EXPECT_EQ(writer.takeFailures(), 0);
    EXPECT_TRUE(log.contains("some/file.profile"));
}

TEST(SaveWriter, RealFilesReplaceTheOldContentWhole) {
    testing_support::TempDir dir;
    std::string path = dir / "p.profile";
    testing_support::writeFile(path, "old");
    SaveWriter writer;
    writer.submit(path, "new content");
    writer.waitIdle();
    EXPECT_EQ(testing_support::readFile(path), "new content");
    // No leftover .tmp file stays next to the target after the write.
    EXPECT_FALSE(testing_support::fileExists(path + ".tmp"));
}
