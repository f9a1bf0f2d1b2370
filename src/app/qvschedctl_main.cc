// qvschedctl: answers "when does it run next?" and "why didn't it run?" from
// the scheduler's schedule file, and adds, changes, removes or starts an
// event as the scheduler's window would. It runs beside a live scheduler:
// its writes take the same edit lock as the scheduler's, which follows them
// at its next tick.
#include <iostream>
#include <string>
#include <vector>

#include "common/services.h"
#include "forms/form.h"
#include "forms/ui.h"
#include "platform/platform.h"
#include "schedule/schedule_report.h"

namespace {

// A Ui for a command-line tool: nothing is ever shown. A message box's text
// goes to standard error and the first button answers it; a box titled with
// the program's own name (a warning) needs no second label. The box's line
// breaks (the editors' messages break with bare carriage returns, which a
// terminal would use to write over the line) start indented lines. A modal
// form unloads at once.
class ConsoleUi : public qv::forms::Ui {
 public:
  explicit ConsoleUi(std::string name) : name_(std::move(name)) {}
  qv::forms::MsgAnswer MsgBox(const std::string& text, qv::forms::MsgButtons buttons,
                              qv::forms::MsgIcon, const std::string& title) override {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r' && text[i] != '\n') {
        lines += text[i];
        continue;
      }
      while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
      lines += "\n  ";
    }
    std::cerr << "qvschedctl: " << (title == name_ ? "" : title + ": ") << lines << '\n';
    return qv::forms::FirstButton(buttons);
  }
  void ShowModal(qv::forms::Form& form) override { form.Unload(); }
  void SetMousePointer(qv::forms::MousePointer) override {}
  void DoEvents() override {}

 private:
  std::string name_;
};

}  // namespace

int main(int argc, char** argv) {
  auto platform = qv::platform::MakeSystemPlatform();
  auto clock = qv::platform::MakeSystemClock();
  ConsoleUi ui(platform->ExeBaseName());
  qv::Services services(*platform, *clock, ui);
  // The report converts every value itself and says what fails; the kit's
  // default trace line would only repeat that in the scheduler's terms. An
  // error that still reaches the kit is a real failure of the tool: one line.
  services.kit.SetErrorSink([](const qv::stayrix::ErrorReport& e) {
    std::cerr << "qvschedctl: " << e.description << " (error " << e.number << ")\n";
    return false;
  });
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = qv::RunScheduleCtl(services, args, QV_VERSION, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
