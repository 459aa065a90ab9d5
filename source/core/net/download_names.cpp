// Addresses as they go on the wire, and the names downloaded files may take
// in the per-user folder.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "core/net/downloads.h"

namespace mengine {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && equalsIgnoringCase(text.substr(text.size() - end.size()), end);
}

// CON, PRN, AUX, NUL, COM1..9 and LPT1..9, alone or before an extension:
// names Windows gives to devices, refused so a game behaves alike on both.
bool isDeviceName(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    for (const char* device : {"con", "prn", "aux", "nul"})
        if (equalsIgnoringCase(stem, device)) return true;
    if (stem.size() == 4 && (equalsIgnoringCase(stem.substr(0, 3), "com") || equalsIgnoringCase(stem.substr(0, 3), "lpt")))
        return stem[3] >= '1' && stem[3] <= '9';
    return false;
}

// Files the engine writes into the per-user folder itself, with the ".tmp"
// and ".bad" companions its safe writes leave.
bool isEngineFile(std::string_view name, const std::vector<std::string>& saveExtensions) {
    for (const char* companion : {"", ".tmp", ".bad"}) {
        if (!endsWithIgnoringCase(name, companion)) continue;
        const std::string_view base = name.substr(0, name.size() - std::strlen(companion));
        if (equalsIgnoringCase(base, "options.cfg") || equalsIgnoringCase(base, "log.txt")) return true;
        for (const std::string& extension : saveExtensions)
            if (!extension.empty() && endsWithIgnoringCase(base, "." + extension)) return true;
    }
    return false;
}

}  // namespace

std::string encodeDownloadAddress(std::string_view url) {
    static const char kHex[] = "0123456789ABCDEF";
    static const char kKept[] = "-_.:/?#[]@!$&'()*+,;=~%";
    std::string out;
    for (unsigned char c : url) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || (c != 0 && std::strchr(kKept, c))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string downloadFileName(std::string_view url, const std::vector<std::string>& saveExtensions, std::string& why) {
    const size_t slash = url.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    name = name.substr(0, name.find_first_of("?#"));
    why.clear();
    if (name.empty()) why = "empty";
    else if (name == "." || name == "..") why = "a folder";
    else if (name[0] == '.') why = "begins with a dot";
    else if (name.size() > 255) why = "over 255 bytes";
    else if (name.find(':') != std::string_view::npos) why = "holds ':'";
    else if (isDeviceName(name)) why = "a device name";
    else if (isEngineFile(name, saveExtensions)) why = "a file the engine keeps";
    for (unsigned char c : name)
        if (why.empty() && (c < 32 || c == 127)) why = "holds control bytes";
    return why.empty() ? std::string(name) : std::string();
}

}  // namespace mengine
