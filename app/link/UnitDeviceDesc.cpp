/*
 * Holds the per-model data and the lookups on it. A compile-time hardware table, checked so that
 * every key is built from its two parts, becomes the runtime hardware table.
 * LoadDeviceDescriptions later fills each row by matching model names. The free functions scan one
 * description's register map and turn a register name and a value into a request row.
 * TDeviceDescriptions keeps the current model behind a mutex-guarded shared pointer: wrappers copy
 * that pointer and then work on the copy. Replacing the model also installs its interruption
 * ranges as the global provider.
 */
#include "UnitDeviceDesc.h"

#include <utility>

#include "DeviceModels.h"

namespace {

// clang-format off

// The hardware table: GET_HW value, DEV_ID (low 16 bits), HW_VERSION (high 16 bits), model.
struct THWKeyRow {
  uint32_t Key;
  uint16_t DevId;
  uint16_t HwVersion;
  std::string_view ModelName;
};

// Each Key equals HwVersion shifted left 16 bits OR DevId; for example 0x30001 is 3 << 16 | 1. Two
// keys may name one model.
constexpr std::array<THWKeyRow, DeviceHWCount> HWKeys = {{
    {0x20001, 1, 2, "KOVA-Tovi ver.2"},
    {0x30001, 1, 3, "KOVA-Tovi ver.2"},
    {0x2,     2, 0, "KOVA-Tovi ver.3"},
    {0x10002, 2, 1, "KOVA-Tovi ver.3"},
    {0x3,     3, 0, "KOVA-Brenn"},
    {0x10003, 3, 1, "KOVA-Brenn"},
    {0x4,     4, 0, "KOVA-Cosk"},
    {0x10004, 4, 1, "KOVA-Cosk"},
}};

// clang-format on

constexpr bool KeysMatchTheirParts() {
  // Runs at compile time through the static_assert, so a row whose key disagrees with its parts
  // fails the build.
  for (const THWKeyRow &row : HWKeys)
    if (row.Key != (uint32_t{row.HwVersion} << 16 | row.DevId)) return false;
  return true;
}
static_assert(KeysMatchTheirParts());

// Copies only the key and the model name; each row's Device stays the default description until
// LoadDeviceDescriptions matches it by name.
std::array<TDevice_HW, DeviceHWCount> KeyedHWTable() {
  std::array<TDevice_HW, DeviceHWCount> table;
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i].Key = HWKeys[i].Key;
    table[i].ModelName = std::string(HWKeys[i].ModelName);
  }
  return table;
}

// Linear scan where the first match wins; it returns a pointer into the map, which the callers
// copy.
const TFieldDescr *FindRow(const TDeviceDescription &description, std::string_view name) {
  for (const TFieldDescr &field : description.RegisterMap)
    if (field.DC.Name == name) return &field;
  return nullptr;
}

