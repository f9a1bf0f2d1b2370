#include "platform/profile_document.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/ascii.h"

namespace qv::platform {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

size_t NextPowerOfTwo(size_t n) {
  size_t p = 16;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

std::string_view ProfileValueAsRead(std::string_view stored) { return Unquote(TrimWhite(stored)); }

std::string ProfileValueToStore(std::string_view value) {
  if (ProfileValueAsRead(value) == value) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

ProfileDocument::ProfileDocument(std::string content) : content_(std::move(content)) { Parse(); }

// The offsets come from the parse of this content, so they are in range:
// no bounds check on the look-ups' hot path.
std::string_view ProfileDocument::LineText(const Line& l) const {
  return std::string_view(content_.data() + l.begin, l.end - l.begin);
}

std::string_view ProfileDocument::KeyName(const Line& l) const {
  return std::string_view(content_.data() + l.name, l.name_size);
}

std::string_view ProfileDocument::SectionName(const Section& s) const {
  return std::string_view(content_.data() + s.name, s.name_size);
}

void ProfileDocument::Parse() {
  const char* data = content_.data();
  const size_t n = content_.size();
  start_ = std::string_view(content_).substr(0, 3) == kByteOrderMark ? 3 : 0;

  lines_.clear();
  sections_.clear();
  // Schedule files run at about 20 bytes a line; growing by doubling would
  // copy the line table several times over.
  lines_.reserve(n / 20 + 16);
  sections_.push_back(Section{0, 0, SIZE_MAX, 0, 0});

  size_t pos = start_;
  while (pos < n) {
    size_t i = pos;
    while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
    Line l;
    l.begin = pos;
    l.raw_end = i;
    l.next = (i < n && data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ? i + 2
             : (i < n)                                                   ? i + 1
                                                                         : n;
    const void* nul = std::memchr(data + pos, '\0', i - pos);
    l.end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : i;

    std::string_view text = LineText(l);
    std::string_view trimmed = TrimWhite(text);
    if (!trimmed.empty() && trimmed.front() == '[') {
      // A header, or a broken header line that is neither header nor key.
      size_t close = trimmed.rfind(']');
      if (close != std::string_view::npos) {
        sections_.back().end = lines_.size();
        const std::string_view name = TrimWhite(trimmed.substr(1, close - 1));
        sections_.push_back(Section{static_cast<size_t>(name.data() - data), name.size(),
                                    lines_.size(), lines_.size() + 1, 0});
      }
    } else if (const void* eq = std::memchr(text.data(), '=', text.size())) {
      l.eq = static_cast<const char*>(eq) - text.data();
      std::string_view name = TrimWhite(text.substr(0, static_cast<size_t>(l.eq)));
      l.name = static_cast<size_t>(name.data() - data);
      l.name_size = name.size();
    }
    lines_.push_back(l);
    pos = l.next;
  }
  sections_.back().end = lines_.size();

  // The index holds every section and the keys of the long sections only:
  // FindKey reads a short section line by line, and a schedule is thousands
  // of short sections, so their keys would only make the index bigger and
  // slower to fill and to search.
  auto is_long = [](const Section& sec) { return sec.end - sec.first > kShortSection; };
  size_t entries = sections_.size();
  for (const Section& sec : sections_)
    if (is_long(sec)) entries += sec.end - sec.first;
  index_.assign(NextPowerOfTwo(2 * entries), Slot{});
  for (size_t s = 0; s < sections_.size(); ++s) {
    if (!IndexInsertFirst(0, SectionName(sections_[s]), static_cast<uint32_t>(s + 1))) {
      sections_[s].first_of_name = false;
      continue;  // a later duplicate: never read
    }
    if (!is_long(sections_[s])) continue;
    for (size_t k = sections_[s].first; k < sections_[s].end; ++k)
      if (lines_[k].eq >= 0)
        lines_[k].first_of_name =
            IndexInsertFirst(static_cast<uint32_t>(s + 1), KeyName(lines_[k]), static_cast<uint32_t>(k + 1));
  }
}

uint64_t ProfileDocument::HashName(uint32_t scope, std::string_view name) {
  uint64_t h = 1469598103934665603ull ^ (uint64_t{scope} * 0x9E3779B97F4A7C15ull);
  for (char c : name) {
    h ^= static_cast<unsigned char>(AsciiUpper(c));
    h *= 1099511628211ull;
  }
  return h ^ (h >> 29);
}

std::string_view ProfileDocument::SlotName(const Slot& slot) const {
  return slot.scope == 0 ? SectionName(sections_[slot.value - 1]) : KeyName(lines_[slot.value - 1]);
}

bool ProfileDocument::IndexInsertFirst(uint32_t scope, std::string_view name, uint32_t value) {
  const size_t mask = index_.size() - 1;
  size_t i = HashName(scope, name) & mask;
  for (; index_[i].value != 0; i = (i + 1) & mask)
    if (index_[i].scope == scope && EqualsNoCase(SlotName(index_[i]), name)) return false;
  index_[i] = Slot{scope, value};
  return true;
}

size_t ProfileDocument::FindSection(std::string_view name) const {
  name = TrimWhite(name);
  // Readers take a section's keys one after another, between reads of a list
  // section: the last two sections found are asked for again far more often
  // than any other.
  for (size_t recent : last_sections_)
    if (recent < sections_.size() && EqualsNoCase(SectionName(sections_[recent]), name)) return recent;
  // A load reads the sections in file order: the one after a section just
  // read is asked for next far more often than any other, and found there
  // without the index's lookup in memory far away.
  for (size_t recent : last_sections_) {
    const size_t next = recent + 1;
    if (next < sections_.size() && sections_[next].first_of_name &&
        EqualsNoCase(SectionName(sections_[next]), name)) {
      last_sections_[1] = last_sections_[0];
      return last_sections_[0] = next;
    }
  }
  const size_t mask = index_.size() - 1;
  for (size_t i = HashName(0, name) & mask; index_[i].value != 0; i = (i + 1) & mask) {
    if (index_[i].scope == 0 && EqualsNoCase(SlotName(index_[i]), name)) {
      last_sections_[1] = last_sections_[0];
      return last_sections_[0] = index_[i].value - 1;
    }
  }
  return SIZE_MAX;
}

size_t ProfileDocument::FindKey(size_t s, std::string_view key) const {
  key = TrimWhite(key);
  // A short section is read faster line by line, in memory order, than
  // through the index, whose slots lie anywhere.
  if (sections_[s].end - sections_[s].first <= kShortSection) {
    for (size_t k = sections_[s].first; k < sections_[s].end; ++k) {
      const Line& l = lines_[k];
      if (l.name_size == key.size() && l.eq >= 0 && EqualsNoCase(KeyName(l), key)) return k;
    }
    return SIZE_MAX;
  }
  // So is a long section's key after the one read last (a list read in order).
  if (const size_t next = last_key_ + 1;
      last_key_ != SIZE_MAX && next >= sections_[s].first && next < sections_[s].end) {
    const Line& l = lines_[next];
    if (l.first_of_name && l.name_size == key.size() && l.eq >= 0 && EqualsNoCase(KeyName(l), key))
      return last_key_ = next;
  }
  const uint32_t scope = static_cast<uint32_t>(s + 1);
  const size_t mask = index_.size() - 1;
  for (size_t i = HashName(scope, key) & mask; index_[i].value != 0; i = (i + 1) & mask)
    if (index_[i].scope == scope && EqualsNoCase(SlotName(index_[i]), key))
      return last_key_ = index_[i].value - 1;
  return SIZE_MAX;
}

std::optional<std::string_view> ProfileDocument::Get(std::string_view section,
                                                     std::string_view key) const {
  size_t s = FindSection(section);
  if (s == SIZE_MAX) return std::nullopt;
  size_t k = FindKey(s, key);
  if (k == SIZE_MAX) return std::nullopt;
  const Line& l = lines_[k];
  return ProfileValueAsRead(LineText(l).substr(static_cast<size_t>(l.eq) + 1));
}

std::vector<std::string_view> ProfileDocument::SectionNames() const {
  std::vector<std::string_view> names;
  for (const Section& s : sections_)
    if (s.header != SIZE_MAX) names.push_back(SectionName(s));
  return names;
}

std::vector<std::string_view> ProfileDocument::KeyNames(std::string_view section) const {
  std::vector<std::string_view> names;
  size_t s = FindSection(section);
  if (s == SIZE_MAX) return names;
  for (size_t k = sections_[s].first; k < sections_[s].end; ++k)
    if (lines_[k].eq >= 0) names.push_back(KeyName(lines_[k]));
  return names;
}

std::string_view ProfileDocument::LineEnding() const {
  for (const Line& l : lines_) {
    if (l.next == l.raw_end) continue;
    return std::string_view(content_).substr(l.raw_end, l.next - l.raw_end);
  }
  return "\r\n";
}

std::string ProfileDocument::Splice(size_t from, size_t to, std::string_view insert) const {
  std::string out;
  out.reserve(content_.size() - (to - from) + insert.size());
  out.append(content_, 0, from);
  out.append(insert);
  out.append(content_, to, std::string::npos);
  return out;
}

std::string_view ProfileDocument::StoredValue(std::string_view value) {
  return TrimWhite(value).empty() ? std::string_view() : value.substr(value.find_first_not_of(" \t"));
}

std::pair<size_t, size_t> ProfileDocument::ValueBytes(size_t k) const {
  const Line& l = lines_[k];
  size_t from = l.begin + static_cast<size_t>(l.eq) + 1;
  while (from < l.raw_end && (content_[from] == ' ' || content_[from] == '\t')) ++from;
  return {from, l.raw_end};
}

std::optional<std::string> ProfileDocument::SetExisting(const std::vector<KeyValue>& sets,
                                                        bool* possible) const {
  *possible = false;
  struct Change {
    size_t from, to;
    std::string_view value;
  };
  std::vector<Change> changes;
  changes.reserve(sets.size());
  for (const KeyValue& set : sets) {
    const size_t s = FindSection(set.section);
    const size_t k = s == SIZE_MAX ? SIZE_MAX : FindKey(s, set.key);
    if (k == SIZE_MAX) return std::nullopt;
    const auto [from, to] = ValueBytes(k);
    changes.push_back({from, to, StoredValue(set.value)});
  }
  *possible = true;
  // In file order; of several Sets of one key, the last one's value stays.
  std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.from < b.from; });
  std::string out;
  size_t copied = 0;
  bool changed = false;
  for (size_t i = 0; i < changes.size(); ++i) {
    const Change& c = changes[i];
    if (i + 1 < changes.size() && changes[i + 1].from == c.from) continue;
    if (std::string_view(content_).substr(c.from, c.to - c.from) == c.value) continue;
    if (!changed) out.reserve(content_.size() + content_.size() / 16);
    changed = true;
    out.append(content_, copied, c.from - copied).append(c.value);
    copied = c.to;
  }
  if (!changed) return std::nullopt;
  out.append(content_, copied, std::string::npos);
  return out;
}

std::optional<std::string> ProfileDocument::Set(std::string_view section, std::string_view key,
                                                std::string_view value) const {
  value = StoredValue(value);
  const std::string_view eol = LineEnding();
  const size_t s = FindSection(section);
  if (s == SIZE_MAX) {
    std::string add;
    if (content_.size() > start_ && content_.back() != '\n' && content_.back() != '\r') add += eol;
    add.append("[").append(TrimWhite(section)).append("]").append(eol);
    add.append(TrimWhite(key)).append("=").append(value).append(eol);
    return Splice(content_.size(), content_.size(), add);
  }

  if (size_t k = FindKey(s, key); k != SIZE_MAX) {
    const auto [from, to] = ValueBytes(k);
    if (std::string_view(content_).substr(from, to - from) == value) return std::nullopt;
    return Splice(from, to, value);
  }

  // A new key goes after the section's last non-blank line.
  const Section& sec = sections_[s];
  size_t after = sec.header;
  for (size_t k = sec.first; k < sec.end; ++k)
    if (!TrimWhite(std::string_view(content_).substr(lines_[k].begin,
                                                     lines_[k].raw_end - lines_[k].begin)).empty())
      after = k;
  std::string add;
  size_t at = start_;
  if (after != SIZE_MAX) {
    at = lines_[after].next;
    if (lines_[after].next == lines_[after].raw_end) add += eol;  // the last line had no line end
  }
  add.append(TrimWhite(key)).append("=").append(value).append(eol);
  return Splice(at, at, add);
}

void ProfileDocument::ApplyEdit(std::string content) {
  const std::string_view before(content_), after(content);
  const ptrdiff_t shift = static_cast<ptrdiff_t>(after.size()) - static_cast<ptrdiff_t>(before.size());
  // The first byte that differs, and the line that holds it.
  size_t first = 0;
  const size_t common = std::min(before.size(), after.size());
  constexpr size_t kBlock = 4096;  // memcmp per block, bytes only in the block that differs
  while (first + kBlock <= common && std::memcmp(before.data() + first, after.data() + first, kBlock) == 0)
    first += kBlock;
  while (first < common && before[first] == after[first]) ++first;
  size_t k = lines_.size();
  if (first >= start_ && first < before.size()) {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), first,
                               [](size_t offset, const Line& l) { return offset < l.begin; });
    k = static_cast<size_t>(it - lines_.begin()) - 1;
  }
  // Only the value part of one key line may differ, and the new value holds
  // no line end: then every other line, name and index entry keeps its place.
  bool in_line = k < lines_.size() && lines_[k].eq >= 0 &&
                 first > lines_[k].begin + static_cast<size_t>(lines_[k].eq) &&
                 before.size() - lines_[k].raw_end == after.size() - (lines_[k].raw_end + shift) &&
                 before.substr(lines_[k].raw_end) == after.substr(lines_[k].raw_end + shift);
  if (in_line) {
    const std::string_view value = after.substr(first, lines_[k].raw_end + shift - first);
    in_line = value.find_first_of("\r\n") == std::string_view::npos;
  }
  content_ = std::move(content);
  if (!in_line) {
    Parse();
    return;
  }
  Line& changed = lines_[k];
  changed.raw_end += shift;
  changed.next += shift;
  const void* nul = std::memchr(content_.data() + changed.begin, '\0', changed.raw_end - changed.begin);
  changed.end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - content_.data()) : changed.raw_end;
  if (shift != 0) {
    for (size_t i = k + 1; i < lines_.size(); ++i) {
      Line& l = lines_[i];
      l.begin += shift;
      l.end += shift;
      l.raw_end += shift;
      l.next += shift;
      l.name += shift;
    }
    for (Section& sec : sections_)
      if (sec.header != SIZE_MAX && sec.header > k) sec.name += shift;
  }
}

std::optional<std::string> ProfileDocument::DeleteKey(std::string_view section,
                                                      std::string_view key) const {
  size_t s = FindSection(section);
  if (s == SIZE_MAX) return std::nullopt;
  size_t k = FindKey(s, key);
  if (k == SIZE_MAX) return std::nullopt;
  return Splice(lines_[k].begin, lines_[k].next, "");
}

std::optional<std::string> ProfileDocument::DeleteSection(std::string_view section) const {
  size_t s = FindSection(section);
  if (s == SIZE_MAX) return std::nullopt;
  const Section& sec = sections_[s];
  size_t first = sec.header != SIZE_MAX ? sec.header : sec.first;
  if (first >= sec.end) return std::nullopt;
  return Splice(lines_[first].begin, lines_[sec.end - 1].next, "");
}

}  // namespace qv::platform
