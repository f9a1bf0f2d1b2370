#include "stayrix/frmSTAYRIX.h"

#include "forms/ui.h"
#include "platform/platform.h"
#include "runtime/ascii.h"
#include "stayrix/messages.h"

namespace qv::stayrix {
namespace {

// GetSystemMetrics' caption height and vertical scroll thumb, in pixels, as
// the dialog's height after More was laid out for.
constexpr int kCaptionPixels = 20;
constexpr int kVerticalThumbPixels = 17;
constexpr int kTwipsPerPixel = 15;

// Layout, in twips: fields on the left, the answer buttons in a column on the
// right; the report box lies below the first view and comes into sight when
// More makes the dialog taller.
constexpr int kFormWidth = 9360;
constexpr int kFormHeight = 5085;
constexpr int kLabelLeft = 240, kLabelWidth = 1380;
constexpr int kFieldLeft = 1680, kFieldWidth = 5580;
constexpr int kButtonLeft = 7500, kButtonWidth = 1500, kButtonHeight = 375;

}  // namespace

std::string PadLabel(const std::string& label) {
  std::string field = "   " + label.substr(0, 22);
  field.resize(25, '.');
  return field;
}

frmSTAYRIX::frmSTAYRIX(Kit& kit, platform::ReportFacts* facts)
    : Form("frmSTAYRIX"), kit_(kit), s_(*kit.services()), facts_(facts) {
  if (!facts_) {
    own_facts_ = s_.platform.MakeReportFacts();
    facts_ = own_facts_.get();
  }
  EndProgramButton.SetCaption("End Program");
  sxClipBoard.SetCaption("Copy To Clipboard");
  Label2.SetCaption("Complete Error Message Text and System Information:");
  Label1.SetCaption(
      "Please press Copy To Clipboard and send the error message by e-mail to "
      "support@quorvex.example, attaching the Mission file that was running when the error "
      "occurred.");
  ErrProcedure.SetCaption("PROCEDURE");
  ErrModule.SetCaption("MODULE");
  // The description and the category are shown, not edited; the report box
  // may be annotated by the user before copying it.
  ErrType.Locked = true;
  ErrText.Locked = true;
  nsCtrlArgs.MultiLine = true;

  Image1.Move(240, 240, 480, 480);
  Label1.Move(960, 180, 8040, 720);
  int y = 1020;
  for (auto [label, field] : {std::pair<forms::Label*, forms::Control*>{&nsCtrlLabel7, &ErrType},
                              {&nsCtrlLabel1, &ErrModule},
                              {&nsCtrlLabel2, &ErrProcedure},
                              {&nsCtrlLabel4, &ErrLine},
                              {&nsCtrlLabel6, &ErrText}}) {
    const bool box = field->Kind() == forms::ControlKind::kTextBox;
    label->Move(kLabelLeft, y + (box ? 45 : 0), kLabelWidth, 255);
    field->Move(kFieldLeft, y, kFieldWidth, box ? 315 : 255);
    y += box ? 420 : 300;
  }
  // The error number shares the line number's row.
  ErrLine.SetWidth(3300);
  nsCtrlLabel5.Move(5100, ErrLine.Top(), 1000, 255);
  ErrNo.Move(6120, ErrLine.Top(), kFieldLeft + kFieldWidth - 6120, 255);
  nsCtrlCalls.Move(kLabelLeft, 2760, kFieldLeft + kFieldWidth - kLabelLeft, 1680);

  int by = 1020;
  for (forms::CommandButton* b : {&nsCtrlContinue, &EndProgramButton}) {
    b->Move(kButtonLeft, by, kButtonWidth, kButtonHeight);
    by += 450;
  }
  by += 120;
  // Break to and Go to come last: outside the debugger they are hidden and
  // leave no gap.
  for (forms::CommandButton* b : {&sxMore, &sxClipBoard, &sxPrint, &nsCtrlMore, &nsCtrlGoto}) {
    b->Move(kButtonLeft, by, kButtonWidth, kButtonHeight);
    by += 450;
  }
  Label2.Move(kLabelLeft, 4680, 8000, 255);
  nsCtrlArgs.Move(kLabelLeft, 4980, kButtonLeft + kButtonWidth - kLabelLeft, 3600);

  // Focus starts on Continue; the tab order follows the buttons' column.
  int tab = 0;
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           &nsCtrlContinue, &EndProgramButton, &sxMore, &sxClipBoard, &sxPrint, &nsCtrlMore,
           &nsCtrlGoto, &ErrType, &ErrText, &nsCtrlCalls, &nsCtrlArgs})
    c->SetTabIndex(tab++);
  SetSize(kFormWidth, kFormHeight);
  // Where nobody can answer, the failing procedure goes on and the error is logged.
  unattended_answer = &nsCtrlContinue;

  Load = [this] { Form_Load(); };
  Activate = [this] {
    if (!active_) Form_Activate();
  };
  Deactivate = [this] { Form_Deactivate(); };
  QueryUnload = [this] { return Form_QueryUnload(); };
  EndProgramButton.Click = [this] { EndProgramButton_Click(); };
  nsCtrlContinue.Click = [this] { nsCtrlContinue_Click(); };
  nsCtrlMore.Click = [this] { nsCtrlMore_Click(); };
  nsCtrlGoto.Click = [this] { nsCtrlGoto_Click(); };
  sxClipBoard.Click = [this] { sxClipBoard_Click(); };
  sxPrint.Click = [this] { sxPrint_Click(); };
  sxMore.Click = [this] { sxMore_Click(); };
}

