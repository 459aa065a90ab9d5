// File commands: logs, small text and key files, copies. Reading goes
// through the archives; writing stays inside the per-user folder (the
// documents folder for save_document_file).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/assets/config.h"
#include "core/files/resource.h"
#include "platform/file_write.h"
#include "platform/log.h"
#include "platform/system.h"
#include "platform/user_folder.h"
#include "script/commands.h"

namespace mengine {

namespace {

// Passed to readSingleKey as the capacity of the value that read_cfg reads.
constexpr size_t kCfgValueCapacity = 255;

// Any value that is not text gives an empty string, so callers that must refuse a non-text name
// check isText first.
std::string textOf(const Value& v) { return v.isText() ? std::string(v.atom->view()) : std::string(); }

// The file-system path of a script's file name inside a folder, or false
// (with a report) when the name is unsafe. '\' is read as '/'; "." and
// empty parts are skipped.
bool pathInside(const std::string& folder, const Value& name, const char* command, std::string& out) {
    // A name that is not text is refused without a report.
    if (!name.isText()) return false;
    std::string_view raw = name.atom->view();
    // A copy of the name for reports only: NUL, CR and LF become '?', so a report stays on one
    // line and is not cut short at a NUL.
    std::string shown(raw);
    for (char& c : shown)
        if (c == '\0' || c == '\r' || c == '\n') c = '?';
    // Without this check an empty folder would turn the joined path into "/name" at the
    // file-system root.
    if (folder.empty()) {
        report(LogError, "Script", "%s: no per-user folder to write %s", command, shown.c_str());
        return false;
    }
    // Refused outright: an empty name, any NUL, CR, LF or ':', and a leading '/' or '\'.
    bool bad = raw.empty() || raw.find_first_of(std::string_view("\0\r\n:", 4)) != std::string_view::npos ||
               raw[0] == '/' || raw[0] == '\\';
    std::string relative;
    size_t start = 0;
    // Splits on either separator. Using <= lets a trailing separator give one last empty part,
    // which is skipped. For example "logs\.\a.txt" gives "logs", "." and "a.txt", so relative is
    // "logs/a.txt"; any ".." part, as in "a/../b", refuses the whole name.
    while (!bad && start <= raw.size()) {
        size_t end = raw.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = raw.size();
        std::string_view part = raw.substr(start, end - start);
        if (part == "..") bad = true;
        else if (!part.empty() && part != ".") {
            if (!relative.empty()) relative += '/';
            relative += part;
        }
        // After the last part, end is raw.size(), so start passes the end and the loop stops.
        start = end + 1;
    }
    // A name made only of skipped parts, such as "." or "./", would name the folder itself.
    if (bad || relative.empty()) {
        report(LogError, "Script", "%s: refused file name %s", command, shown.c_str());
        return false;
    }
    out = folder + "/" + relative;
    return true;
}

// The same inside the per-user folder; refused while there is none. The
// formed path is checked once more, whatever the name rules above let by.
bool userFilePath(ScriptRuntime& rt, const Value& name, const char* command, std::string& out) {
    // Both checks must pass. pathInside runs first, so checkStaysInside sees the path it formed.
    return pathInside(rt.engine.userFolder, name, command, out) && checkStaysInside(rt.engine.userFolder, out, command);
}

// The whole file of a game path, through the archives; false with a report.
bool readGameFile(const Value& path, const char* command, std::vector<uint8_t>& out) {
    // The game path is read through resources(), so it may come from an archive rather than the
    // file system.
    if (!path.isText()) return false;
    std::string name = textOf(path);
    if (resources().readBytes(name, out)) return true;
    report(LogWarning, "Script", "%s: cannot open file %s", command, name.c_str());
    return false;
}

// Any successful stat counts, so a folder of that name also counts as existing.
bool fileExists(const std::string& fileSystemPath) {
    struct stat info;
    return ::stat(fileSystemPath.c_str(), &info) == 0;
}

void removeFile(const std::string& fileSystemPath, const char* command) {
    // Removing a link removes the link, but a linked folder on the way would
    // lead outside.
    if (hasLinkBelowUserFolder(parentFolder(fileSystemPath))) {
        report(LogError, "Script", "%s: refused to delete %s: a link in the per-user folder", command,
               fileSystemPath.c_str());
        return;
    }
    // A file that is already gone (ENOENT) is not reported, so deleting twice stays quiet.
    if (std::remove(fileSystemPath.c_str()) != 0 && errno != ENOENT)
        report(LogError, "Script", "%s: cannot delete file %s: %s", command, fileSystemPath.c_str(),
               std::strerror(errno));
}

// An existing file is left as it is, not emptied; only a missing file is created empty, with its
// folders made first.
uint32_t cmdFtouch(ScriptRuntime& rt, Value* args, int) {
    std::string path;
    if (!userFilePath(rt, args[0], "ftouch", path) || fileExists(path)) return 0;
    std::string folder = parentFolder(path);
    // An empty parent means the file sits directly in the folder, so there is nothing to create.
    if (!folder.empty() && !createFolders(folder)) {
        report(LogError, "Script", "ftouch: cannot create the folder of %s", path.c_str());
        return 0;
    }
    writeFileAtomically(path, {});
    return 0;
}

uint32_t cmdFdelete(ScriptRuntime& rt, Value* args, int) {
    std::string path;
    if (userFilePath(rt, args[0], "fdelete", path)) removeFile(path, "fdelete");
    return 0;
}

// The source is a game path read through the archives, and the target is a per-user path. The
// target is checked before the read, so a refused target costs no read.
uint32_t cmdFcopy(ScriptRuntime& rt, Value* args, int) {
    std::vector<uint8_t> bytes;
    std::string to;
    if (!args[0].isText() || !userFilePath(rt, args[1], "fcopy", to)) return 0;
    if (!readGameFile(args[0], "fcopy", bytes)) return 0;
    writeFileAtomically(to, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return 0;
}

// Creates the log, or empties it when it exists, by writing an empty file in its place.
uint32_t cmdFcreatelog(ScriptRuntime& rt, Value* args, int) {
    std::string path;
    if (userFilePath(rt, args[0], "fcreatelog", path)) writeFileAtomically(path, {});
    return 0;
}

// Logs grow line by line, so they are appended to rather than rewritten.
uint32_t cmdFlog(ScriptRuntime& rt, Value* args, int given) {
    std::string path;
    if (!userFilePath(rt, args[0], "flog", path)) return 0;
    std::string line = joinPrinted(rt, args, 1, given);
    line += "\r\n";
    if (!appendToFile(path, line)) report(LogError, "Script", "flog: cannot write file %s", path.c_str());
    return 0;
}

uint32_t cmdFdeletelog(ScriptRuntime& rt, Value* args, int) {
    std::string path;
    if (userFilePath(rt, args[0], "fdeletelog", path)) removeFile(path, "fdeletelog");
    return 0;
}

// The array is emptied before anything is checked, so any failure further on leaves it empty.
uint32_t cmdReadLines(ScriptRuntime& rt, Value* args, int) {
    auto* array = objectOfKind<ArrayRecord>(args[0], KindArray);
    if (!array) return 0;
    array->items.clear();
    array->bound.clear();
    // Read as text, so a byte-order mark is not part of the first line.
    if (!args[1].isText()) return 0;
    std::string content;
    std::string name = textOf(args[1]);
    if (!resources().readText(name, content)) {
        report(LogWarning, "Script", "read_lines: cannot open file %s", name.c_str());
        return 0;
    }
    std::string_view text(content);
    size_t start = 0;
    // A CRLF pair counts as one break, and a lone CR or LF each end a line. Empty lines between
    // breaks are kept, and a final break adds no empty line. For example "a\r\n\nb" gives "a", ""
    // and "b".
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        int32_t n = array->count();
        // If the array cannot grow, reading stops and the lines added so far are kept.
        if (!rt.growArray(array, n + 1)) return 0;
        array->at(n) = Value::makeText(atoms().intern(text.substr(start, end - start)));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return 0;
}

// Each element becomes one CRLF-ended line, and elements that are not text give empty lines. The
// whole file is rewritten rather than appended to.
uint32_t cmdWriteLines(ScriptRuntime& rt, Value* args, int) {
    auto* array = objectOfKind<ArrayRecord>(args[0], KindArray);
    std::string path;
    if (!array || !userFilePath(rt, args[1], "write_lines", path)) return 0;
    std::string content;
    for (int32_t i = 0; i < array->count(); ++i) {
        const Value& v = array->at(i);
        if (v.isText()) content += v.atom->view();
        content += "\r\n";
    }
    writeFileAtomically(path, content);
    return 0;
}

// The destination is emptied first, so every failure leaves it empty. Like the other commands here
// that write args[0], it returns 1 on every path.
uint32_t cmdReadCfg(ScriptRuntime&, Value* args, int) {
    args[0] = Value();
    if (!args[1].isText() || !args[2].isText()) return 1;
    std::string path = textOf(args[1]);
    if (!resources().exists(path)) {
        report(LogWarning, "Script", "read_cfg: cannot open file %s", path.c_str());
        return 1;
    }
    // readSingleKey gets the key's value, held to kCfgValueCapacity.
    std::string value = readSingleKey(path, textOf(args[2]), kCfgValueCapacity);
    args[0] = Value::makeText(atoms().intern(value));
    return 1;
}

// Unlike read_cfg, there is no destination: args are file, key, value. Text is written as it is, a
// number through appendNumber, and any other value as an empty value.
uint32_t cmdWriteCfg(ScriptRuntime& rt, Value* args, int) {
    std::string path;
    if (!args[1].isText() || !userFilePath(rt, args[0], "write_cfg", path)) return 0;
    std::string value;
    if (args[2].isText()) value = textOf(args[2]);
    else if (args[2].isNumber()) appendNumber(args[2].number, value);
    if (!writeSingleKey(path, textOf(args[1]), value))
        report(LogError, "Script", "write_cfg: cannot write file %s", path.c_str());
    return 0;
}

// The target is a relative path inside the player's documents folder; each
// of its folders is created.
uint32_t cmdSaveDocumentFile(ScriptRuntime&, Value* args, int) {
    std::string to;
    if (!args[0].isText() || !pathInside(documentsFolder(), args[1], "save_document_file", to)) return 0;
    std::vector<uint8_t> bytes;
    if (!readGameFile(args[0], "save_document_file", bytes)) return 0;
    if (!createFolders(parentFolder(to))) {
        report(LogError, "Script", "save_document_file: cannot create the folder of %s", to.c_str());
        return 0;
    }
    writeFileAtomically(to, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return 0;
}

// Does nothing but report an error.
uint32_t cmdConvertImage(ScriptRuntime&, Value*, int) {
    report(LogError, "Script", "command convert_image can only be used in development builds");
    return 0;
}

const NativeSpec kNatives[] = {
    {"ftouch", cmdFtouch, 1},
    {"fdelete", cmdFdelete, 1},
    {"fcopy", cmdFcopy, 2},
    {"fcreatelog", cmdFcreatelog, 1},
    {"flog", cmdFlog, 1},
    {"fdeletelog", cmdFdeletelog, 1},
    {"read_lines", cmdReadLines, 2},
    {"write_lines", cmdWriteLines, 2},
    {"read_cfg", cmdReadCfg, 3},
    {"write_cfg", cmdWriteCfg, 3},
    {"save_document_file", cmdSaveDocumentFile, 2},
    {"convert_image", cmdConvertImage, 2},
};

}  // namespace

const CommandGroup kFileNatives = nativeGroup(kNatives);

}  // namespace mengine
