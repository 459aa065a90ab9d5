/*
 * Shared test helpers: a self-removing temporary folder, whole-file reads and writes, shell
 * commands with combined output and exit status, a log observer that records formatted lines while
 * a LogCapture lives, and an in-memory sine-tone WAV builder. haveProgram builds on runCommand and
 * shellQuote.
 */
#include "support/test_support.h"

#include <cmath>
#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "platform/log.h"

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "mengine-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder.
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& content) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    // Binary and trunc write the bytes unchanged over any old content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string& path) { return fs::exists(path); }

CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
    std::string full = commandLine + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    // If the shell cannot start, exitCode stays -1 and output stays empty.
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = pclose(pipe);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Each quote closes the string, adds an escaped quote and reopens it, so it's becomes
        // 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

bool haveProgram(const std::string& name) {
    return runCommand("command -v " + shellQuote(name) + " >/dev/null").exitCode == 0;
}

LogCapture::LogCapture() {
    // The observer captures this, so the destructor must clear it before lines_ goes away.
    mengine::logSetObserver([this](int level, const std::string& category, const std::string& message) {
        lines_.push_back(std::to_string(level) + " [" + category + "]: " + message);
    });
}

LogCapture::~LogCapture() { mengine::logSetObserver(nullptr); }

bool LogCapture::contains(const std::string& text) const { return count(text) > 0; }

// Counts matching lines, not occurrences within a line.
int LogCapture::count(const std::string& text) const {
    int n = 0;
    for (const auto& line : lines_)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

std::string LogCapture::all() const {
    std::string out;
    for (const auto& line : lines_) out += line + "\n";
    return out;
}

std::string sourceDir() { return MENGINE_SOURCE_DIR; }
std::string engineBinary() { return MENGINE_BINARY; }

std::string sineWav(double frequency, int milliseconds, double amplitude) {
    const int rate = 44100;
    // For 500 ms that is 22050 samples of two bytes each.
    const int samples = rate * milliseconds / 1000;
    std::string data;
    data.reserve(static_cast<size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        const double v = amplitude * std::sin(2 * 3.14159265358979323846 * frequency * i / rate);
        // Scales to the signed 16-bit range and stores the low byte first.
        const auto s = static_cast<int16_t>(std::lround(v * 32767));
        data.push_back(static_cast<char>(s & 0xFF));
        data.push_back(static_cast<char>((s >> 8) & 0xFF));
    }
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    };
    auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of fmt chunk and 8 of data header,
    // hence 36 plus the samples.
    std::string wav = "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVE";
    // PCM format 1, one channel, the rate, rate*2 bytes per second, 2-byte blocks, 16 bits per
    // sample.
    wav += "fmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16);
    wav += "data" + u32(static_cast<uint32_t>(data.size())) + data;
    return wav;
}

}  // namespace testing_support
