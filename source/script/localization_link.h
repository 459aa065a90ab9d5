// Connects the localization table of an engine run to the scripts.
#pragma once

#include <string>

namespace mengine {

class ScriptRuntime;
struct LocalizationTable;

// The table the text commands read (nullptr: none), the replacement
// character of get_local_text, and Localization_keys[] filled with every
// key in file order.
void linkLocalization(ScriptRuntime& rt, LocalizationTable* table, const std::string& replaceChar);

}  // namespace mengine
