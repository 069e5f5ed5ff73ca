#pragma once
// The program's own picture of a printer, for print buttons where the icon theme has none.
#include <QIcon>

// A printer drawn at the usual button sizes; the icon scales it for any other size.
QIcon PrinterPicture();
