// Our profile engine against the platform's own profile functions, on the
// same files: every read must give what the platform gives, and after each of
// our writes a read must give what it gives after the same write of its own
// (the layouts of the two files differ by design: ours keeps every other
// line byte for byte). Exists only in the Windows build.
// First: it includes the platform's headers and undoes their macros.
#include "platform/win32/win32_support.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace qv::platform {
namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::Utf16File;
using qv::testing::WriteFile;

// A name or value as the functions take it: absent is a null pointer.
using Arg = std::optional<std::string>;
const Arg kAbsent = std::nullopt;

Text ToText(const Arg& a) { return a ? Text(*a) : Text::Absent(); }
const char* ToPointer(const Arg& a) { return a ? a->c_str() : nullptr; }

// What the platform's GetPrivateProfileStringA returns: the count it
// reports, as bytes (lists keep their NULs).
std::string PlatformGet(const Arg& section, const Arg& key, const Arg& def, size_t size,
                        const std::string& file) {
  std::string buffer(size + 2, '\x7f');
  const DWORD n = ::GetPrivateProfileStringA(ToPointer(section), ToPointer(key), ToPointer(def),
                                             buffer.data(), static_cast<DWORD>(size), file.c_str());
  return buffer.substr(0, n);
}

// The same read through the wide function, as UTF-8: files saved as UTF-16
// hold text the narrow function can only give in the machine's code page.
std::string PlatformGetWide(const Arg& section, const Arg& key, const Arg& def, size_t size,
                            const std::string& file) {
  auto wide = [](const Arg& a) { return a ? std::optional(win32::Widen(*a)) : std::nullopt; };
  auto pointer = [](const std::optional<std::wstring>& w) { return w ? w->c_str() : nullptr; };
  const auto s = wide(section), k = wide(key), d = wide(def);
  std::wstring buffer(size + 2, L'\x7f');
  const DWORD n = ::GetPrivateProfileStringW(pointer(s), pointer(k), pointer(d), buffer.data(),
                                             static_cast<DWORD>(size), win32::Widen(file).c_str());
  return win32::Narrow(std::wstring_view(buffer.data(), n));
}

struct Read {
  Arg section, key, def;
  size_t size;
};

std::string Describe(const Read& r) {
  auto show = [](const Arg& a) { return a ? "\"" + *a + "\"" : std::string("absent"); };
  return "read " + show(r.section) + " " + show(r.key) + " default " + show(r.def) + " size " +
         std::to_string(r.size);
}

std::string Visible(std::string s) {
  std::string out;
  for (char c : s) out += c == '\0' ? std::string("\\0") : std::string(1, c);
  return out;
}

class ProfileDifferentialTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<Platform> ours = MakeSystemPlatform();
  // Each side reads its own copy, so that neither sees the other's cache.
  std::string our_file = dir / "ours.ini";
  std::string their_file = dir / "theirs.ini";

  void Prepare(const std::string& content) {
    WriteFile(our_file, content);
    WriteFile(their_file, content);
  }
  std::string OurGet(const Read& r) {
    return ours->GetPrivateProfileString(ToText(r.section), ToText(r.key), ToText(r.def), r.size, our_file);
  }
  void ExpectAgreement(const Read& r, bool wide = false) {
    const std::string theirs = wide ? PlatformGetWide(r.section, r.key, r.def, r.size, their_file)
                                    : PlatformGet(r.section, r.key, r.def, r.size, their_file);
    EXPECT_EQ(Visible(OurGet(r)), Visible(theirs)) << Describe(r);
  }
};