// Interruption ranges of one model, as the operand check reads them.
class TDeviceInterruptions final : public IInterruptionProvider {
public:
  // Copies the mnemonic and the index range of every kind, and the code of the "I" instruction, so
  // the provider keeps no reference to the description.
  explicit TDeviceInterruptions(const TDeviceDescription &description)
      : Code(description.Interruptions.IInstruction.Code) {
    for (const TSingleInterruption &kind : description.Interruptions.Kinds)
      Ranges.push_back({kind.Mnemonic, kind.FirstIndex, kind.LastIndex});
  }
  uint16_t InterruptionInstructionCode() const override { return Code; }
  const std::vector<TInterruptionRange> &InterruptionRanges() const override { return Ranges; }

private:
  uint16_t Code;
  std::vector<TInterruptionRange> Ranges;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Lookups on one description

TFieldDescr FindFieldDescr(std::string_view Name, const TDeviceDescription &Description) {
  const TFieldDescr *field = FindRow(Description, Name);
  return field ? *field : TFieldDescr{};
}

TFieldDescr FindFieldDescrByCaption(const TDeviceDescription &Description, std::string_view Caption) {
  // Several internal rows carry no caption; an empty caption names none of them.
  if (Caption.empty()) return {};
  for (const TFieldDescr &field : Description.RegisterMap)
    if (field.Caption == Caption) return field;
  return {};
}

// Compares text, so "D376" matches DRegister 376, while "d376" and "D0376" match nothing.
TFieldDescr FindFieldDescrByDRegister(const TDeviceDescription &Description, std::string_view Text) {
  for (const TFieldDescr &field : Description.RegisterMap)
    if ("D" + std::to_string(field.DRegister) == Text) return field;
  return {};
}

int IndexOfFieldDescr(const TDeviceDescription &Description, std::string_view Name) {
  const auto &map = Description.RegisterMap;
  for (std::size_t i = 0; i < map.size(); ++i)
    if (map[i].DC.Name == Name) return static_cast<int>(i);
  // A name that is not found also returns 0, the index of the first row.
  return 0;
}

bool BuildDeviceCommand(TRWmbrReg &Row, std::string_view Name, int64_t Value, bool Check,
                        bool RepeatUntilEqual, uint8_t ExpectedValue, uint8_t Counts,
                        const TDeviceDescription &Description) {
  const TFieldDescr *field = FindRow(Description, Name);
  // The empty row (Id 0) is refused even when its name matches.
  if (!field || field->Id == 0) return false;
  // Accepts both signed and unsigned 32-bit values. The cast keeps the low 32 bits, so -1 and
  // 4294967295 both become 0xFFFFFFFF.
  if (Value < INT64_C(-2147483648) || Value > INT64_C(4294967295)) return false;
  const auto v = static_cast<uint32_t>(Value);
  // byte(0) is the lowest byte of the value, and byte(8) the next one.
  const auto byte = [v](int shift) { return static_cast<uint8_t>(v >> shift); };

  std::vector<uint8_t> data;
  switch (field->DC.Func) {
  case 1:
  case 2:
  case 3:
  case 4:
    break;
  case 5:
    // For value 1 this gives {0x00, 0x01}.
    data = {0x00, byte(0)};
    break;
  case 6:
    // Sends the low 16 bits high byte first: 0x1234 gives {0x12, 0x34}.
    data = {byte(8), byte(0)};
    break;
  case 16:
    // Two zeroed bytes per register, so a Count of 0 gives no data. The low word goes first, each
    // word high byte first. With Count 2, 0x12345678 gives {0x56, 0x78, 0x12, 0x34}. A larger
    // Count leaves the extra bytes zero.
    data.assign(std::size_t{2} * field->DC.Count, 0);
    if (data.size() >= 2) {
      data[0] = byte(8);
      data[1] = byte(0);
    }
    if (field->DC.Count == 2) {
      data[2] = byte(24);
      data[3] = byte(16);
    }
    break;
  default:
    return false;
  }

  // Row is written only after the switch has accepted the function, so a refusal leaves it
  // untouched.
  Row.Address = field->DC.Address;
  Row.Count = field->DC.Count;
  Row.Func = field->DC.Func;
  Row.Caption = field->DC.Name;
  Row.Check = Check;
  Row.RepeatUntilEqual = RepeatUntilEqual;
  Row.ExpectedValue = ExpectedValue;
  Row.Counts = Counts;
  Row.Data = std::move(data);
  return true;
}

std::string DeviceErrorText(const TDeviceDescription &Description, uint8_t Kind, uint16_t Code) {
  for (const TDeviceErrors &group : Description.Errors) {
    if (group.Kind != Kind) continue;
    // A matching group without codes ends the search with "undefined". A matching group that lacks
    // the code falls through to later groups.
    if (group.Codes.empty()) break;
    for (const TErrorCode &code : group.Codes)
      if (code.Code == Code) return code.Text;
  }
  return "undefined";
}

std::string GroupCaptionOf(uint8_t Group) {
  switch (Group) {
  case GroupSpeedSettings: return "Speed settings";
  case GroupMovementSettings: return "Movement settings";
  case GroupInterruptions: return "Interruptions";
  case GroupErrorSettings: return "Error settings";
  case GroupMotorControl: return "Motor control parameters";
  case GroupInfoSettings: return "Info settings";
  case GroupOtherSettings: return "Other settings";
  default: return {};
  }
}

std::shared_ptr<const IInterruptionProvider> MakeInterruptionProvider(const TDeviceDescription &Description) {
  return std::make_shared<const TDeviceInterruptions>(Description);
}

// ---------------------------------------------------------------------------------------------
// TDeviceDescriptions

TDeviceDescriptions::TDeviceDescriptions()
    : HWTable(KeyedHWTable()), Current(std::make_shared<const TDeviceDescription>()) {}

// Clears the global provider only while it is still the one installed here, so a provider set
// elsewhere stays.
TDeviceDescriptions::~TDeviceDescriptions() {
  if (InstalledProvider && GetInterruptionProvider() == InstalledProvider)
    SetInterruptionProvider(nullptr);
}

void TDeviceDescriptions::LoadDeviceDescriptions(const TDeviceHooks &hooks) {
  std::vector<TDeviceDescription> models;
  models.reserve(DeviceModelCount);
  // The other three models are derived from this first one, so it must be built first.
  models.push_back(InitDescriptionToviV2(hooks));
  models.push_back(InitDescriptionToviV3(models[0]));
  models.push_back(InitDescriptionBrenn(models[0]));
  models.push_back(InitDescriptionCosk(models[0]));

  for (TDeviceDescription &model : models)
    for (TFieldDescr &field : model.RegisterMap) field.GroupCaption = GroupCaptionOf(field.Group);

  // Each hardware row gets a copy of the first model with its name. A row with no match keeps the
  // default description.
  for (TDevice_HW &row : HWTable)
    for (const TDeviceDescription &model : models)
      if (model.Name == row.ModelName) {
        row.Device = model;
        break;
      }
  Descriptions = std::move(models);
}

std::shared_ptr<const TDeviceDescription> TDeviceDescriptions::CurrentDevice() const {
  const std::lock_guard lock(CurrentLock);
  return Current;
}

void TDeviceDescriptions::SetCurrentDevice(TDeviceDescription Description) {
  SetCurrentDevice(std::make_shared<const TDeviceDescription>(std::move(Description)));
}

void TDeviceDescriptions::SetCurrentDevice(std::shared_ptr<const TDeviceDescription> Description) {
  // A null pointer becomes the empty description, so CurrentDevice never returns null.
  if (!Description) Description = std::make_shared<const TDeviceDescription>();
  // Built before taking the lock. After the swap, Description holds the old model until the
  // function returns.
  InstalledProvider = MakeInterruptionProvider(*Description);
  {
    const std::lock_guard lock(CurrentLock);
    Current.swap(Description);
  }
  // The replaced model, if nobody reads it any more, is freed here, outside the lock.
  SetInterruptionProvider(InstalledProvider);
}

// Copies the whole description, instruction hooks included.
bool TDeviceDescriptions::SelectDescriptionByKey(TDeviceDescription &Description, uint32_t Key) const {
  for (const TDevice_HW &row : HWTable)
    if (row.Key == Key) {
      Description = row.Device;
      return true;
    }
  return false;
}

TFieldDescr TDeviceDescriptions::FindFieldDescr(std::string_view Name) const {
  // Takes one snapshot per call, so the lookup sees a single model even if it is replaced
  // meanwhile.
  return ::FindFieldDescr(Name, *CurrentDevice());
}

TFieldDescr TDeviceDescriptions::FindFieldDescrByCaption(std::string_view Caption) const {
  return ::FindFieldDescrByCaption(*CurrentDevice(), Caption);
}

TFieldDescr TDeviceDescriptions::FindFieldDescrByDRegister(std::string_view Text) const {
  return ::FindFieldDescrByDRegister(*CurrentDevice(), Text);
}

bool TDeviceDescriptions::BuildCommand(TRWmbrReg &Row, std::string_view Name, int64_t Value,
                                       bool Check, bool RepeatUntilEqual, uint8_t ExpectedValue,
                                       uint8_t Counts) const {
  return BuildDeviceCommand(Row, Name, Value, Check, RepeatUntilEqual, ExpectedValue, Counts,
                            *CurrentDevice());
}

std::string TDeviceDescriptions::DeviceErrorText(uint8_t Kind, uint16_t Code) const {
  return ::DeviceErrorText(*CurrentDevice(), Kind, Code);
}
