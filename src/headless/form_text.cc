#include "headless/form_text.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "forms/controls.h"

namespace qv::headless {
namespace {

using forms::Control;
using forms::ControlKind;

// Tops closer than this share a row: a label sits a little lower than the
// box beside it so that their texts line up.
constexpr int kRowTolerance = 120;

struct Item {
  int top = 0;
  int left = 0;
  std::vector<std::string> lines;  // one for text within a row; a block stands alone
  bool block = false;
};

bool ShownOnForm(const Control& c) {
  for (const Control* at = &c; at; at = at->Container())
    if (!at->Visible()) return false;
  return true;
}

// Positions are relative to the frame a control sits in.
void AbsolutePosition(const Control& c, int* left, int* top) {
  *left = 0, *top = 0;
  for (const Control* at = &c; at; at = at->Container()) *left += at->Left(), *top += at->Top();
}

// The lines of a multi-line text (CR LF, CR or LF between them); none for "".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// What `c` shows, or nothing for a control without text of its own.
std::optional<Item> ItemOf(const Control& c) {
  Item item;
  const std::string caption = WithoutAccelerators(c.Caption());
  switch (c.Kind()) {
    case ControlKind::kLabel:
    case ControlKind::kFrame:
      item.lines = {caption};
      break;
    case ControlKind::kCheckBox:
      item.lines = {(static_cast<const forms::CheckBox&>(c).Value() == 1 ? "[x] " : "[ ] ") + caption};
      break;
    case ControlKind::kOptionButton:
      item.lines = {(static_cast<const forms::OptionButton&>(c).Value() ? "(o) " : "( ) ") + caption};
      break;
    case ControlKind::kTextBox: {
      const auto& box = static_cast<const forms::TextBox&>(c);
      item.block = box.MultiLine;
      item.lines = box.MultiLine ? SplitLines(box.Text()) : std::vector<std::string>{box.Text()};
      break;
    }
    case ControlKind::kListBox: {
      const auto& list = static_cast<const forms::ListBox&>(c);
      item.block = true;
      for (int i = 0; i < list.ListCount(); ++i) item.lines.push_back(list.List(i));
      break;
    }
    case ControlKind::kCommandButton:
    case ControlKind::kTimer:
      return std::nullopt;
  }
  return item;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

void AppendJoined(std::string* row, const std::string& text) {
  if (text.empty()) return;
  if (!row->empty() && !Blank(row->back()) && !Blank(text.front())) *row += ' ';
  *row += text;
}

}  // namespace

std::string WithoutAccelerators(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

std::string FormText(const forms::Form& form) {
  std::vector<Item> items;
  for (const Control* c : form.Controls()) {
    if (!ShownOnForm(*c)) continue;
    std::optional<Item> item = ItemOf(*c);
    if (!item) continue;
    AbsolutePosition(*c, &item->left, &item->top);
    items.push_back(std::move(*item));
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.top < b.top; });

  std::string text = WithoutAccelerators(form.Caption()) + "\n";
  for (size_t first = 0; first < items.size();) {
    // A row: the items whose tops lie near its first one, left to right.
    size_t end = first + 1;
    while (end < items.size() && items[end].top - items[first].top < kRowTolerance) ++end;
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(first),
                     items.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const Item& a, const Item& b) { return a.left < b.left; });
    std::string row;
    auto flush = [&] {
      if (!row.empty()) text += row + "\n";
      row.clear();
    };
    for (size_t i = first; i < end; ++i) {
      if (!items[i].block) {
        AppendJoined(&row, items[i].lines.front());
        continue;
      }
      flush();
      for (const std::string& line : items[i].lines) text += line + "\n";
    }
    flush();
    first = end;
  }
  return text;
}

}  // namespace qv::headless