// Reads of every kind, on files of every kind.
TEST_F(ProfileDifferentialTest, ReadsAgree) {
  const std::string file =
      "top=level\r\n"
      "[Main]\r\n"
      "Plain=value\r\n"
      "  Spaced  =   padded value \t\r\n"
      "Quoted=\"in quotes\"\r\n"
      "Single='single'\r\n"
      "Mixed=\"a\" b \"c\"\r\n"
      "Lone=\"\r\n"
      "Half=\"abc'\r\n"
      "Empty=\r\n"
      "Inline=a ; b\r\n"
      "Equals=a=b=c\r\n"
      "; comment=not a key\r\n"
      "not a key line\r\n"
      "dup=first\r\n"
      "DUP=second\r\n"
      "[ Second ] trailing text\r\n"
      "k=second section\r\n"
      "[main]\r\n"
      "Plain=from the duplicate section\r\n"
      "Only=in the duplicate section\r\n"
      "[broken\r\n"
      "stays=in main's duplicate\r\n"
      "[Long]\r\n"
      "v=" + std::string(3000, 'x') + "\r\n";
  Prepare(file);
  const Read reads[] = {
      {"Main", "Plain", "d", 256},
      {"MAIN", "plain", "d", 256},
      {" Main ", " Plain ", "d", 256},
      {"Main", "Spaced", "d", 256},
      {"Main", "Quoted", "d", 256},
      {"Main", "Single", "d", 256},
      {"Main", "Mixed", "d", 256},
      {"Main", "Lone", "d", 256},
      {"Main", "Half", "d", 256},
      {"Main", "Empty", "d", 256},
      {"Main", "Inline", "d", 256},
      {"Main", "Equals", "d", 256},
      {"Main", "not a key line", "d", 256},
      {"Main", "dup", "d", 256},
      {"Main", "Only", "d", 256},
      {"Main", "stays", "d", 256},
      {"Second", "k", "d", 256},
      {"", "top", "d", 256},
      {"Main", "missing", "  \"def\"  ", 256},
      {"Main", "missing", " lead", 256},
      {"Main", "missing", kAbsent, 256},
      {"Nowhere", "k", "default", 256},
      {"Main", "Plain", "d", 4},
      {"Main", "Plain", "d", 1},
      {"Main", "missing", "abcdef", 3},
      {"Long", "v", "d", 2048},
  };
  for (const Read& r : reads) ExpectAgreement(r);
}

// Section and key lists: names in file order each ending in a NUL, without
// comment lines or nameless sections, cut to a small buffer as the platform
// cuts them.
TEST_F(ProfileDifferentialTest, ListsAgree) {
  Prepare("top=before any section\r\n"
          "[A]\r\nk1=1\r\n; note=a comment with an equals sign\r\n#h=2\r\n=a nameless key\r\n"
          "k2=2\r\n[B]\r\n[]\r\ny=1\r\n[ C ]\r\nx=1\r\n");
  const Read reads[] = {
      {kAbsent, kAbsent, "d", 256},
      {"A", kAbsent, "d", 256},
      {"a", kAbsent, "d", 256},
      {"B", kAbsent, "d", 256},  // a section without keys: the default
      {"", kAbsent, "d", 256},
      {"Nowhere", kAbsent, "d", 256},
      {"C", kAbsent, "d", 4},  // "x\0" and the final NUL leave one over
      {"C", kAbsent, "d", 3},  // they fill it: cut
      {"A", kAbsent, "d", 6},
      {"A", kAbsent, "d", 5},
      {"A", kAbsent, "d", 4},
      {"A", kAbsent, "d", 3},
      {kAbsent, kAbsent, "d", 8},
      {kAbsent, kAbsent, "d", 7},
      {kAbsent, kAbsent, "d", 5},
      {kAbsent, kAbsent, "d", 1},
  };
  for (const Read& r : reads) ExpectAgreement(r);
}

// Repeated section and key names are listed as often as they occur (the
// keys of the first section of a name), whatever the buffer's size.
TEST_F(ProfileDifferentialTest, RepeatedNamesAreListedAlike) {
  Prepare("[S]\r\nabc=1\r\ndef=2\r\nABC=3\r\n=4\r\n[T]\r\n[s]\r\nx=1\r\n[U]\r\n=1\r\nk=2\r\n");
  for (size_t size = 0; size <= 20; ++size) {
    for (const Arg& section : {kAbsent, Arg("S"), Arg("t"), Arg("U")}) {
      ExpectAgreement({section, kAbsent, "\"dfl\"", size});
      ExpectAgreement({section, kAbsent, " d  ", size});
    }
  }
  EXPECT_EQ(OurGet({"s", "x", "d", 256}), PlatformGet("s", "x", "d", 256, their_file));
}

