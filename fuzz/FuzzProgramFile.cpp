// The instruction-list program file on any bytes, as the editor opens and uploads it: no
// crash; a refused file (not UTF-8, or a line the listing would break) names a line it has;
// the lines of any other hold no line end, are never empty and hold no character that the
// listing takes as a line break (the window tests show that the listing breaks a line at those
// characters and at no other), so the listing holds each line as it stands; saving them reads
// back to the same lines, and a saved file saves to the same bytes; and the upload built of
// them is whole: the head rows, five rows an instruction and the protection row, its
// instructions within the memory, or the first wrong line named.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ProgramFile.h"
#include "UnitDeviceDesc.h"
#include "UnitProgramUpload.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The four driver models. Removed before the program's static objects go: the current model's
// interruption ranges are taken out of the operand check's table.
std::unique_ptr<TDeviceDescriptions> Devices;

constexpr std::size_t UploadHeadRows = 7;
constexpr std::size_t RowsPerInstruction = 5;

int LineEnds(std::string_view bytes) {
  int count = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    if (bytes[i] == '\r' || bytes[i] == '\n') ++count;
  }
  return count;
}

// The code points of valid UTF-8 text.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    points.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return points;
}

bool HoldsListingLineBreak(std::string_view line) {
  for (const char32_t c : CodePoints(line))
    if (IsListingLineBreak(c)) return true;
  return false;
}

int InstructionLines(const std::vector<std::string> &lines) {
  int count = 0;
  for (const std::string &line : lines) {
    uint8_t code = 0;
    if (IsInstructionLine(line, code)) ++count;
  }
  return count;
}

void RequireWholeUpload(const std::vector<std::string> &lines, const TProgramUploadOptions &options,
                        const TProgramUpload &upload) {
  Require(upload.InstructionCount >= 0 && upload.InstructionCount <= options.MaxInstructions);
  switch (upload.Status) {
  case TProgramUploadStatus::Empty:
    Require(lines.empty());
    break;
  case TProgramUploadStatus::WrongLine: {
    Require(upload.WrongLine >= 0 && static_cast<std::size_t>(upload.WrongLine) < lines.size());
    uint8_t code = 0;
    Require(!IsInstructionLine(lines[static_cast<std::size_t>(upload.WrongLine)], code) && code == upload.WrongCode);
    Require(!upload.Message.empty() && upload.Rows.empty());
    break;
  }
  case TProgramUploadStatus::TooLong:
    Require(InstructionLines(lines) > options.MaxInstructions && upload.Rows.empty());
    break;
  case TProgramUploadStatus::MissingRegister:
    Require(false); // every model's map has the protocol's registers
    break;
  case TProgramUploadStatus::Ready:
    Require(upload.InstructionCount == InstructionLines(lines));
    Require(upload.Rows.size() == UploadHeadRows + RowsPerInstruction * static_cast<std::size_t>(upload.InstructionCount) +
                                      (options.ReadingProtection ? 1 : 0));
    break;
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Devices = std::make_unique<TDeviceDescriptions>();
  Devices->LoadDeviceDescriptions();
  std::atexit([] { Devices.reset(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  if (const std::optional<TProgramFileRefusal> refusal = ProgramFileRefusal(bytes)) {
    Require(refusal->Line >= 1 && refusal->Line <= LineEnds(bytes) + 1);
    Require(refusal->Reason.starts_with("line " + std::to_string(refusal->Line) + " "));
    return 0; // the editor refuses the file
  }
  const std::vector<std::string> lines = ProgramFileLines(bytes);
  for (const std::string &line : lines) Require(!line.empty() && !HoldsListingLineBreak(line));
  const std::string saved = ProgramFileBytes(lines);
  Require(!ProgramFileRefusal(saved) && ProgramFileLines(saved) == lines);
  Require(ProgramFileBytes(ProgramFileLines(saved)) == saved);

  const std::vector<TDeviceDescription> &models = Devices->DeviceDescriptions();
  const TDeviceDescription &model = models[size % models.size()];
  TProgramUploadOptions options;
  options.Program = size % 2 ? TProgramKind::Service : TProgramKind::Main;
  options.ReadingProtection = size % 3 == 0;
  // Now and then a memory too small for the program.
  options.MaxInstructions = size % 5 == 0 ? 3 : ProgramMemoryLines(model, options.Program);
  RequireWholeUpload(lines, options, BuildProgramUpload(lines, options, RegisterLookupOf(model)));
  return 0;
}
