#pragma once
// Modbus ASCII framing shared by the application's link and the updater's Modbus master:
// the LRC, the frame text and strict upper-case hexadecimal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Two's complement of the low byte of the sum of the bytes; 0 for no bytes.
uint8_t CalcLRC(const std::vector<uint8_t> &bytes);
uint8_t CalcLRC(const uint8_t *bytes, size_t count);

// ':' + two upper-case hexadecimal digits a byte + the LRC + CR LF.
std::string BuildModbusAsciiFrame(const std::vector<uint8_t> &bytes);

// The bytes of a whole frame (':' + upper-case hexadecimal + LRC + CR LF) without the LRC;
// nothing when the frame is malformed or its LRC does not fit. At least slave and function.
std::optional<std::vector<uint8_t>> ParseModbusAsciiFrame(std::string_view frame);

// Upper-case hexadecimal only: "0".."9", "A".."F". Lower case is not a hexadecimal digit here.
bool IsUpperHexDigit(char c);
// The value of text.substr(pos, count) read as upper-case hexadecimal (pos is 0-based);
// nothing when a character is missing or is not an upper-case hexadecimal digit.
std::optional<uint32_t> ReadUpperHex(std::string_view text, size_t pos, size_t count);
// value as count upper-case hexadecimal digits.
std::string UpperHex(uint32_t value, int count);
