// frmSTAYRIX: the error dialog. It shows one run-time error with its call
// trace, builds the system report on request, and its buttons answer whether
// the failing procedure continues, breaks or the program ends. The error
// handler creates it for each error, shows the error's record in it and
// reads its outcome once it has closed.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/common_dialog.h"
#include "forms/form.h"
#include "platform/report_facts.h"
#include "stayrix/error_record.h"
#include "stayrix/kit.h"

namespace qv::stayrix {

struct ReportRow;

class frmSTAYRIX : public forms::Form {
 public:
  // How the dialog was answered: what the error handler reads once it has
  // closed.
  struct Outcome {
    bool answer = false;  // Break to was pressed
    bool end = false;     // End Program was pressed
    // The report box as it was left: the system report if it was built,
    // with whatever the user wrote into it.
    std::string report;
  };

  // `kit` must have services. `facts` replaces the machine's own facts in
  // the report (tests); the dialog does not own it.
  explicit frmSTAYRIX(Kit& kit, platform::ReportFacts* facts = nullptr);

  forms::CommandButton EndProgramButton{*this, "EndProgramButton"};
  forms::CommandButton sxClipBoard{*this, "sxClipBoard"};
  forms::TextBox ErrType{*this, "ErrType"};
  forms::TextBox ErrText{*this, "ErrText"};
  forms::CommandButton sxPrint{*this, "sxPrint"};
  forms::CommandButton sxMore{*this, "sxMore"};
  forms::CommandButton nsCtrlMore{*this, "nsCtrlMore"};
  forms::TextBox nsCtrlArgs{*this, "nsCtrlArgs"};
  forms::CommandButton nsCtrlGoto{*this, "nsCtrlGoto"};
  forms::CommandButton nsCtrlContinue{*this, "nsCtrlContinue"};
  forms::ListBox nsCtrlCalls{*this, "nsCtrlCalls"};
  forms::Label Label2{*this, "Label2"};
  forms::Label Label1{*this, "Label1"};
  forms::Label Image1{*this, "Image1"};
  forms::Label nsCtrlLabel7{*this, "nsCtrlLabel7"};
  forms::Label ErrLine{*this, "ErrLine"};
  forms::Label nsCtrlLabel4{*this, "nsCtrlLabel4"};
  forms::Label ErrProcedure{*this, "ErrProcedure"};
  forms::Label nsCtrlLabel2{*this, "nsCtrlLabel2"};
  forms::Label ErrModule{*this, "ErrModule"};
  forms::Label nsCtrlLabel1{*this, "nsCtrlLabel1"};
  forms::Label nsCtrlLabel6{*this, "nsCtrlLabel6"};
  forms::Label ErrNo{*this, "ErrNo"};
  forms::Label nsCtrlLabel5{*this, "nsCtrlLabel5"};
  forms::CommonDialog CMDialog;

  // Shows `record` in the fields and the call list, its last line selected.
  // Break to and Go to are shown only inside the development environment.
  void ShowRecord(const ErrorRecord& record);
  // Valid once the dialog has been answered (the report box at any time).
  Outcome outcome() const { return {answer_, end_, nsCtrlArgs.Text()}; }
  // What Go to searches for: the shown record's.
  const std::string& GotoText() const { return goto_text_; }

  void Form_Load();
  // Runs each time the dialog becomes the active window (the error handler
  // calls it for the first show): the kit waits from here on, More is
  // offered again, and with DisplayMode the report is built at once.
  void Form_Activate();
  void Form_Deactivate();
  // Always true: the close box and the system menu do nothing.
  bool Form_QueryUnload();
  void EndProgramButton_Click();
  void nsCtrlContinue_Click();
  void nsCtrlMore_Click();
  void nsCtrlGoto_Click();
  void sxClipBoard_Click();
  void sxPrint_Click();
  void sxMore_Click();

  // Writes the call trace and the machine's description into nsCtrlArgs.
  void BuildSystemReport();
  // The version of `file` as four numbers joined by ".", or "".
  std::string pfFileVersion(const std::string& file);

  bool ReportShown() const { return report_shown_; }
  // Whether More can build the report: with the companion library, or with
  // the platform layer's facts about the machine, which are always there.
  bool ReportAvailable() const;
  // The height More gives the dialog: the report box in full below the rest.
  int ReportHeight() const;

 private:
  void Centre();
  void Answer(bool answer, bool end);

  // The report's rows in order, each with its label and how its value is
  // obtained; what several rows share is gathered here.
  std::vector<ReportRow> ReportRows();
  // The drive lines: each drive's kind, and the free space of fixed and
  // network drives. `roots` holds each drive's root for the queries and the
  // name its line shows.
  std::string DriveLines(const std::vector<std::pair<std::string, std::string>>& roots);

  Kit& kit_;
  const KitServices& s_;
  std::unique_ptr<platform::ReportFacts> own_facts_;
  platform::ReportFacts* facts_;
  bool report_shown_ = false;
  bool answer_ = false, end_ = false;
  std::string goto_text_;
  // Between an activation and the next deactivation: the window's own first
  // activation is the one the error handler already ran.
  bool active_ = false;
};

// A 25-character field: three blanks, the label (cut to 22 characters) and
// dots to fill it.
std::string PadLabel(const std::string& label);

}  // namespace qv::stayrix
