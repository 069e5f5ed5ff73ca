#pragma once
// Page 3's check and download against the simulated bootloader and the local HTTPS server.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Crc32.h"
#include "HttpsTestServer.h"
#include "UpdateServerCheck.h"
#include "UpdaterOnSim.h"

// What the check showed.
class TRecordingNetCheckUi : public INetCheckUi {
public:
  struct TBox {
    std::string Caption, Text;
    bool Warning = false;
  };

  void SetCurrentVersion(const std::string &text) override {
    std::lock_guard lock(m_);
    Label10.push_back(text);
  }
  void SetOfferedVersion(const std::string &text) override {
    std::lock_guard lock(m_);
    Label11.push_back(text);
  }
  void ShowError(const std::string &caption, const std::string &text) override {
    std::lock_guard lock(m_);
    Boxes.push_back({caption, text, false});
  }
  void ShowWarning(const std::string &caption, const std::string &text) override {
    std::lock_guard lock(m_);
    Boxes.push_back({caption, text, true});
  }
  void Offer(const TNetUpdateOffer &offer) override {
    std::lock_guard lock(m_);
    Offers.push_back(offer);
  }

  std::vector<std::string> Label10, Label11;
  std::vector<TBox> Boxes;
  std::vector<TNetUpdateOffer> Offers;

private:
  std::mutex m_;
};

// One firmware element of an index.
struct TIndexEntry {
  int BootMajor = 1, BootMinor = 1, HwMajor = 1, HwMinor = 0, FwMajor = 2, FwMinor = 0;
  std::string Content; // the lines between the firmware element's opening and closing lines
};

// An index of the given entries in CR LF lines, with comments around: neighbouring entries of
// the same bootloader share its element, and of the same hardware too.
inline std::string IndexOf(const std::vector<TIndexEntry> &entries) {
  std::string text = "/* index of the update server */\r\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const TIndexEntry &e = entries[i];
    const TIndexEntry *before = i > 0 ? &entries[i - 1] : nullptr;
    const TIndexEntry *after = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    const auto sameBoot = [&](const TIndexEntry *o) {
      return o && o->BootMajor == e.BootMajor && o->BootMinor == e.BootMinor;
    };
    const auto sameHw = [&](const TIndexEntry *o) {
      return sameBoot(o) && o->HwMajor == e.HwMajor && o->HwMinor == e.HwMinor;
    };
    if (!sameBoot(before))
      text += "<bootloader major=" + std::to_string(e.BootMajor) + " minor=" + std::to_string(e.BootMinor) + ">\r\n";
    if (!sameHw(before))
      text += "  <Hardware major=" + std::to_string(e.HwMajor) + " minor=" + std::to_string(e.HwMinor) + ">\r\n";
    text += "    <FIRMWARE major=" + std::to_string(e.FwMajor) + " minor=" + std::to_string(e.FwMinor) +
            "> /* firmware */\r\n";
    text += "      " + e.Content + "\r\n";
    text += "    </Firmware>\r\n";
    if (!sameHw(after))
      text += "  </hardware>\r\n";
    if (!sameBoot(after))
      text += "</BOOTLOADER>\r\n";
  }
  return text;
}

inline std::string CrcOf(const std::vector<uint8_t> &bytes) {
  char text[9] = {};
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(StreamCrc32(bytes)));
  return text;
}

// Each test's files live in a folder of its own on the shared servers.
class NetUpdateTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(httpstest::SharedServers().Ok()) << httpstest::SharedServers().Error();
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : folder_)
      if (c == '/')
        c = '_';
    Settings.UpdateBaseUrl = BaseUrl(httpstest::SharedServers().Main);
    Settings.CaFile = httpstest::SharedServers().CaFile();
  }

  std::string BaseUrl(const httpstest::THttpsTestServer &server, const std::string &behaviour = "") const {
    return server.Origin() + (behaviour.empty() ? "" : "/" + behaviour) + "/" + folder_ + "/UpdateFirmware/";
  }
  // A file under this test's "UpdateFirmware/" folder.
  void Put(const std::string &name, const std::string &bytes) const {
    httpstest::SharedServers().Put(folder_ + "/UpdateFirmware/" + name, bytes);
  }
  void Put(const std::string &name, const std::vector<uint8_t> &bytes) const {
    Put(name, std::string(bytes.begin(), bytes.end()));
  }
  std::string FilePath(const std::string &name) const {
    return (httpstest::SharedServers().Root() / folder_ / "UpdateFirmware" / name).string();
  }

  TUpdateServerSettings Settings;
  std::string folder_;
};
