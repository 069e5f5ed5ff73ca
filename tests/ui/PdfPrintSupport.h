#pragma once
// Printouts into real PDF files, read back with poppler's tools: a chooser that gives a PDF
// printer (or cancels), the page count, and the text with every run of white space one blank.
#include <QPrinter>
#include <QString>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "FormMainPrinting.h"

namespace pdfprint {

inline std::string RunCommand(const std::string &command) {
  std::string out;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
  }
  return out;
}

inline int PdfPages(const QString &file) {
  const std::string info = RunCommand("pdfinfo '" + file.toStdString() + "' 2>/dev/null");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

inline std::string PdfText(const QString &file) {
  return RunCommand("pdftotext -layout '" + file.toStdString() + "' - 2>/dev/null");
}

// Every run of white space made one blank, so that a PDF's text compares with a listing.
inline std::string Words(const std::string &text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Gives a PDF printer writing into the file, or nothing (the user cancels).
class TPdfChooser final : public IPrinterChooser {
public:
  explicit TPdfChooser(QString file, int resolution = 600) : File(std::move(file)), Resolution(resolution) {}
  std::unique_ptr<QPrinter> ChoosePrinter() override {
    ++Asked;
    if (Cancel) return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(File);
    printer->setResolution(Resolution);
    return printer;
  }
  QString File;
  int Resolution;
  bool Cancel = false;
  int Asked = 0;
};

} // namespace pdfprint
