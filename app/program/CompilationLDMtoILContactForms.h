#pragma once
// The forms of the contact-type instructions. A contact's mnemonic follows its place in the
// rung: "LD" at the start of a rung or a block, "AND" in series, "OR" joined in parallel below;
// so do LDI/ANI/ORI, the edge contacts and every comparison contact. The compiler writes each
// contact in the form of its place, whichever form its cell holds.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The place of a contact in a rung.
enum class TContactPlace : uint8_t {
  Start,    // at the start of a rung or block (ladder role 0 or 9)
  Series,   // in series (ladder role 1 or 10)
  Parallel, // joined in parallel below (ladder role 2 or 11)
};

// The three forms of one contact-type instruction.
struct TContactForms {
  std::string_view Start;
  std::string_view Series;
  std::string_view Parallel;
};

inline constexpr int ContactFormCount = 22;

// Every contact-type instruction of the instruction set in its three forms.
extern const std::array<TContactForms, ContactFormCount> ContactForms;

// Is the mnemonic one of the forms of a contact-type instruction?
bool IsContactMnemonic(std::string_view mnemonic);

// The form of a contact-type mnemonic, whichever of its forms is given, for the place: "AND="
// at the start gives "LD=", "OR" in series "AND", "DLD>" in parallel "DOR>". Any other text (a
// box such as "DAND", a coil, an unknown word) is returned unchanged.
std::string ContactMnemonicAt(std::string_view mnemonic, TContactPlace place);
