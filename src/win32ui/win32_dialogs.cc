// The file-open and folder-browse dialogs of the native front-end: the
// platform's own common dialogs.
#include "win32ui/win32_units.h"

#include <cderr.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "win32ui/win32_form.h"
#include "win32ui/win32_ui.h"

namespace qv::win32ui {
namespace {

HWND DialogOwner(forms::Form* owner) {
  if (owner) {
    if (Win32Form* rendered = Win32Form::Find(*owner)) return rendered->Window();
  }
  return OwnerWindow();
}

// "Description|pattern;pattern|Description|pattern" as the dialog takes it:
// the same pairs separated by NUL characters, ended by two. A description
// without a pattern matches everything.
std::wstring FilterPairs(const std::string& filter) {
  std::wstring pairs;
  if (filter.empty()) return pairs;
  std::vector<std::wstring> parts;
  const std::wstring wide = Wide(filter);
  size_t start = 0;
  for (size_t bar; (bar = wide.find(L'|', start)) != std::wstring::npos; start = bar + 1)
    parts.push_back(wide.substr(start, bar - start));
  parts.push_back(wide.substr(start));
  for (size_t i = 0; i < parts.size(); i += 2) {
    const std::wstring patterns = i + 1 < parts.size() && !parts[i + 1].empty() ? parts[i + 1] : L"*.*";
    pairs += parts[i] + L'\0' + patterns + L'\0';
  }
  return pairs + L'\0';
}

// Selects the default folder once the folder dialog is up.
int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data)
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

}  // namespace

void Win32Ui::ShowOpen(forms::CommonDialog& dialog, forms::Form* owner) {
  const std::wstring filter = FilterPairs(dialog.Filter);
  const std::wstring title = Wide(dialog.DialogTitle);
  // Room for the longest path the wide API takes; the file chosen last is
  // offered again.
  std::wstring file = Wide(dialog.FileName);
  file.resize(32768, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = DialogOwner(owner);
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = DWORD(dialog.FilterIndex > 0 ? dialog.FilterIndex : 1);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = DWORD(file.size());
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  // The current directory is the scheduler's, where started programs run:
  // browsing must not move it.
  ofn.Flags = DWORD(dialog.Flags) | OFN_EXPLORER | OFN_NOCHANGEDIR;
  BOOL chosen = GetOpenFileNameW(&ofn);
  if (!chosen && CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
    // A remembered name the dialog refuses: offer none rather than no dialog.
    file.assign(file.size(), L'\0');
    chosen = GetOpenFileNameW(&ofn);
  }
  if (!chosen) {
    forms::Ui::ShowOpen(dialog, owner);  // a cancel: the name stays, 32755 with CancelError
    return;
  }
  dialog.FileName = Narrow(file.c_str());
  dialog.FilterIndex = int(ofn.nFilterIndex);
}

std::string Win32Ui::BrowseForFolder(const std::string& default_folder, const std::string& prompt,
                                     forms::Form* owner) {
  // The folder dialog is a shell object: COM must be up on this thread. An
  // earlier start in another mode is fine for it too.
  static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)com;
  const std::wstring start = Wide(default_folder);
  const std::wstring title = Wide(prompt);
  wchar_t display[MAX_PATH] = L"";
  BROWSEINFOW info{};
  info.hwndOwner = DialogOwner(owner);
  info.pszDisplayName = display;
  info.lpszTitle = title.empty() ? nullptr : title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  // A folder that does not exist selects nothing.
  info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  if (!chosen) return "";
  std::wstring path(MAX_PATH, L'\0');
  const bool named = SHGetPathFromIDListW(chosen, path.data());
  CoTaskMemFree(chosen);
  return named ? Narrow(path.c_str()) : "";
}

}  // namespace qv::win32ui
