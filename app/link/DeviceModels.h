#pragma once
// The builders of the four driver models and the steps they share. Model 1 is built first;
// models 2 to 4 start from it and add or change a few rows.
#include <string>
#include <string_view>
#include <vector>

#include "UnitDeviceDesc.h"

// "KOVA-Tovi ver.2": the full register map, lists, error tables and instruction hooks. Runs
// the hooks' instruction-table filler.
TDeviceDescription InitDescriptionToviV2(const TDeviceHooks &hooks);
// "KOVA-Tovi ver.3", "KOVA-Brenn", "KOVA-Cosk", each built from model 1; each runs model 1's
// instruction-table filler.
TDeviceDescription InitDescriptionToviV3(const TDeviceDescription &model1);
TDeviceDescription InitDescriptionBrenn(const TDeviceDescription &model1);
TDeviceDescription InitDescriptionCosk(const TDeviceDescription &model1);

// The three error groups of model 1, in order.
std::vector<TDeviceErrors> FillDeviceErrors();

// The rows outside model 1's map that the later models append.
TFieldDescr EmergencyDecelRow();
TFieldDescr SupplyVoltageStateRow();
TFieldDescr InternalVoltageStateRow();

// Steps shared by the builders of models 2 to 4.
// A copy of model 1 with the model's own name and versions; the other steps then replace the
// map, the lists and the instruction parts.
TDeviceDescription CopyModelValues(const TDeviceDescription &model1, std::string name,
                                   uint32_t regMapVersion, uint32_t cmdListVersion,
                                   uint32_t operandListVersion);
// Model 1's map rows followed by the extra rows.
void CopyRegisterMap(TDeviceDescription &description, const TDeviceDescription &model1,
                     const std::vector<TFieldDescr> &extraRows);
// Sets MinValue/MaxValue of the eight phase-current rows.
void SetCurrentLimits(TDeviceDescription &description, int32_t minValue, int32_t maxValue);
// CurrentMin/CurrentMax := the limits of the model's own SET_RUN_CUR row.
void TakeCurrentRange(TDeviceDescription &description);
// Model 1's settings-read list, break-point count and status-poll rows, then the poll rows
// of the named registers built from the model's own map (stopping at the first it lacks).
void CopyRegisterLists(TDeviceDescription &description, const TDeviceDescription &model1,
                       const std::vector<std::string_view> &extraPollNames);
// Model 1's instruction hooks (running the table filler), interruption kinds, register texts,
// error groups and decoder.
void CopyInstructionParts(TDeviceDescription &description, const TDeviceDescription &model1);

// The settings-read list: the fifteen parameter reads, then, when both break-point rows
// exist, one entry per break-point line register and one reading all activity coils. A name
// the map lacks leaves an empty entry.
TDC_Records_Array BuildSettingsReadList(const TDeviceDescription &description, int breakPointCount);
// Status-poll rows for the names, in order; stops at the first name the map lacks.
TRegistersArray BuildStatePollRows(const TDeviceDescription &description,
                                   const std::vector<std::string_view> &names);
