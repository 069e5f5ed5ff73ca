// The image header check and the link settings of the first page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "FirmwareImage.h"
#include "LinkParameters.h"
#include "UpdaterOnSim.h"

TEST(FirmwareHeader, ShortOrBadHeadersAreRefused) {
  auto image = MakeImage(0, 1, 0, 2, 15);
  FirmwareHeader header;
  EXPECT_EQ(CheckFirmwareHeader(image.data(), 32, header), THeaderCheck::TooShort);
  EXPECT_EQ(CheckFirmwareHeader(image.data(), 33, header), THeaderCheck::Ok);
  EXPECT_EQ(VersionText(header.HardwareMajor(), header.HardwareMinor()), "V1.0");
  EXPECT_EQ(VersionText(header.SoftwareMajor(), header.SoftwareMinor()), "V2.15");
  image[12] ^= 1;
  EXPECT_EQ(CheckFirmwareHeader(image.data(), image.size(), header), THeaderCheck::BadCheck);
}

TEST(FirmwareHeader, TheCheckByteWraps) {
  std::vector<uint8_t> bytes(33, 0);
  bytes[0] = 200;
  bytes[1] = 100; // sum 300
  bytes[12] = 44;
  FirmwareHeader header;
  EXPECT_EQ(CheckFirmwareHeader(bytes.data(), bytes.size(), header), THeaderCheck::Ok);
  bytes[12] = 0x2C + 1;
  EXPECT_EQ(CheckFirmwareHeader(bytes.data(), bytes.size(), header), THeaderCheck::BadCheck);
}

// Only a regular file of at most 16 MiB is taken as an image file, and opening one never
// waits: a named pipe without a writer, a device that reads endless zero bytes (which pass the
// check byte), a folder and a file too large are refused at once.
TEST(ImageFile, OnlyARegularFileOfASaneSizeIsOpened) {
  char pattern[] = "/tmp/tvk-image-file-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const auto image = MakeImage(100);
  const auto write = [&](const char *name) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char *>(image.data()), image.size());
    return dir / name;
  };
  const auto good = write("good.cbin");
  const auto largest = write("largest.cbin");
  std::filesystem::resize_file(largest, MaxImageFileBytes);
  const auto tooLarge = write("large.cbin");
  std::filesystem::resize_file(tooLarge, MaxImageFileBytes + 1);
  const auto pipe = dir / "pipe.cbin";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto zeroLink = dir / "zero.cbin";
  std::filesystem::create_symlink("/dev/zero", zeroLink);

  for (const auto &path : {good, largest}) {
    TImageFile file(path);
    ASSERT_TRUE(file.IsOpen()) << path << ": " << file.Refusal();
    FirmwareHeader header;
    EXPECT_EQ(ReadFirmwareHeader(file, header), THeaderCheck::Ok) << path;
    int64_t length = 0;
    ASSERT_TRUE(file.Length(length));
    EXPECT_EQ(length, static_cast<int64_t>(std::filesystem::file_size(path)));
  }
  const std::pair<std::filesystem::path, const char *> refused[] = {
      {pipe, "it is not a regular file"},        {"/dev/zero", "it is not a regular file"},
      {zeroLink, "it is not a regular file"},    {dir, "it is not a regular file"},
      {tooLarge, "it is larger than 16 MiB"},    {dir / "missing.cbin", "No such file or directory"},
  };
  for (const auto &[path, why] : refused) {
    TImageFile file(path);
    EXPECT_FALSE(file.IsOpen()) << path;
    EXPECT_EQ(file.Refusal(), why) << path;
  }
  std::filesystem::remove_all(dir);
}

struct TLinkCase {
  const char *Name;
  TLinkChoice Choice;
  TLinkParameters Expected;
};

class LinkSettings : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(LinkSettings, FollowTheTables) {
  const auto p = LinkParametersFor(GetParam().Choice);
  const auto &e = GetParam().Expected;
  EXPECT_EQ(p.Ascii, e.Ascii);
  EXPECT_EQ(p.Baud, e.Baud);
  EXPECT_EQ(p.DataBits, e.DataBits);
  EXPECT_EQ(p.Parity, e.Parity);
  EXPECT_EQ(p.StopBits, e.StopBits);
  EXPECT_EQ(p.LinkTiming, e.LinkTiming);
  EXPECT_EQ(p.RequestTimeout, e.RequestTimeout);
  EXPECT_EQ(p.Slave, e.Slave);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Choices, LinkSettings, ::testing::Values(
  //        model rs485 address protocol baud framing   ascii baud    bits parity stop timing timeout slave
  TLinkCase{"Usb",              {0, false, 5, 1, 3, 2}, {true, 115200, 7, 2, 0, 1000, 2000, 1}},
  TLinkCase{"FirstModel600",    {0, true, 3, 2, 1, 1},  {true, 600, 7, 2, 0, 1000, 8000, 3}},
  TLinkCase{"OtherModel1200",   {2, true, 3, 2, 1, 2},  {true, 1200, 7, 1, 0, 1000, 6000, 3}},
  TLinkCase{"RtuNoneTwoStop",   {1, true, 247, 1, 9, 3}, {false, 115200, 8, 0, 2, 20, 2000, 247}},
  TLinkCase{"RtuEven19200",     {1, true, 1, 1, 6, 1},  {false, 19200, 8, 2, 0, 20, 2000, 1}}
), [](const auto &info) { return std::string(info.param.Name); });
// clang-format on

// A character on the line: 11 bits in every RTU framing, 10 in the ASCII ones.
TEST(LinkSettings, CharacterBitsOfEachFraming) {
  const unsigned expected[] = {11, 11, 11, 10, 10};
  for (size_t row = 0; row < FramingTable.size(); ++row)
    EXPECT_EQ(CharacterBits(FramingTable[row]), expected[row]) << FramingTable[row].Text;
}
