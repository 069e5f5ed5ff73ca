/*
 * Holds the table of contact-type mnemonics, one row per instruction with its start, series and
 * parallel forms, and two linear searches over it. IsContactMnemonic tells whether a word is any
 * form of any row; ContactMnemonicAt finds the row holding the word and returns that row's form
 * for the place.
 */
#include "CompilationLDMtoILContactForms.h"

// clang-format off
const std::array<TContactForms, ContactFormCount> ContactForms = {{
    // start   series    parallel
    {"LD",    "AND",    "OR"},
    {"LDI",   "ANI",    "ORI"},
    {"LDP",   "ANDP",   "ORP"},
    {"LDF",   "ANDF",   "ORF"},
    {"LD&",   "AND&",   "OR&"},    {"DLD&",  "DAND&",  "DOR&"},
    {"LD|",   "AND|",   "OR|"},    {"DLD|",  "DAND|",  "DOR|"},
    {"LD^",   "AND^",   "OR^"},    {"DLD^",  "DAND^",  "DOR^"},
    {"LD=",   "AND=",   "OR="},    {"DLD=",  "DAND=",  "DOR="},
    {"LD>",   "AND>",   "OR>"},    {"DLD>",  "DAND>",  "DOR>"},
    {"LD<",   "AND<",   "OR<"},    {"DLD<",  "DAND<",  "DOR<"},
    {"LD<>",  "AND<>",  "OR<>"},   {"DLD<>", "DAND<>", "DOR<>"},
    {"LD<=",  "AND<=",  "OR<="},   {"DLD<=", "DAND<=", "DOR<="},
    {"LD>=",  "AND>=",  "OR>="},   {"DLD>=", "DAND>=", "DOR>="},
}};
// clang-format on

bool IsContactMnemonic(std::string_view mnemonic) {
  for (const TContactForms &forms : ContactForms)
    if (mnemonic == forms.Start || mnemonic == forms.Series || mnemonic == forms.Parallel) return true;
  return false;
}

std::string ContactMnemonicAt(std::string_view mnemonic, TContactPlace place) {
  for (const TContactForms &forms : ContactForms) {
    // A match on any of the three columns lets "AND=" and "OR=" both lead to "LD=" at the start.
    if (mnemonic != forms.Start && mnemonic != forms.Series && mnemonic != forms.Parallel) continue;
    switch (place) {
    case TContactPlace::Start: return std::string(forms.Start);
    case TContactPlace::Series: return std::string(forms.Series);
    case TContactPlace::Parallel: return std::string(forms.Parallel);
    }
  }
  // Reached only when no row holds the word, so the text comes back as given.
  return std::string(mnemonic);
}
