/*
 * Turns the first page's list items into rows of the baud and framing tables. Each index is
 * clamped into its table's range.
 */
#include "LinkParameters.h"

#include <algorithm>

namespace {
template <class Table> size_t Row(const Table &table, int index) {
  return static_cast<size_t>(std::clamp(index, 0, static_cast<int>(table.size()) - 1));
}
} // namespace

TLinkParameters LinkParametersFor(const TLinkChoice &choice) {
  // By default row 9 is 115200 baud and row 3 is 7E1, the USB settings.
  size_t baudRow = 9;
  size_t framingRow = 3;
  TLinkParameters p;
  p.Ascii = true;
  p.Slave = 1;
  if (choice.Rs485) {
    // When ModelItem is 0 the baud row shifts down by one. BaudItem 5 then gives row 4, 9600 baud
    // with factor 30, so RequestTimeout is 3000.
    baudRow = Row(BaudTable, choice.ModelItem == 0 ? choice.BaudItem - 1 : choice.BaudItem);
    const bool rtu = choice.ProtocolItem == 1;
    // RTU framing items 1..3 map to rows 0..2, and ASCII items 1..2 map to rows 3..4.
    framingRow = Row(FramingTable, rtu ? choice.FramingItem - 1 : choice.FramingItem + 2);
    p.Ascii = !rtu;
    p.Slave = static_cast<uint8_t>(std::clamp(choice.AddressItem, 1, 247));
  }
  const auto &baud = BaudTable[baudRow];
  const auto &framing = FramingTable[framingRow];
  p.Baud = baud.Baud;
  p.DataBits = framing.DataBits;
  p.Parity = framing.Parity;
  p.StopBits = framing.StopBits;
  p.RequestTimeout = baud.Factor * 100;
  p.LinkTiming = p.Ascii ? 1000 : baud.Factor;
  return p;
}
