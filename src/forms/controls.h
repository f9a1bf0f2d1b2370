// Control models: plain objects with the platform's event rules, which a
// front-end renders and which tests drive without a screen.
//
// Rules kept from the platform: setting a text from code raises Change when
// the text changes; setting a check box's value raises Click when it changes;
// selecting an option button clears the others of its container and raises
// Click; setting a list's selection raises Click. Positions are in twips.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::forms {

class Form;

enum class ControlKind { kLabel, kTextBox, kCheckBox, kOptionButton, kListBox, kCommandButton, kFrame, kTimer };

// Whether a control of this kind can hold the focus: labels, frames and
// timers never do, whatever the front-end.
bool TakesFocus(ControlKind kind);

// What changed, for the front-end that mirrors the model.
enum class Property { kGeometry, kCaption, kText, kValue, kEnabled, kVisible, kItems, kSelection, kTimer, kFocus };

using Handler = std::function<void()>;

class Control {
 public:
  Control(Form& form, std::string name, ControlKind kind);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  ControlKind Kind() const { return kind_; }
  Form& Owner() const { return form_; }

  // The frame this control sits in, or null for the form itself; positions
  // are relative to it.
  Control* Container() const { return container_; }
  void SetContainer(Control* frame) { container_ = frame; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Move(int left, int top, int width, int height);
  void SetLeft(int v) { Move(v, top_, width_, height_); }
  void SetTop(int v) { Move(left_, v, width_, height_); }
  void SetWidth(int v) { Move(left_, top_, v, height_); }
  void SetHeight(int v) { Move(left_, top_, width_, v); }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  // Shown and enabled, its frames included: the user can reach it.
  bool Reachable() const;
  int TabIndex() const { return tab_index_; }
  void SetTabIndex(int v) { tab_index_ = v; }

  // Caption of labels, buttons, check boxes, option buttons and frames; "&"
  // marks the accelerator key.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  // Moves the keyboard focus here.
  void SetFocus();
  bool HasFocus() const;

  // Receives every change of the model; the front-end sets it.
  std::function<void(Property)> OnChanged;

 protected:
  void Changed(Property p) const {
    if (OnChanged) OnChanged(p);
  }
  static void Raise(const Handler& h) {
    if (h) h();
  }

 private:
  Form& form_;
  std::string name_;
  ControlKind kind_;
  Control* container_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  int tab_index_ = 0;
  std::string caption_;
};

class Label : public Control {
 public:
  Label(Form& form, std::string name) : Control(form, std::move(name), ControlKind::kLabel) {}
};

class Frame : public Control {
 public:
  Frame(Form& form, std::string name) : Control(form, std::move(name), ControlKind::kFrame) {}
};

class TextBox : public Control {
 public:
  TextBox(Form& form, std::string name) : Control(form, std::move(name), ControlKind::kTextBox) {}
  const std::string& Text() const { return text_; }
  // Raises Change when the text differs from the current one.
  void SetText(std::string text);
  Handler Change;
  // Design-time settings, read when the control is rendered: several lines
  // (CR LF separated) with scroll bars, and a text the user cannot edit.
  bool MultiLine = false;
  bool Locked = false;

 private:
  std::string text_;
};

class CheckBox : public Control {
 public:
  CheckBox(Form& form, std::string name) : Control(form, std::move(name), ControlKind::kCheckBox) {}
  // 0 clear, 1 ticked, 2 grayed.
  int Value() const { return value_; }
  // Raises Click when the value changes.
  void SetValue(int value);
  // A user's click: toggles between clear and ticked.
  void UserClick() { SetValue(value_ == 1 ? 0 : 1); }
  Handler Click;

 private:
  int value_ = 0;
};

class OptionButton : public Control {
 public:
  OptionButton(Form& form, std::string name)
      : Control(form, std::move(name), ControlKind::kOptionButton) {}
  bool Value() const { return value_; }
  // Selecting clears the other option buttons of its group and raises
  // Click; clearing raises nothing.
  void SetValue(bool value);
  Handler Click;

  // The option buttons of one container form one group, whatever lies
  // between them in tab order: one of them is selected at a time, and the
  // keyboard makes them one tab stop whose arrow keys move within. Both
  // window front-ends take the group from here.
  // This button's group, itself included, in tab order.
  std::vector<OptionButton*> Group() const;
  // Whether `other` is an option button of this button's group.
  bool SameGroup(const Control& other) const;
  // Whether this button is its group's one tab stop: the selected button,
  // or the first while none is selected. Only the buttons the user can reach
  // count, so an unreachable button is never the stop.
  bool IsGroupStop() const;

 private:
  friend class Form;
  bool value_ = false;
};

class ListBox : public Control {
 public:
  ListBox(Form& form, std::string name) : Control(form, std::move(name), ControlKind::kListBox) {}
  void AddItem(std::string text);
  // Raises 9 (Subscript out of range) for an index outside the list.
  void RemoveItem(int index);
  void Clear();
  int ListCount() const { return static_cast<int>(items_.size()); }
  const std::string& List(int index) const;
  // Replaces the text of item `index` (raises 9 outside the list); its item
  // data and the selection stay.
  void SetList(int index, std::string text);
  int32_t ItemData(int index) const;
  void SetItemData(int index, int32_t data);
  // -1 when nothing is selected.
  int ListIndex() const { return list_index_; }
  // Raises Click when the selection changes; an index outside -1..ListCount()-1
  // raises 380 (Invalid property value).
  void SetListIndex(int index);
  Handler Click;
  Handler DblClick;

 private:
  struct Item {
    std::string text;
    int32_t data = 0;
  };
  const Item& At(int index) const;
  std::vector<Item> items_;
  int list_index_ = -1;
};

class CommandButton : public Control {
 public:
  CommandButton(Form& form, std::string name)
      : Control(form, std::move(name), ControlKind::kCommandButton) {}
  // Enter presses the default button, Esc the cancel button.
  bool Default = false;
  bool Cancel = false;
  // A press by the user (mouse, accelerator, Enter or Esc) when enabled.
  void UserClick() {
    if (Enabled() && Visible()) Raise(Click);
  }
  Handler Click;
};

class Timer : public Control {
 public:
  Timer(Form& form, std::string name) : Control(form, std::move(name), ControlKind::kTimer) {}
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  bool TimerEnabled() const { return Enabled(); }
  // The front-end calls this when an interval has passed while enabled.
  void Fire() {
    if (Enabled() && interval_ > 0) Raise(TimerEvent);
  }
  Handler TimerEvent;

 private:
  int interval_ = 0;
};

}  // namespace qv::forms
