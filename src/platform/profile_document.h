// The INI engine: one profile file parsed for look-up and edited byte-exactly.
//
// Reading follows the platform's profile rules: section and key names match
// without regard to case and surrounding blanks; a line splits at its first
// "="; a header's name runs from "[" to the last "]" on the line; a "[" line
// without "]" is ignored and its keys stay in the previous section; lines
// before the first header form the section ""; of duplicate sections and keys
// the first is read and written (the lists name every one); LF, CR and CR LF
// line ends read alike; a NUL byte ends its line; a UTF-8 byte-order mark at
// the start is skipped (a file saved as UTF-16 is converted before it gets
// here, see profile_encoding.h).
//
// Editing returns the new file content with every other line kept byte for
// byte, so comments, blank lines and unknown keys survive every write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::platform {

// A stored value as the profile functions read it back: blanks and tabs
// removed at both ends, then one pair of enclosing quotes.
std::string_view ProfileValueAsRead(std::string_view stored);
// The value to store so that it reads back as `value` exactly: `value`
// itself, or `value` inside one more pair of quotes where reading would trim
// or unquote it.
std::string ProfileValueToStore(std::string_view value);

class ProfileDocument {
 public:
  // An empty document (a file that does not exist).
  ProfileDocument() { Parse(); }
  // Parses `content`, which the document keeps; any bytes are accepted.
  explicit ProfileDocument(std::string content);

  ProfileDocument(ProfileDocument&&) = default;
  ProfileDocument& operator=(ProfileDocument&&) = default;

  const std::string& content() const { return content_; }

  // The stored value of `key` in `section`: blanks and tabs removed at both
  // ends, then one pair of enclosing quotes (" or ') when both ends carry the
  // same one and the value has at least two characters. Nothing when the
  // section or key is missing; "" for a present empty value.
  std::optional<std::string_view> Get(std::string_view section, std::string_view key) const;

  // The names of all section headers, and of the key lines of one section
  // (the first of that name, the only one a read finds), trimmed, in file
  // order: a name that occurs twice is listed twice, as the platform lists
  // it. Empty when the section is missing.
  std::vector<std::string_view> SectionNames() const;
  std::vector<std::string_view> KeyNames(std::string_view section) const;

  // Edits. Each returns the new content, or nothing when the edit changes
  // nothing (the value is already stored, or what is deleted does not exist).
  //
  // Set: replaces the first key's value in place (keeping the name's case and
  // the text before the value), else adds "key=value" after the last non-blank
  // line of the section, else adds the section and key at the end of the file.
  // The value loses its leading blanks and tabs.
  std::optional<std::string> Set(std::string_view section, std::string_view key,
                                 std::string_view value) const;
  // Removes the first line of `key` in `section`.
  std::optional<std::string> DeleteKey(std::string_view section, std::string_view key) const;
  // Removes the header of `section` and every line up to the next header.
  std::optional<std::string> DeleteSection(std::string_view section) const;

  // Many Sets at once, of keys that all exist already: the content Set of
  // each in turn would give, built in one pass. Nothing when none changes
  // it, or when a key does not exist yet (`*possible` false: Set it alone).
  struct KeyValue {
    std::string_view section, key, value;
  };
  std::optional<std::string> SetExisting(const std::vector<KeyValue>& sets, bool* possible) const;

  // Becomes the document of `content`, the result of one of the edits above.
  // An edit that changed one value within its line (every save of a time or
  // a description) keeps the line table and the index, shifted by the change
  // in length; anything else parses `content` anew. Either way the document
  // reads exactly as a document parsed from `content`.
  void ApplyEdit(std::string content);

 private:
  struct Line {
    size_t begin = 0;  // offset of the first byte
    size_t end = 0;    // end of the readable text: the line end or the first NUL
    size_t raw_end = 0;  // end of the line's bytes before its line end
    size_t next = 0;   // offset of the next line
    int64_t eq = -1;   // offset of the first "=" relative to begin, -1 if none
    size_t name = 0;   // the key's name (trimmed), for key lines
    size_t name_size = 0;
    bool first_of_name = true;  // no earlier key line of its section has its name (kept for long sections)
  };
  struct Section {
    // The trimmed header name ("" for the lines before the first header), as
    // an offset into the content so that the document can move and be edited.
    size_t name = 0;
    size_t name_size = 0;
    size_t header = SIZE_MAX;  // line index of the header, SIZE_MAX for the leading lines
    size_t first = 0;          // first line after the header
    size_t end = 0;            // one past the section's last line
    bool first_of_name = true;  // no earlier section has its name
  };

  void Parse();
  std::string_view LineText(const Line& l) const;
  std::string_view KeyName(const Line& l) const;
  std::string_view SectionName(const Section& s) const;
  // Index of the first section named `name`, or SIZE_MAX.
  size_t FindSection(std::string_view name) const;
  // Line index of the first key `key` in section `s`, or SIZE_MAX.
  size_t FindKey(size_t s, std::string_view key) const;
  std::string_view LineEnding() const;
  // The bytes of key line `k` a Set replaces: its value after the "=" and
  // the blanks that follow it.
  std::pair<size_t, size_t> ValueBytes(size_t k) const;
  // A value as Set stores it: without its leading blanks and tabs.
  static std::string_view StoredValue(std::string_view value);
  std::string Splice(size_t from, size_t to, std::string_view insert) const;

  // Open-addressing hash index over (scope, name): scope 0 holds section
  // names, scope s + 1 the key names of section s. Values are indexes + 1.
  struct Slot {
    uint32_t scope = 0;
    uint32_t value = 0;  // 0 = empty
  };
  // Adds `name` unless the scope holds it already (the first one counts);
  // false when it was there. One probe sequence does both.
  bool IndexInsertFirst(uint32_t scope, std::string_view name, uint32_t value);
  std::string_view SlotName(const Slot& slot) const;
  static uint64_t HashName(uint32_t scope, std::string_view name);

  std::string content_;
  size_t start_ = 0;  // after a byte-order mark
  std::vector<Line> lines_;
  std::vector<Section> sections_;
  std::vector<Slot> index_;
  // Sections of at most this many lines are searched line by line.
  static constexpr size_t kShortSection = 24;
  mutable size_t last_sections_[2] = {SIZE_MAX, SIZE_MAX};  // what FindSection found last, newest first
  mutable size_t last_key_ = SIZE_MAX;                       // what FindKey found last in a long section
};

}  // namespace qv::platform
