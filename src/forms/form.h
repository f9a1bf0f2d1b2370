// The form model: a window with its controls, caption, sizes and events.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/controls.h"

namespace qv::forms {

enum class WindowState { kNormal = 0, kMinimized = 1, kMaximized = 2 };

// A width and a height in twips.
struct Extent {
  int width = 0;
  int height = 0;
  bool operator==(const Extent&) const = default;
};

class Form {
 public:
  explicit Form(std::string name);
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& Name() const { return name_; }
  // Every control in the order it was created.
  const std::vector<Control*>& Controls() const { return controls_; }
  // Every control in tab order: by TabIndex, and in the order they were
  // created where two share one. Tab, a label's accelerator (which moves to
  // the next control that takes the focus) and the first focus follow it.
  std::vector<Control*> TabOrder() const;
  // The client size of a form that gives none of its own: the box around
  // the controls placed on the form itself (a frame's controls lie inside
  // it, a timer has no box) and a margin of kExtentMargin beyond it.
  Extent ControlExtent() const;
  static constexpr int kExtentMargin = 120;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  // Outer sizes include the window's frame and title bar, inner ones are the
  // client area; all in twips.
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int ScaleWidth() const { return scale_width_; }
  int ScaleHeight() const { return scale_height_; }
  // Asks for a new outer size (or position). The window reports the size it
  // took as a new resize (ReportSize), as the platform does.
  void SetSize(int width, int height);
  void Move(int left, int top);
  // True once the form has placed itself with Move; a front-end then leaves
  // its position alone instead of placing it over its owner.
  bool Placed() const { return placed_; }
  // The front-end reports the window's actual sizes; raises Resize.
  void ReportSize(int width, int height, int scale_width, int scale_height);
  // The frame's share of the outer size, used where no window reports sizes.
  int frame_width = 120;
  int frame_height = 405;

  WindowState GetWindowState() const { return window_state_; }
  // Reported as a resize, as the platform does.
  void SetWindowState(WindowState state);

  // The control with the keyboard focus (null when none has it).
  Control* ActiveControl() const { return active_; }
  void SetActiveControl(Control* control);
  CommandButton* DefaultButton() const;
  CommandButton* CancelButton() const;

  // Ends the form (a modal show returns). Raises Unload first.
  void Unload();
  bool Unloaded() const { return unloaded_; }
  // The user closes the window by its frame: QueryUnload may cancel by
  // answering true; otherwise the form unloads. True when it unloaded.
  bool UserClose();
  // The front-end calls this once when the form is first shown.
  void RaiseLoad();
  bool Loaded() const { return loaded_; }

  Handler Load;
  // Raised by a front-end each time the shown form becomes the active window
  // (the first show, and again when a window it opened closes), and each
  // time it stops being it.
  Handler Activate;
  Handler Deactivate;
  Handler Resize;
  std::function<bool()> QueryUnload;  // answers "cancel"
  Handler UnloadEvent;

  // Receives every change of the form itself (caption, geometry, window
  // state, focus, unload); the front-end sets it. With no front-end attached
  // a size request is answered at once.
  std::function<void(Property)> OnChanged;
  // True while a front-end renders the form and reports its sizes.
  bool attached = false;
  // The button a front-end presses where nobody can answer the form (a run
  // without a screen). Null: such a front-end closes the form unanswered,
  // as a cancel.
  CommandButton* unattended_answer = nullptr;

 private:
  friend class Control;
  void Register(Control* control) { controls_.push_back(control); }
  void Changed(Property p) const {
    if (OnChanged) OnChanged(p);
  }

  std::string name_;
  std::vector<Control*> controls_;
  std::string caption_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0, scale_width_ = 0, scale_height_ = 0;
  WindowState window_state_ = WindowState::kNormal;
  Control* active_ = nullptr;
  bool unloaded_ = false;
  bool loaded_ = false;
  bool placed_ = false;
};

// What a window front-end last reported of a form's sizes. Window systems
// send many size messages that change nothing, and every report raises the
// form's Resize, so a report equal to the last one (sizes and window state)
// is left out.
class SizeReports {
 public:
  // Reports the outer and inner sizes (twips) to `form` unless they and its
  // window state are those of the last report; `force` reports anyway.
  void Report(Form& form, int width, int height, int scale_width, int scale_height, bool force);

 private:
  struct Sizes {
    int width, height, scale_width, scale_height;
    WindowState state;
    bool operator==(const Sizes&) const = default;
  };
  std::optional<Sizes> last_;
};

}  // namespace qv::forms
