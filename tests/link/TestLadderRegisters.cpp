// The current model's register map as the ladder operations read it, and a motor-command
// block written with it.
#include <gtest/gtest.h>

#include <memory>

#include "LadderGridEditing.h"
#include "LadderPlainGrid.h"
#include "LadderRegisters.h"
#include "LoadedDescriptions.h"

TEST(LadderRegisters, LooksUpTheModelsMap) {
  for (const TDeviceDescription &model : LoadedDescriptions().DeviceDescriptions()) {
    SCOPED_TRACE(model.Name);
    const TDeviceLadderRegisters registers(std::make_shared<const TDeviceDescription>(model));
    const auto command = registers.FindByDRegister("D376");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->Caption, "RUN/MOVE COMMAND"); // the first row of the map for D376
    EXPECT_EQ(command->BitWidth, 16);
    EXPECT_EQ(registers.MotionCommandRegisterText(), "D376");
    EXPECT_EQ(registers.MicrostepRegisterText(), "D366");
    // Rows that mirror no D operand (D register 0) are never found.
    EXPECT_FALSE(registers.FindByDRegister("D0").has_value());
    EXPECT_FALSE(registers.FindByDRegister("d376").has_value());
    EXPECT_FALSE(registers.FindByDRegister("").has_value());
  }
  const TDeviceLadderRegisters none(nullptr);
  EXPECT_FALSE(none.FindByDRegister("D376").has_value());
  EXPECT_EQ(none.MotionCommandRegisterText(), "");
}

TEST(LadderRegisters, MotionBlockDescription) {
  const TDeviceLadderRegisters registers(std::make_shared<const TDeviceDescription>(LoadedDescriptions().DeviceDescriptions()[1]));
  TLadderPlainGrid grid;
  grid.RegisterMap = &registers;
  grid.LDCol = 4;
  const auto table = InstructionTable();
  ASSERT_TRUE(InsertInstructionBox(grid, FindInstructionByName(*table, "MOV"), "K3", "D376", "", ""));
  const std::string picture = LadderPicture(grid);
  EXPECT_EQ(picture.substr(0, picture.find('\n')), ".|.|.|B|-|-|-|-|-|-|-|-|IS MOV|I1 K3|I2,IE D376");
  for (int col = 12; col <= 14; ++col) {
    EXPECT_EQ(grid.Cell(0, col).Layers[1], "MOVE to TARGET_POS");
    EXPECT_EQ(grid.Cell(0, col).Layers[3], "Set RUN/MOVE COMMAND = K3");
  }
}
