#pragma once
// The glyph of a narrow handle that opens and closes a side panel: a chevron pointing the way
// the panel will move when the handle is pressed (towards the page while the panel is closed,
// back to the edge while it is open), drawn in the button's text colour.
#include <QAbstractButton>

// Sets the handle's picture for the panel's state; a panel at the right edge opens to the left.
void ShowPanelHandleGlyph(QAbstractButton &handle, bool panelOpen);
