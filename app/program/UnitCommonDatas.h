#pragma once
// Program-wide settings: serial and request timings with the time-outs derived from them,
// attempts, log switches and paths, compiler and read-back limits; and a few shared routines.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class TCommonDatas {
public:
  TCommonDatas();

  // Timings (milliseconds). Each setter recomputes what depends on it.
  void SetComPortTimeoutRead(int32_t value);
  void SetComPortTimeoutHandle(int32_t value);
  void SetResponseHandleTimeout1(int32_t value);
  void SetComPortTimeout(int32_t value);
  void SetResponseTimeout(int32_t value);
  void SetSendAttempts(int32_t value);
  void SetReadAttempts(int32_t value);
  void SetResponseHandleTimeout2(int32_t value);
  void SetCycleReadDelay(int32_t value); // TotalTimeout keeps its value
  void SetTotalTimeout(int32_t value);
  // Stores the code, then runs the language loader (the language tables and the windows'
  // update) when one is set; what the loader throws reaches the caller.
  void SetLanguage(const std::u16string &value);
  void SetLanguageLoader(std::function<void(const std::u16string &)> loader) { LanguageLoader_ = std::move(loader); }

  const std::u16string &Language() const { return Language_; }
  int32_t ComPortTimeoutRead() const { return ComPortTimeoutRead_; }
  int32_t ComPortTimeoutHandle() const { return ComPortTimeoutHandle_; }
  int32_t ResponseHandleTimeout1() const { return ResponseHandleTimeout1_; }
  int32_t ComPortTimeout() const { return ComPortTimeout_; }
  int32_t ResponseTimeout() const { return ResponseTimeout_; }
  int32_t SendAttempts() const { return SendAttempts_; }
  int32_t ReadAttempts() const { return ReadAttempts_; }
  int32_t ResponseHandleTimeout2() const { return ResponseHandleTimeout2_; }
  int32_t CycleReadDelay() const { return CycleReadDelay_; }
  int32_t TotalTimeout() const { return TotalTimeout_; }
  // How long (ms) a request row that repeats until the driver reports a value keeps waiting for
  // it (the upload's waits for the driver's program memory): a flash erase takes seconds.
  int32_t RepeatUntilEqualTimeout = 30000;

  // Plain data, written by the settings file and the program settings dialog.
  bool SlowMode = false;
  int32_t Timeout = 300;
  int32_t TimeoutSum = 400;
  int32_t Timeout2 = 100;
  std::string Version;
  std::string CompanyName;
  int32_t MaxBlocksInFragment = 1000;
  bool AddCompilationInfoToLog = false;
  bool HandleResponses = true;
  bool WriteLog = true;
  bool SaveLog = true;
  int32_t LinesToLog = 1000;
  std::string LogPath;
  int32_t MaxReadRegisters = 123;

private:
  void RecomputeTotalTimeout();

  std::u16string Language_;
  std::function<void(const std::u16string &)> LanguageLoader_;
  int32_t ComPortTimeoutRead_ = 0;
  int32_t ComPortTimeoutHandle_ = 0;
  int32_t ResponseHandleTimeout1_ = 0;
  int32_t ComPortTimeout_ = 0;
  int32_t ResponseTimeout_ = 0;
  int32_t SendAttempts_ = 0;
  int32_t ReadAttempts_ = 0;
  int32_t ResponseHandleTimeout2_ = 0;
  int32_t CycleReadDelay_ = 0;
  int32_t TotalTimeout_ = 0;
};

// Octal text to number. An empty text is 0; a character outside '0'..'7', or a value that
// does not fit into 64 bits, sets the error flag and gives 0.
int64_t OctStrToInt64(const std::string &text, bool &error);
// Octal text of a number: "0" for 0, no leading zeros, empty for a negative number.
void IntToOctStr(int64_t value, std::string &text);
std::string IntToOctStr(int64_t value);
bool IntToBool(int32_t value);
bool IsBitSet(uint8_t value, int bit);
uint8_t SetBitValue(uint8_t value, int bit, int bitValue);
// Removes leading blanks and tab characters.
void TrimLeadingBlanks(std::string &text);
// True when the text is not empty and holds only '0'..'9'.
bool IsNumber(const std::u16string &text);
bool IsNumber(const std::string &text);
// The single-precision value of the bits in fixed notation with "." and the fewest digits that
// read back to the same value; never an exponent.
std::string FloatBitsToStr(uint32_t bits);
// mode 0 decimal; mode 1 at least two upper-case hex digits ("0x" with prefix); mode 2 the
// 32 bits read as a single-precision float as FloatBitsToStr gives it ("F" with prefix).
void NumberToStr(int64_t value, int mode, bool prefix, std::string &text);
std::string NumberToStr(int64_t value, int mode, bool prefix);
// Replaces each %NAME% by the environment variable's value (empty when undefined); a '%'
// without a closing '%' drops the rest of the text.
void ExpandEnvironmentVars(const std::string &text, std::string &result);
std::string ExpandEnvironmentVars(const std::string &text);
