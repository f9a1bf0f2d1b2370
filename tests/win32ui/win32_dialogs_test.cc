// The platform's common dialogs as the native front-end opens them: the
// dialog is answered from a timer on this thread, which runs inside the
// dialog's own message loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "forms/common_dialog.h"
#include "runtime/errors.h"
#include "win32ui/win32_ui.h"
#include "win32ui/win32_units.h"

#include <commctrl.h>

namespace qv::win32ui {
namespace {

namespace fs = std::filesystem;

// The open-file dialog's file name box and file type list.
constexpr int kFileNameBox = 0x47C;
constexpr int kFileTypeList = 0x470;

std::function<void(HWND)>* g_answer = nullptr;

// The common dialog this thread shows, or null while there is none.
HWND ShownDialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM result) -> BOOL {
        wchar_t name[16] = L"";
        GetClassNameW(window, name, 16);
        if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Whether the dialog may be answered yet.
std::function<bool(HWND)>* g_ready = nullptr;
int g_waited = 0;

// Runs `answer` on the dialog as soon as it is up and, where `ready` is
// given, says it is ready (for three seconds at most: a dialog that never
// gets there is answered all the same, and the test says what it found).
class Answering {
 public:
  explicit Answering(std::function<void(HWND)> answer, std::function<bool(HWND)> ready = nullptr)
      : answer_(std::move(answer)), ready_(std::move(ready)) {
    g_answer = &answer_;
    g_ready = ready_ ? &ready_ : nullptr;
    g_waited = 0;
    timer_ = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
      HWND dialog = ShownDialog();
      if (!dialog || !g_answer) return;
      if (g_ready && !(*g_ready)(dialog) && ++g_waited < 60) return;
      KillTimer(nullptr, id);
      auto answer_now = *g_answer;
      g_answer = nullptr;
      g_ready = nullptr;
      answer_now(dialog);
    });
  }
  ~Answering() {
    KillTimer(nullptr, timer_);
    g_answer = nullptr;
    g_ready = nullptr;
  }

 private:
  std::function<void(HWND)> answer_;
  std::function<bool(HWND)> ready_;
  UINT_PTR timer_ = 0;
};

// The name of the folder the folder browser's tree has selected; "" for none.
std::wstring SelectedFolder(HWND dialog) {
  HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
  auto item = tree ? reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) : nullptr;
  if (!item) return L"";
  wchar_t text[MAX_PATH] = L"";
  TVITEMW tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = MAX_PATH;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

std::vector<std::string> FileTypes(HWND dialog) {
  std::vector<std::string> types;
  HWND list = GetDlgItem(dialog, kFileTypeList);
  const int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    std::wstring text(size_t(SendMessageW(list, CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
    types.push_back(Narrow(text.c_str()));
  }
  return types;
}

class Win32Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / "qv-dialogs-test";
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "job.cmd") << "@exit 0\r\n";
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  Win32Ui ui;
};

TEST_F(Win32Dialogs, OpenShowsTheFiltersAndTakesTheFileChosen) {
  forms::CommonDialog dialog;
  dialog.DialogTitle = "Choose a program";
  dialog.Filter = "Programs|*.exe;*.cmd|All Files|";
  dialog.FilterIndex = 2;
  dialog.Flags = forms::kOFNFileMustExist;
  const std::string chosen = Narrow((dir / "job.cmd").wstring());
  std::vector<std::string> types;
  std::string title;
  Answering answer([&](HWND shown) {
    types = FileTypes(shown);
    title = Narrow(WindowText(shown));
    SetDlgItemTextW(shown, kFileNameBox, Wide(chosen).c_str());
    PostMessageW(shown, WM_COMMAND, IDOK, 0);
  });
  ui.ShowOpen(dialog, nullptr);
  EXPECT_EQ(types, (std::vector<std::string>{"Programs", "All Files"}));
  EXPECT_EQ(title, "Choose a program");
  EXPECT_EQ(dialog.FileName, chosen);
  EXPECT_EQ(dialog.FilterIndex, 2);
}

TEST_F(Win32Dialogs, ACancelledOpenKeepsTheLastFileAndRaisesWhenAskedTo) {
  forms::CommonDialog dialog;
  dialog.FileName = Narrow((dir / "job.cmd").wstring());
  dialog.CancelError = true;
  Answering answer([](HWND shown) { PostMessageW(shown, WM_COMMAND, IDCANCEL, 0); });
  try {
    ui.ShowOpen(dialog, nullptr);
    ADD_FAILURE() << "a cancel raises 32755 with CancelError";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), forms::kErrCancelSelected);
  }
  EXPECT_EQ(dialog.FileName, Narrow((dir / "job.cmd").wstring()));
}

TEST_F(Win32Dialogs, TheFolderBrowserOpensOnTheDefaultAndReturnsItOrNothing) {
  const std::string sub = Narrow((dir / "sub").wstring());
  {
    // The browser can show before its tree has reached the folder it opens
    // on (seen under Wine on a loaded machine): OK is pressed once it has.
    Answering answer([](HWND shown) { PostMessageW(shown, WM_COMMAND, IDOK, 0); },
                     [](HWND shown) { return SelectedFolder(shown) == L"sub"; });
    EXPECT_EQ(ui.BrowseForFolder(sub, "Where are the Missions?", nullptr), sub);
  }
  Answering answer([](HWND shown) { PostMessageW(shown, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(ui.BrowseForFolder(sub, "", nullptr), "");
}

}  // namespace
}  // namespace qv::win32ui