TEST_F(ProfileDifferentialTest, MissingFilesAndFileNamesAgree) {
  const std::string missing = dir / "none.ini";
  const std::string no_folder = dir / "no folder/none.ini";
  for (const std::string& file : {missing, no_folder, std::string()}) {
    SCOPED_TRACE("file \"" + file + "\"");
    for (const Read& r : {Read{"S", "k", "def", 256}, Read{"S", kAbsent, "def", 256},
                          Read{kAbsent, kAbsent, "def", 256}}) {
      const std::string theirs = PlatformGet(r.section, r.key, r.def, r.size, file);
      EXPECT_EQ(Visible(ours->GetPrivateProfileString(ToText(r.section), ToText(r.key), ToText(r.def),
                                                      r.size, file)),
                Visible(theirs))
          << Describe(r);
    }
  }
}

// An absent file name reads the Windows profile, win.ini.
TEST_F(ProfileDifferentialTest, AnAbsentFileNameReadsWinIni) {
  const std::string expected = PlatformGet("windows", "qv-absent-file-probe", "def", 256, "win.ini");
  EXPECT_EQ(ours->GetPrivateProfileString("windows", "qv-absent-file-probe", "def", 256, Text::Absent()),
            expected);
}

TEST_F(ProfileDifferentialTest, FilesSavedAsUtf16ReadAlike) {
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big endian" : "little endian");
    Prepare(Utf16File(u"[S]\r\nplain=value\r\nname=Caf\u00e9 \u20ac\r\n[T]\r\nk=v\r\n", big_endian));
    const Read reads[] = {
        {"S", "plain", "d", 256}, {"S", "name", "d", 256}, {"T", "k", "d", 256},
        {"S", kAbsent, "d", 256}, {kAbsent, kAbsent, "d", 256}, {"S", "missing", "d", 256},
    };
    for (const Read& r : reads) ExpectAgreement(r, /*wide=*/true);
  }
}

struct Write {
  Arg section, key, value;
};

// After every write, both files read alike; a UTF-16 file stays one.
TEST_F(ProfileDifferentialTest, ReadsAgreeAfterEachWrite) {
  const struct {
    const char* name;
    std::string content;
  } files[] = {
      {"8-bit", "; header comment\r\n[S]\r\nk=v\r\n\r\n[T]\r\nx = 1\r\n"},
      {"UTF-16", Utf16File(u"[S]\r\nk=v\r\n[T]\r\nx=1\r\n")},
      {"UTF-16 big endian", Utf16File(u"[S]\r\nk=v\r\n[T]\r\nx=1\r\n", true)},
      {"missing", ""},
  };
  const Write writes[] = {
      {"S", "k", "new"},          {"S", "K", "case of the name kept"},
      {"S", "added", "  lead"},   {"New", "n", "v"},
      {"T", "x", kAbsent},        {"T", "gone", kAbsent},
      {"S", kAbsent, kAbsent},    {"Nowhere", kAbsent, kAbsent},
      {"T", "q", "\"quoted\""},   {"T", "t", "trail  "},
  };
  const Read reads[] = {
      {kAbsent, kAbsent, "d", 512}, {"S", kAbsent, "d", 512}, {"T", kAbsent, "d", 512},
      {"New", kAbsent, "d", 512},   {"S", "k", "d", 512},     {"S", "added", "d", 512},
      {"T", "x", "d", 512},         {"T", "q", "d", 512},     {"T", "t", "d", 512},
      {"New", "n", "d", 512},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::filesystem::remove(our_file);
    std::filesystem::remove(their_file);
    if (!f.content.empty()) Prepare(f.content);
    for (const Write& w : writes) {
      SCOPED_TRACE("after writing " + w.section.value_or("(absent)") + " " + w.key.value_or("(absent)") +
                   " = " + w.value.value_or("(absent)"));
      EXPECT_EQ(ours->WritePrivateProfileString(ToText(w.section), ToText(w.key), ToText(w.value), our_file),
                0);
      EXPECT_TRUE(::WritePrivateProfileStringA(ToPointer(w.section), ToPointer(w.key), ToPointer(w.value),
                                               their_file.c_str()));
      for (const Read& r : reads) ExpectAgreement(r);
    }
    const std::string mark = f.content.substr(0, 2);
    if (mark == "\xFF\xFE" || mark == "\xFE\xFF") {
      EXPECT_TRUE(ReadFile(our_file).starts_with(mark)) << "saved as UTF-16 still, in its byte order";
    }
  }
}

}  // namespace
}  // namespace qv::platform
