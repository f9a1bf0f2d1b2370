/*
 * Maps a message number to the kit's fixed text. Index 0 of the 61-entry table is unused, so a
 * number can index the table directly. Messages 20 and 31 are built at each call from a Start or
 * Stop prefix, the kit version and a time stamp from Stamp. No state is kept, so every call
 * returns a fresh string.
 */
#include "stayrix/messages.h"

#include <array>
#include <cstdio>

namespace qv::stayrix {
namespace {

// Index 0 is unused; 20 and 31 are composed at the call.
constexpr std::array<const char*, 61> kMessages = {
    "",
    "] END PROGRAM ",
    "General run-time",
    "File System (disk, directory or file) access",
    "Non-initialzed object or variant",
    "Dynamic Data Exchange protocol",
    "Form, control, property or object value",
    "Form or MDI child form",
    "Object reference",
    "Clipboard access or format",
    "Picturebox or image control",
    "Printer access",
    "Design-time",
    "Object Linking and Embedding",
    "Custom Control or user defined",
    "Miscellaneous",
    " error",
    " <unavailable: line numbers not used>",
    "<< ERROR >>",
    "Module    ",
    "",  // 20: the Start line
    "The error handler was not initialized before a call to 'sxPOP()' was made.",
    "The program is too deeply nested. The error handler can only handle 1000 levels of recursion.",
    "There has been an error in the internal error handler.",
    " - Internal Error Handler",
    "An internal error ",
    " has occured in module STAYRIX, proceure pfErr(), line ",
    "Error Information",
    "Call Tree & Arguments",
    "System State Information",
    "Procedure",
    "",  // 31: the Stop line
    "STAYRIX(tm) : Program START",
    "START PROGRAM",
    "An error has occured in ",
    "Line Number ",
    "Error No. ",
    "Description ",
    "Category ",
    " bytes",
    "YES",
    "NO",
    "&Continue",
    "&Go to",
    "&Break to",
    "Grid control",
    "ODBC",
    "Common Dialog",
    "Procedure is unbalanced or contains calls to unbalanced routines. ",
    "'sxPOP()' was called without 'sxPUSH()'. ",
    "Choose OK to stop the program in the debugger at this point.",
    "Choose CANCEL to continue with program.",
    "Windows is in 'Standard' mode. Microsecond timer resolution only available under Windows "
    "'Enhanced' mode. Using millisecond timer resolution.",
    "SX100",
    "Data Access",
    "&More",
    "Object",
    "OLE Automation Error",
    "trappable errors",
    "ODBC Network",
    "Network ",
};

// " data capture - " + mm-dd-yyyy hh:mm:ss, with fixed separators whatever
// the regional settings say.
std::string Stamp(DateValue now) {
  // SplitDate gives numeric fields, so the stamp's order and separators ignore regional settings.
  const DateParts p = SplitDate(now);
  char buf[64];
  // The fixed prefix is 16 characters and the date and time 19, so 64 bytes leave room; for
  // example, month 3 and day 7 print as 03-07.
  std::snprintf(buf, sizeof buf, " data capture - %02d-%02d-%04d %02d:%02d:%02d", p.month, p.day,
                p.year, p.hour, p.minute, p.second);
  return buf;
}

}  // namespace

std::string pfMsg(int number, DateValue now) {
  // The range check comes before any indexing, so 0, 61 and negative numbers return "" and never
  // read outside the table.
  if (number < 1 || number > 60) return "";
  // Table entries 20 and 31 are empty placeholders, and these branches run before the lookup so
  // the blanks are never returned.
  if (number == 20) return std::string("Start STAYRIX client v") + kKitVersion + Stamp(now);
  if (number == 31) return std::string("Stop STAYRIX client v") + kKitVersion + Stamp(now);
  // By here the number is between 1 and 60 and is neither 20 nor 31, so the entry is a plain
  // constant.
  return kMessages[static_cast<size_t>(number)];
}

}  // namespace qv::stayrix
