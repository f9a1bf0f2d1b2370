/*
 * Implements the control models' setters. Each setter returns early when the value is unchanged,
 * so it sends no notification or event. Otherwise it stores the value, reports a Property through
 * Changed, and only then raises the control's own handler, so the front-end already holds the new
 * state when the handler runs. Each control registers itself with its form on construction. Option
 * buttons work out their group from the form's tab order and their container, and a list box keeps
 * its selection index in step when items are removed.
 */
#include "forms/controls.h"

#include "forms/form.h"
#include "runtime/errors.h"

namespace qv::forms {

// Only these five kinds are listed; labels, frames, timers and any other kind fall through to
// false.
bool TakesFocus(ControlKind kind) {
  switch (kind) {
    case ControlKind::kTextBox:
    case ControlKind::kCheckBox:
    case ControlKind::kOptionButton:
    case ControlKind::kListBox:
    case ControlKind::kCommandButton:
      return true;
    default:
      return false;
  }
}

Control::Control(Form& form, std::string name, ControlKind kind)
    : form_(form), name_(std::move(name)), kind_(kind) {
  // The form stores the pointer, so Controls() lists the controls in construction order.
  form.Register(this);
}

void Control::Move(int left, int top, int width, int height) {
  // SetLeft, SetTop and the others pass the current values for the three fields they keep, so a
  // call that moves nothing sends no kGeometry.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left, top_ = top, width_ = width, height_ = height;
  Changed(Property::kGeometry);
}

void Control::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  // A timer's Enabled is its running state, so it is reported under kTimer together with Interval
  // instead of kEnabled.
  Changed(kind_ == ControlKind::kTimer ? Property::kTimer : Property::kEnabled);
}

void Control::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  Changed(Property::kVisible);
}

// Walks from this control up through its frames until the null container of the form; any hidden
// or disabled frame makes the control unreachable.
bool Control::Reachable() const {
  for (const Control* c = this; c; c = c->Container())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void Control::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  Changed(Property::kCaption);
}

void Control::SetFocus() {
  // The platform refuses focus to a control that cannot take it.
  if (!enabled_ || !visible_) qv::Raise(kErrInvalidCall);
  form_.SetActiveControl(this);
}

bool Control::HasFocus() const { return form_.ActiveControl() == this; }

void TextBox::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Changed(Property::kText);
  // Unchanged text returns above, so Change fires only for a real change.
  Raise(Change);
}

void CheckBox::SetValue(int value) {
  // The range check comes before the equality test, so 3 or -1 raises 380 even when nothing would
  // change; 2 is the grayed state.
  if (value < 0 || value > 2) qv::Raise(kErrInvalidProperty);
  if (value == value_) return;
  value_ = value;
  Changed(Property::kValue);
  Raise(Click);
}

void OptionButton::SetValue(bool value) {
  if (value == value_) return;
  value_ = value;
  Changed(Property::kValue);
  // Clearing a button touches no other button and raises no Click.
  if (!value) return;
  // The others are cleared through value_ rather than SetValue, so they raise no Click and this
  // call does not recurse; with A, B and C in one frame and B selected, selecting A clears B and
  // raises only A's Click.
  for (OptionButton* other : Group()) {
    if (other != this && other->value_) {
      other->value_ = false;
      other->Changed(Property::kValue);
    }
  }
  Raise(Click);
}

// Buttons placed on the form itself all have a null container, so they form one group.
bool OptionButton::SameGroup(const Control& other) const {
  return other.Kind() == ControlKind::kOptionButton && other.Container() == Container();
}

std::vector<OptionButton*> OptionButton::Group() const {
  std::vector<OptionButton*> group;
  // Reading TabOrder puts the group in tab order, and the button itself is included because
  // SameGroup matches it.
  for (Control* c : Owner().TabOrder())
    if (SameGroup(*c)) group.push_back(static_cast<OptionButton*>(c));
  return group;
}

bool OptionButton::IsGroupStop() const {
  const OptionButton* first = nullptr;
  for (const OptionButton* b : Group()) {
    if (!b->Reachable()) continue;
    // With reachable buttons A, B and C and B selected, only B is the stop; with none selected, A
    // is. Unreachable buttons are skipped before both tests.
    if (b->Value()) return b == this;
    if (!first) first = b;
  }
  return first == this;
}

void ListBox::AddItem(std::string text) {
  items_.push_back(Item{std::move(text), 0});
  Changed(Property::kItems);
}

void ListBox::RemoveItem(int index) {
  if (index < 0 || index >= ListCount()) qv::Raise(kErrSubscript);
  items_.erase(items_.begin() + index);
  // The selection goes with a removed item; later items move up.
  if (list_index_ == index) list_index_ = -1;
  else if (list_index_ > index) --list_index_;
  Changed(Property::kItems);
  Changed(Property::kSelection);
}

void ListBox::Clear() {
  items_.clear();
  list_index_ = -1;
  Changed(Property::kItems);
  Changed(Property::kSelection);
}

const ListBox::Item& ListBox::At(int index) const {
  if (index < 0 || index >= ListCount()) qv::Raise(kErrSubscript);
  return items_[static_cast<size_t>(index)];
}

const std::string& ListBox::List(int index) const { return At(index).text; }
int32_t ListBox::ItemData(int index) const { return At(index).data; }

void ListBox::SetList(int index, std::string text) {
  // Called only for its range check, so index errors raise 9 before the write.
  At(index);
  items_[static_cast<size_t>(index)].text = std::move(text);
  Changed(Property::kItems);
}

void ListBox::SetItemData(int index, int32_t data) {
  At(index);
  // Item data is not shown to the user, so no change is reported.
  items_[static_cast<size_t>(index)].data = data;
}

void ListBox::SetListIndex(int index) {
  // -1 clears the selection; on an empty list it is the only accepted index.
  if (index < -1 || index >= ListCount()) qv::Raise(kErrInvalidProperty);
  if (index == list_index_) return;
  list_index_ = index;
  Changed(Property::kSelection);
  Raise(Click);
}

void Timer::SetInterval(int ms) {
  // 0 is accepted; Fire raises nothing while the interval is 0.
  if (ms < 0 || ms > 65535) qv::Raise(kErrInvalidProperty);
  if (ms == interval_) return;
  interval_ = ms;
  Changed(Property::kTimer);
}

}  // namespace qv::forms
