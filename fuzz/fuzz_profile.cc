// Fuzzes the INI engine: any bytes parse without harm, and an edit changes
// exactly the value it names while every other readable value stays the same.
// The file's bytes go through the decoding every backend applies (a UTF-16
// file by its byte-order mark), which must give the same bytes back.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/profile_document.h"
#include "platform/profile_encoding.h"
#include "runtime/ascii.h"

using qv::platform::ProfileDocument;

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Every readable value, keyed by upper-cased section and key names.
Values ReadAll(const ProfileDocument& doc) {
  Values out;
  for (std::string_view s : doc.SectionNames())
    for (std::string_view k : doc.KeyNames(s))
      out[{qv::UCase(s), qv::UCase(k)}] = std::string(*doc.Get(s, k));
  for (std::string_view k : doc.KeyNames(""))
    out[{"", qv::UCase(k)}] = std::string(*doc.Get("", k));
  return out;
}

// A name or value the platform layer would accept for writing.
std::string Take(std::string_view& in, size_t max) {
  size_t n = in.empty() ? 0 : static_cast<unsigned char>(in[0]) % (max + 1);
  if (!in.empty()) in.remove_prefix(1);
  n = std::min(n, in.size());
  std::string out(in.substr(0, n));
  in.remove_prefix(n);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\0') c = 'x';
  return out;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.empty()) return 0;
  const int op = static_cast<unsigned char>(in[0]) % 3;
  in.remove_prefix(1);
  std::string section = Take(in, 12);
  std::string key = Take(in, 12);
  std::string value = Take(in, 24);
  for (char& c : key)
    if (c == '=') c = '-';
  if (!qv::TrimWhite(key).empty() && qv::TrimWhite(key).front() == '[') key.insert(0, "k");
  if (qv::TrimWhite(section).empty()) section = "S";

  qv::platform::ProfileEncoding encoding;
  std::string text = qv::platform::DecodeProfileBytes(std::string(in), &encoding);
  const std::string_view whole = encoding == qv::platform::ProfileEncoding::kBytes || in.size() % 2 == 0
                                     ? in
                                     : in.substr(0, in.size() - 1);  // half a character is dropped
  if (qv::platform::EncodeProfileText(text, encoding) != whole) __builtin_trap();

  ProfileDocument doc{std::move(text)};
  Values before = ReadAll(doc);
  std::optional<std::string> edited = op == 0   ? doc.Set(section, key, value)
                                      : op == 1 ? doc.DeleteKey(section, key)
                                                : doc.DeleteSection(section);
  if (!edited) {
    if (op == 0 && doc.Get(section, key) != Unquote(qv::TrimWhite(value))) __builtin_trap();
    return 0;
  }
  ProfileDocument after{std::move(*edited)};
  Values now = ReadAll(after);
  const std::string s = qv::UCase(qv::TrimWhite(section));
  const std::string k = qv::UCase(qv::TrimWhite(key));
  if (op == 0 && after.Get(section, key) != Unquote(qv::TrimWhite(value))) __builtin_trap();
  if (op != 0 && after.content().size() >= doc.content().size()) __builtin_trap();
  // Everything else reads as before (a removed section may uncover a later
  // duplicate of the same name, a removed key a later duplicate key).
  for (const auto& [name, v] : before) {
    if (name.first == s && (op == 2 || name.second == k)) continue;
    auto it = now.find(name);
    if (it == now.end() || it->second != v) __builtin_trap();
  }
  for (const auto& [name, v] : now) {
    if (name.first == s) continue;
    if (!before.count(name)) __builtin_trap();
  }
  return 0;
}
