/*
 * Hands PDF bytes to the command-line tools qpdf and pdftotext and reads back what they find. Each
 * public function writes its input into a temporary directory of its own and runs one command
 * through RunCommand. An exit code that the function does not accept becomes an error carrying the
 * tool's output.
 */
#include "testing/pdf_generator/pdf_tools.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "base/format/format.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::standin {
namespace {

struct Run {
  int exit_code = -1;
  std::string output;  // Standard output and standard error together.
};

// Runs a command of fixed words and file paths that this file makes itself.
Result<Run> RunCommand(const std::string& command) {
  // popen hands over standard output only, so the shell folds standard error into it; the tools'
  // complaints would otherwise be missing from the errors below.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return Errorf("cannot run %q", command);
  Run run;
  char buffer[4096];
  while (size_t read = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, read);
  // Closing comes after reading to the end: it waits for the command and yields a wait status,
  // which still has to be decoded.
  const int status = pclose(pipe);
  // A command killed by a signal has no exit code and gets -1, which the callers treat as failure.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

Status QpdfCheck(std::string_view pdf) {
  fixture::TempDir dir;
  const std::string path = dir.Write("check.pdf", pdf);
  ASSIGN_OR_RETURN(const Run run, RunCommand("qpdf --check '" + path + "'"));
  // 0 is a sound file, 3 one with warnings only.
  if (run.exit_code != 0) return Errorf("qpdf --check: exit %v: %v", run.exit_code, run.output);
  return {};
}

Result<std::string> QpdfJsonForm(std::string_view pdf) {
  fixture::TempDir dir;
  const std::string path = dir.Write("form.pdf", pdf);
  ASSIGN_OR_RETURN(const Run run, RunCommand("qpdf --json --json-key=acroform '" + path + "'"));
  if (run.exit_code != 0) return Errorf("qpdf --json: exit %v: %v", run.exit_code, run.output);
  return run.output;
}

Result<std::string> QpdfUncompressed(std::string_view pdf) {
  fixture::TempDir dir;
  const std::string path = dir.Write("in.pdf", pdf);
  const std::string out = dir.Path("out.pdf");
  ASSIGN_OR_RETURN(const Run run,
                   RunCommand("qpdf --qdf --object-streams=disable '" + path + "' '" + out + "'"));
  // Warnings, exit code 3, are accepted here, unlike in QpdfCheck, since qpdf still writes its
  // output file then.
  if (run.exit_code != 0 && run.exit_code != 3) {
    return Errorf("qpdf --qdf: exit %v: %v", run.exit_code, run.output);
  }
  std::ifstream file(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

Result<std::string> PdfToText(std::string_view pdf, bool layout) {
  fixture::TempDir dir;
  const std::string path = dir.Write("read.pdf", pdf);
  const std::string out = dir.Path("read.txt");
  ASSIGN_OR_RETURN(const Run run,
                   RunCommand(std::string("pdftotext ") + (layout ? "-layout " : "") +
                              "-enc UTF-8 '" + path + "' '" + out + "'"));
  if (run.exit_code != 0) return Errorf("pdftotext: exit %v: %v", run.exit_code, run.output);
  std::ifstream file(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace ovra::standin
