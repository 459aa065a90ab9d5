// Helpers shared by the tests: temporary folders, files, running programs,
// and capturing the engine log.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes a file, creating its folders.
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs a shell command line made by the test itself (never from outside
// input) and captures its output.
CommandResult runCommand(const std::string& commandLine);

// Quotes one argument for a shell command line.
std::string shellQuote(const std::string& text);

// True when a program is on the PATH.
bool haveProgram(const std::string& name);

// Collects every log line reported while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool contains(const std::string& text) const;
    int count(const std::string& text) const;
    const std::vector<std::string>& lines() const { return lines_; }
    std::string all() const;

private:
    std::vector<std::string> lines_;
};

// A mono 16-bit 44100 Hz WAV file of a sine tone (amplitude 0..1), for the
// sound tests.
std::string sineWav(double frequency, int milliseconds, double amplitude = 0.5);

// Source folder of the project (for fixtures) and the engine binary.
std::string sourceDir();
std::string engineBinary();

}  // namespace testing_support