void frmSTAYRIX::Form_Load() {
  SetCaption(pfMsg(34) + " Quorvex");
  sxPrint.SetCaption("Print");
  const RecordLabels labels = FieldLabels();
  nsCtrlLabel1.SetCaption(labels.module);
  nsCtrlLabel2.SetCaption(labels.procedure);
  nsCtrlLabel4.SetCaption(labels.line);
  nsCtrlLabel5.SetCaption(labels.number);
  nsCtrlLabel6.SetCaption(labels.description);
  nsCtrlLabel7.SetCaption(labels.type);
  nsCtrlContinue.SetCaption(pfMsg(42));
  nsCtrlGoto.SetCaption(pfMsg(43));
  nsCtrlMore.SetCaption(pfMsg(44));
  sxMore.SetCaption(pfMsg(55));
  Centre();
  sxMore.SetEnabled(ReportAvailable());
}

void frmSTAYRIX::ShowRecord(const ErrorRecord& record) {
  ErrType.SetText(record.type);
  nsCtrlCalls.Clear();
  if (!kit_.Settings().InDevEnvironment) {
    nsCtrlGoto.SetVisible(false);
    nsCtrlMore.SetVisible(false);
  }
  ErrModule.SetCaption(record.module);
  ErrProcedure.SetCaption(record.procedure);
  ErrLine.SetCaption(record.line);
  ErrNo.SetCaption(record.number);
  ErrText.SetText(record.description);
  for (const std::string& call : record.calls) nsCtrlCalls.AddItem(call);
  nsCtrlCalls.SetListIndex(nsCtrlCalls.ListCount() - 1);
  goto_text_ = record.goto_text;
}

bool frmSTAYRIX::ReportAvailable() const {
  // The companion library once supplied the facts the report is built from;
  // here the platform layer supplies them.
  return kit_.Settings().ToolsAvailable || facts_ != nullptr;
}

void frmSTAYRIX::Centre() {
  const std::optional<forms::ScreenInfo> screen = s_.ui.Screen();
  if (!screen) return;
  Move((screen->width * screen->twips_per_pixel_x - Width()) / 2,
       (screen->height * screen->twips_per_pixel_y - Height()) / 2);
}

void frmSTAYRIX::Form_Activate() {
  active_ = true;
  kit_.DialogOpened();
  sxMore.SetEnabled(ReportAvailable());
  // No events are let through here: at the first activation the dialog is
  // not on screen yet, and a tick that arrived now would wait for it forever.
  if (kit_.Settings().DisplayMode) BuildSystemReport();
  if (nsCtrlContinue.Visible() && nsCtrlContinue.Enabled()) nsCtrlContinue.SetFocus();
}

void frmSTAYRIX::Form_Deactivate() { active_ = false; }

bool frmSTAYRIX::Form_QueryUnload() { return true; }

void frmSTAYRIX::Answer(bool answer, bool end) {
  answer_ = answer;
  if (end) end_ = true;
  kit_.DialogAnswered();
  Unload();  // ends the modal show; the error handler reads the outcome afterwards
}

void frmSTAYRIX::EndProgramButton_Click() { Answer(false, true); }
void frmSTAYRIX::nsCtrlContinue_Click() { Answer(false, false); }
void frmSTAYRIX::nsCtrlMore_Click() { Answer(true, false); }

void frmSTAYRIX::nsCtrlGoto_Click() {
  s_.ui.ClipboardSetText(std::string(TrimBlanks(goto_text_)));
  // Code view, Edit > Find, paste, two options, close the Find box.
  for (const char* keys : {"{F7}", "%EF", "+{INSERT}", "%C", "%N", "{ESC}"}) s_.ui.SendKeys(keys);
  s_.ui.EndProgram();
}

void frmSTAYRIX::sxClipBoard_Click() {
  s_.ui.ClipboardClear();
  s_.ui.ClipboardSetText(nsCtrlArgs.Text());
}

void frmSTAYRIX::sxPrint_Click() {
  // The printing code runs without trace frames and outside the kit's error
  // convention: an error while printing must not open a second dialog.
  const Kit::Suspension suspended(kit_);
  if (s_.print) s_.print(CMDialog, nsCtrlArgs.Text(), "Quorvex Error");
}

int frmSTAYRIX::ReportHeight() const {
  return (kCaptionPixels + kVerticalThumbPixels - 2) * kTwipsPerPixel + nsCtrlArgs.Top() +
         nsCtrlArgs.Height();
}

void frmSTAYRIX::sxMore_Click() {
  if (report_shown_) {
    SetSize(Width(), ReportHeight() + 550);
    Centre();
    return;
  }
  s_.ui.SetMousePointer(forms::MousePointer::kHourglass);
  nsCtrlArgs.SetText("");
  SetSize(Width(), ReportHeight());
  Centre();
  BuildSystemReport();
  report_shown_ = true;
  s_.ui.SetMousePointer(forms::MousePointer::kDefault);
}

}  // namespace qv::stayrix
