// The ladder page: its controls, the ladder-grid interface over the grid widget, grid set-up
// and zoom, the drawing of the cells, the current cell and the region selection, the mouse
// and the keys. The commands are in FormMainLadderCommands.cpp.
#include "EditRoom.h"
#include "FormMainLadder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "FormMainLadderGrid.h"
#include "FormMainLadderGridModel.h"
#include "AccessibleHint.h"
#include "LadderGridEditing.h"
#include "LadderGridModel.h"
#include "LinkInterfaces.h"
#include "LadderRegisters.h"
#include "LadderCellTexts.h"
#include "LadderRowFigures.h"
#include "MotorBlockLayouts.h"
#include "MotorBlockTextLayout.h"
#include "UnitDeviceDesc.h"

namespace {

// Gives the widget its object name and hands back the same pointer, so that a control can be
// created, named and stored in one expression; the names passed in this file are plain ASCII,
// which the Latin-1 conversion covers.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Reads the bytes of the std::string as UTF-8, as QString::fromStdString does.
QString Q(const std::string &text) { return QString::fromStdString(text); }

// Writes a text with its top edge at y; x is its centre when centred, else its left edge.
void TextOut(QPainter &p, int x, int y, const QString &text, bool centred) {
  // drawText takes the baseline, not the top edge, so the font's ascent is added to y. When
  // centred, half the advance is taken off x: a text 40 pixels wide centred on x = 100 starts at
  // 80.
  const QFontMetrics metrics = p.fontMetrics();
  const int left = centred ? x - metrics.horizontalAdvance(text) / 2 : x;
  p.drawText(left, y + metrics.ascent(), text);
}

// A text of a motor-command block where its layout puts it.
void WritePlaced(QPainter &p, const TPlacedText &placed, const QColor &colour) {
  // An empty placed text changes neither the painter's font nor its pen.
  if (placed.Text.isEmpty()) return;
  p.setFont(placed.Font);
  p.setPen(colour);
  TextOut(p, placed.Origin.x(), placed.Origin.y(), placed.Text, false);
}

QFont CellFont(int points) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(points);
  return font;
}

// The fill of a motor-command block, used both for description cells left of the block and for the
// inside of the block's frame.
const QColor MotorBlockGreen(229, 255, 241);

// Room left and right of a row number in column 0.
constexpr int RowNumberPadding = 2;

} // namespace

// By default RunDialog_ runs a dialog modally through exec and returns its result code. The
// diagram is made first, then the grid model over it, then the row figures, which get the cell
// font and the block text sizes derived from CellFontPoints (two points above, one below, one
// below, and MinCellFontPoints).
TLadderPage::TLadderPage(IPrompt &prompt, QWidget *parent)
    : QWidget(parent), Prompt_(prompt), RunDialog_([](QDialog &dialog) { return dialog.exec(); }) {
  setObjectName(QStringLiteral("TabSheetLDM"));
  Diagram_ = TLadderDiagram(DefaultLadderRows, DefaultLadderColumns);
  Model_ = std::make_unique<TLadderGridModel>(Diagram_);
  Figures_ = std::make_unique<TLadderRowFigures>(
      *this, CellFont(CellFontPoints), CellFontPoints,
      TMotorBlockFontSizes{CellFontPoints + 2, CellFontPoints - 1, CellFontPoints - 1, MinCellFontPoints});
  // BuildControls creates LDMGrid and every button, so it has to run before ConnectCommands and
  // before the header connections below, which use them.
  BuildControls();
  ConnectCommands();
  // Every height and width the grid's cells get, whoever sets it.
  connect(LDMGrid->verticalHeader(), &QHeaderView::sectionResized, this,
          [this](int row, int, int height) { Figures_->RowHeightChanged(row, height); });
  connect(LDMGrid->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this] { Figures_->ColumnWidthsChanged(); });
  // Rows added, inserted or removed (also by opening a file) may change the digits of the
  // largest row number.
  const auto fit = [this] { FitRowNumberColumn(); };
  connect(Model_.get(), &QAbstractItemModel::rowsInserted, this, fit);
  connect(Model_.get(), &QAbstractItemModel::rowsRemoved, this, fit);
  connect(Model_.get(), &QAbstractItemModel::columnsInserted, this, fit);
  connect(Model_.get(), &QAbstractItemModel::modelReset, this, fit);
  // No model signal fires during construction, so the first fit is made here.
  FitRowNumberColumn();
}

// Members such as Figures_ are destroyed before the QWidget base deletes the child grid, so a
// resize reported during that teardown would otherwise reach figures that are already gone.
TLadderPage::~TLadderPage() {
  // The grid goes after the figures: it tells them nothing more.
  disconnect(LDMGrid->verticalHeader(), nullptr, this, nullptr);
  disconnect(LDMGrid->horizontalHeader(), nullptr, this, nullptr);
}

void TLadderPage::SetDeviceSource(std::function<std::shared_ptr<const TDeviceDescription>()> source) {
  DeviceSource_ = std::move(source);
}

// Overrides the measured values; ScreenWidth uses its override only when it is positive, and
// ScrollBarWidth accepts zero as a valid override.
void TLadderPage::SetScreenMetrics(int screenWidth, int scrollBarWidth) {
  ScreenWidth_ = screenWidth;
  ScrollBarWidth_ = scrollBarWidth;
}

int TLadderPage::ScreenWidth() const {
  if (ScreenWidth_ > 0) return ScreenWidth_;
  const QScreen *screen = QGuiApplication::primaryScreen();
  // With no primary screen the width falls back to 1920 pixels.
  return screen ? screen->geometry().width() : 1920;
}

int TLadderPage::ScrollBarWidth() const {
  if (ScrollBarWidth_ >= 0) return ScrollBarWidth_;
  // When no override is set, the style's scroll-bar extent is used.
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// ---------------------------------------------------------------------------------------------
// Controls

void TLadderPage::BuildControls() {
  // The tool tabs, the grid and the grid buttons stack top to bottom. The change box is built
  // after LDMGrid because the grid is its parent.
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  PgControlAddLDMElements = Named(new QTabWidget(this), "PgControlAddLDMElements");
  PgControlAddLDMElements->addTab(BuildMainContacts(), QStringLiteral("Main Contacts"));
  PgControlAddLDMElements->addTab(BuildMotorControlBlocks(), QStringLiteral("Motor control commands"));
  // With a Maximum vertical policy the tool tabs take no more height than their hint, and the
  // grid, added with stretch 1, gets the rest.
  PgControlAddLDMElements->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // The zoom model follows the width of the tool page, which the window's layout sets.
  TabSheetMainContacts->installEventFilter(this);
  layout->addWidget(PgControlAddLDMElements);

  // The grid gets the page as its ladder-grid interface and draws from the shared model.
  LDMGrid = Named(new TLadderGridWidget(*this, *Model_, this), "LDMGrid");
  layout->addWidget(LDMGrid, 1);
  layout->addWidget(BuildGridButtons());
  BuildChangeInstructionBox();
  BuildPopupMenu();
}

// Each table entry ties a member pointer to its object name, picture name and hint, so one loop
// creates, names and stores all nine glyph buttons.
QWidget *TLadderPage::BuildMainContacts() {
  TabSheetMainContacts = Named(new QWidget(this), "TabSheetMainContacts");
  auto *rows = new QVBoxLayout(TabSheetMainContacts);
  rows->setContentsMargins(4, 4, 4, 4);
  auto *tools = new QHBoxLayout;
  struct TGlyph {
    QToolButton **Button;
    const char *Name;
    const char *Picture;
    const char *Hint;
  };
  // clang-format off
  const TGlyph glyphs[] = {
    {&BtnAddNOContact,      "BtnAddNOContact",      "IMG_Open_contact",    "Open contact"},
    {&BtnAddNCContact,      "BtnAddNCContact",      "IMG_Close_contact",   "Close contact"},
    {&BtnAddRisingEdge,     "BtnAddRisingEdge",     "IMG_rising_edge",     "Rising edge contact"},
    {&BtnAddFallingEdge,    "BtnAddFallingEdge",    "IMG_falling_edge",    "Falling edge contact"},
    {&btnAddInverseLogic,   "btnAddInverseLogic",   "IMG_inverse_logic",   "Logic inversion"},
    {&BtnAddCoilOutput,     "BtnAddCoilOutput",     "IMG_coil_output",     "Coil output"},
    {&BtnAddInstruction,    "BtnAddInstruction",    "IMG_InstrStart",      "Instruction"},
    {&BtnAddHorizontalLine, "BtnAddHorizontalLine", "IMG_Horiz_line",      "Horizontal line"},
    {&BtnAddVerticalLine,   "BtnAddVerticalLine",   "IMG_Vert_line_part1", "Vertical line"},
  };
  // clang-format on
  for (const TGlyph &glyph : glyphs) {
    auto *button = Named(new QToolButton(TabSheetMainContacts), glyph.Name);
    // The page is not shown at start: its pictures are painted when first drawn.
    const std::string name = glyph.Picture;
    button->setIcon(PictureOnFirstUse([this, name] {
      const QImage *picture = Pictures_.Find(std::string_view(name));
      // A picture the store does not hold gives an empty icon rather than a failure.
      return picture ? QIcon(QPixmap::fromImage(*picture)) : QIcon();
    }));
    // The icon is half the ladder picture's size, plus 6 pixels of width and 4 of height.
    button->setIconSize(QSize(LadderPictureWidth / 2 + 6, LadderPictureHeight / 2 + 4));
    SetPictureButtonHint(*button, QString::fromLatin1(glyph.Hint));
    button->setAutoRaise(true);
    *glyph.Button = button;
    tools->addWidget(button);
  }
  // The vertical-line glyph shows a whole line.
  BtnAddVerticalLine->setIcon(PictureOnFirstUse([this] {
    QImage both(LadderPictureWidth, LadderPictureHeight, QImage::Format_ARGB32_Premultiplied);
    // The image is cleared to transparent so that only the two line parts show on the button.
    both.fill(Qt::transparent);
    QPainter p(&both);
    p.drawImage(QPoint(LadderPictureWidth / 2, 0), *Pictures_.Find(std::string_view("IMG_Vert_line_part1")));
    p.drawImage(QPoint(LadderPictureWidth / 2, 0), *Pictures_.Find(std::string_view("IMG_Vert_line_part2")));
    // Painting is ended before the image is turned into a pixmap, so the pixmap holds the finished
    // drawing.
    p.end();
    return QIcon(QPixmap::fromImage(both));
  }));
  tools->addSpacing(12);
  // A GlyphMargin of -1 is the value SetZoomButton gives an enabled zoom button, so all three
  // start in the enabled state.
  auto zoom = [this](QToolButton *&button, const char *name, QStyle::StandardPixmap icon, const char *hint) {
    button = Named(new QToolButton(TabSheetMainContacts), name);
    button->setIcon(StandardPictures_.Get(icon));
    SetPictureButtonHint(*button, QString::fromLatin1(hint));
    button->setProperty("GlyphMargin", -1);
    return button;
  };
  tools->addWidget(zoom(btnIncScale, "btnIncScale", QStyle::SP_ArrowUp, "Zoom in"));
  tools->addWidget(zoom(btnDecScale, "btnDecScale", QStyle::SP_ArrowDown, "Zoom out"));
  tools->addWidget(zoom(btnScale0, "btnScale0", QStyle::SP_BrowserReload, "Fit the columns"));
  Label2 = Named(new QLabel(TabSheetMainContacts), "Label2");
  Label2->setVisible(false);
  tools->addWidget(Label2);
  tools->addStretch(1);
  // The page must fit beside the connection panel on a 1366-pixel screen: the buttons may
  // be narrower than the style would make them, with a little room beside the caption.
  auto command = [this](QPushButton *&button, const char *name, const char *caption) {
    button = Named(new QPushButton(QString::fromLatin1(caption), TabSheetMainContacts), name);
    // The minimum width is the caption's advance plus 12 pixels: a caption 80 pixels wide gives a
    // button at least 92 wide.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 12);
    return button;
  };
  tools->addWidget(command(btnCompileLDtoIL, "btnCompileLDtoIL", "Compile LD to IL"));
  tools->addWidget(command(btnSaveLDToFile, "btnSaveLDToFile", "Save To File"));
  tools->addWidget(command(btnReadLDFromFile, "btnReadLDFromFile", "Read From File"));
  tools->addWidget(command(btnPrinterLD, "btnPrinterLD", "Print"));
  rows->addLayout(tools);

  auto *operands = new QHBoxLayout;
  auto *operand1 = new QLabel(QStringLiteral("Operand 1: "), TabSheetMainContacts);
  operands->addWidget(operand1);
  cbxOperand1Type = Named(new QComboBox(TabSheetMainContacts), "cbxOperand1Type");
  // The first operand offers eleven types, including F; the second offers ten, without F. They
  // start on K and D.
  cbxOperand1Type->addItems({"X", "Y", "M", "T", "C", "K", "H", "F", "D", "A", "B"});
  cbxOperand1Type->setCurrentText(QStringLiteral("K"));
  operands->addWidget(cbxOperand1Type);
  EditOperand1Value = Named(new QLineEdit(QStringLiteral("0"), TabSheetMainContacts), "EditOperand1Value");
  EditOperand1Value->setMaximumWidth(90);
  EditOperand1Value->setMinimumWidth(40);
  KeepRoomFor(*EditOperand1Value, LongestOperandValueText());
  operands->addWidget(EditOperand1Value);
  operand1->setBuddy(EditOperand1Value);
  auto *operand2 = new QLabel(QStringLiteral("Operand 2: "), TabSheetMainContacts);
  operands->addWidget(operand2);
  cbxOperand2Type = Named(new QComboBox(TabSheetMainContacts), "cbxOperand2Type");
  cbxOperand2Type->addItems({"X", "Y", "M", "T", "C", "K", "H", "D", "A", "B"});
  // D is the second operand's starting type.
  cbxOperand2Type->setCurrentText(QStringLiteral("D"));
  operands->addWidget(cbxOperand2Type);
  EditOperand2Value = Named(new QLineEdit(QStringLiteral("0"), TabSheetMainContacts), "EditOperand2Value");
  EditOperand2Value->setMaximumWidth(90);
  EditOperand2Value->setMinimumWidth(40);
  KeepRoomFor(*EditOperand2Value, LongestOperandValueText());
  operands->addWidget(EditOperand2Value);
  operand2->setBuddy(EditOperand2Value);
  operands->addWidget(command(BtnAddMovInstr, "BtnAddMovInstr", "MOV"));
  operands->addWidget(command(BtnAddDMovInstr, "BtnAddDMovInstr", "DMOV"));
  operands->addSpacing(6);
  operands->addWidget(command(BtnAddLDInstr, "BtnAddLDInstr", "LD*"));
  operands->addWidget(command(BtnAddDLDInstr, "BtnAddDLDInstr", "DLD*"));
  cbxLDInstrSelect = Named(new QComboBox(TabSheetMainContacts), "cbxLDInstrSelect");
  // The LD comparison for the LD* and DLD* buttons; the first entry is selected at start.
  cbxLDInstrSelect->addItems({"LD&", "LD|", "LD^", "LD=", "LD>", "LD<", "LD<>", "LD<=", "LD>="});
  cbxLDInstrSelect->setCurrentIndex(0);
  operands->addWidget(cbxLDInstrSelect);
  operands->addSpacing(6);
  chbxVericalsAtRight = Named(new QCheckBox(QStringLiteral("Vericals at right"), TabSheetMainContacts),
                              "chbxVericalsAtRight");
  operands->addWidget(chbxVericalsAtRight);
  operands->addStretch(1);
  rows->addLayout(operands);
  return TabSheetMainContacts;
}

// Copies the zoom and command buttons of the Main Contacts tab, taking their icons, hints and
// captions from them, so BuildMainContacts has to run first, as BuildControls does.
QWidget *TLadderPage::BuildMotorControlBlocks() {
  TabSheetMotorControlBlocks = Named(new QWidget(this), "TabSheetMotorControlBlocks");
  // Only the tool row is added to this layout here; it is kept as a member.
  MotorControlBlocksLayout = new QVBoxLayout(TabSheetMotorControlBlocks);
  MotorControlBlocksLayout->setContentsMargins(4, 4, 4, 4);
  auto *tools = new QHBoxLayout;
  auto zoom = [this](QToolButton *&button, const char *name, QToolButton *original) {
    button = Named(new QToolButton(TabSheetMotorControlBlocks), name);
    // The copy takes the icon the original has at this moment.
    button->setIcon(original->icon());
    SetPictureButtonHint(*button, original->toolTip());
    return button;
  };
  tools->addWidget(zoom(btnIncScale1, "btnIncScale1", btnIncScale));
  tools->addWidget(zoom(btnDecScale1, "btnDecScale1", btnDecScale));
  tools->addWidget(zoom(btnScale1, "btnScale1", btnScale0));
  tools->addStretch(1);
  auto command = [this](QPushButton *&button, const char *name, QPushButton *original) {
    // The copy takes the original's caption but not the minimum width the Main Contacts buttons
    // get.
    button = Named(new QPushButton(original->text(), TabSheetMotorControlBlocks), name);
    return button;
  };
  tools->addWidget(command(btnCompileLDtoIL1, "btnCompileLDtoIL1", btnCompileLDtoIL));
  tools->addWidget(command(btnSaveLDToFile1, "btnSaveLDToFile1", btnSaveLDToFile));
  tools->addWidget(command(btnReadLDFromFile1, "btnReadLDFromFile1", btnReadLDFromFile));
  tools->addWidget(command(btnPrinterLD1, "btnPrinterLD1", btnPrinterLD));
  MotorControlBlocksLayout->addLayout(tools);
  return TabSheetMotorControlBlocks;
}

// Both "Add row" buttons and both "Add Column" buttons carry the same caption; only their tooltips
// tell where the row or column goes.
QWidget *TLadderPage::BuildGridButtons() {
  auto *panel = new QWidget(this);
  auto *buttons = new QHBoxLayout(panel);
  buttons->setContentsMargins(0, 0, 0, 0);
  // The lambda captures panel and buttons by reference and is used only while this function runs.
  auto add = [&](QPushButton *&button, const char *name, const char *caption, const char *hint) {
    button = Named(new QPushButton(QString::fromLatin1(caption), panel), name);
    button->setToolTip(QString::fromLatin1(hint));
    buttons->addWidget(button);
  };
  add(BtnAddStringToGrid, "BtnAddStringToGrid", "Add row", "Add a row at the end");
  add(BtnAddStringToMiddle, "BtnAddStringToMiddle", "Add row", "Insert a row at the current row");
  add(BtnAddColumnToMiddle, "BtnAddColumnToMiddle", "Add Column", "Insert a column at the current column");
  add(BtnAddColumnToEnd, "BtnAddColumnToEnd", "Add Column", "Add a column at the end");
  add(BtnDeleteRowFromGrid, "BtnDeleteRowFromGrid", "Delete Row", "Delete the current row");
  add(BtnDeleteColumnFromGrid, "BtnDeleteColumnFromGrid", "Delete Column", "Delete the current column");
  // The stretch pushes the Clear button to the right end of the row.
  buttons->addStretch(1);
  add(btnClearLDMTable, "btnClearLDMTable", "Clear", "Clear the diagram");
  return panel;
}

void TLadderPage::BuildChangeInstructionBox() {
  // A child of the grid rather than a layout item, so the box floats over the cells at the grid's
  // top-left corner, at its design size of 596 by 73.
  grbxChangeInstruction = Named(new QGroupBox(QStringLiteral("Change Instruction"), LDMGrid), "grbxChangeInstruction");
  grbxChangeInstruction->setGeometry(0, 0, 596, 73);
  // Without auto-fill the grey Window colour would not be painted and the cells would show through
  // the box.
  grbxChangeInstruction->setAutoFillBackground(true);
  QPalette colours = grbxChangeInstruction->palette();
  colours.setColor(QPalette::Window, QColor(192, 192, 192));
  colours.setColor(QPalette::WindowText, QColor(0, 0, 255));
  grbxChangeInstruction->setPalette(colours);
  auto *layout = new QHBoxLayout(grbxChangeInstruction);
  editChangeInstruction = Named(new QLineEdit(grbxChangeInstruction), "editChangeInstruction");
  btnEditCellContent = Named(new QPushButton(QStringLiteral("Ok"), grbxChangeInstruction), "btnEditCellContent");
  Button5 = Named(new QPushButton(QStringLiteral("Cancel"), grbxChangeInstruction), "Button5");
  layout->addWidget(editChangeInstruction, 1);
  layout->addWidget(btnEditCellContent);
  layout->addWidget(Button5);
  grbxChangeInstruction->setVisible(false);
  // The box gets its width when it is first shown: working out the longest instruction line
  // takes longer than anything else the page does at start.
  grbxChangeInstruction->installEventFilter(this);
}

void TLadderPage::FitChangeBox() {
  // The flag makes every call after the first return at once, so the costly measurement runs only
  // once per page.
  if (ChangeBoxFitted_) return;
  ChangeBoxFitted_ = true;
  KeepRoomFor(*editChangeInstruction, LongestInstructionText());
  // As wide as the longest instruction line needs, and no narrower than its design.
  grbxChangeInstruction->resize(std::max(596, grbxChangeInstruction->minimumSizeHint().width()), 73);
}

void TLadderPage::BuildPopupMenu() {
  pMenuLDM = Named(new QMenu(this), "pMenuLDM");
  MenuItemAddElement = pMenuLDM->addMenu(QStringLiteral("Add element"));
  MenuItemAddElement->setObjectName(QStringLiteral("MenuItemAddElement"));
  // Each action gets an object name so that handlers and tests can find it.
  auto item = [](QMenu *menu, const char *name, const char *caption) {
    QAction *action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  MenuItemOpenContact = item(MenuItemAddElement, "MenuItemOpenContact", "Open contact");
  MenuItemCloseContact = item(MenuItemAddElement, "MenuItemCloseContact", "Close contact");
  MenuItemRisingEdge = item(MenuItemAddElement, "MenuItemRisingEdge", "Add rising edge contact");
  MenuItemFallingEdge = item(MenuItemAddElement, "MenuItemFallingEdge", "Add falling edge contact");
  MenuItemHorizontalLine = item(MenuItemAddElement, "MenuItemHorizontalLine", "Add horizontal line");
  MenuItemVerticalLine = item(MenuItemAddElement, "MenuItemVerticalLine", "Add vertical line");
  MenuItemInversion = item(MenuItemAddElement, "MenuItemInversion", "Add logic inversion");
  MenuItemCoilOutput = item(MenuItemAddElement, "MenuItemCoilOutput", "Add coil output");
  MenuItemInstruction = item(MenuItemAddElement, "MenuItemInstruction", "Add Instruction");
  MenuItemDeleteInstr = item(pMenuLDM, "MenuItemDeleteInstr", "Delete instruction");
  MenuItemDeleteAllLinks = item(pMenuLDM, "MenuItemDeleteAllLinks", "Delete all  links");
  MenuItemDeleteHorizontalLine = item(pMenuLDM, "MenuItemDeleteHorizontalLine", "Delete horizontal line");
  MenuItemDeleteVerticalLines = item(pMenuLDM, "MenuItemDeleteVerticalLines", "Delete vertical lines");
  MenuItemClear = item(pMenuLDM, "MenuItemClear", "Clear");
  MenuItemCopyCell = item(pMenuLDM, "MenuItemCopyCell", "Copy cells");
  MenuItemPasteCell = item(pMenuLDM, "MenuItemPasteCell", "Paste cells");
  // aboutToShow fires before every display, so the items are updated for the cell the menu is
  // opened on each time.
  connect(pMenuLDM, &QMenu::aboutToShow, this, [this] { UpdateLadderPopupMenu(); });
}

// ---------------------------------------------------------------------------------------------
// The ladder-grid interface

int TLadderPage::RowCount() const { return Diagram_.RowCount(); }
// Both counts are read from the diagram, not from the grid widget.
int TLadderPage::ColCount() const { return Diagram_.ColCount(); }

void TLadderPage::SetRowCount(int rows) {
  Model_->SetRowCount(rows);
  // The figures get the row count read back after the model's change, not the requested one.
  Figures_->RowCountChanged(RowCount());
}

void TLadderPage::SetColCount(int cols) {
  Model_->SetColCount(cols);
  // A new column count can move every row's figures, so all of them are marked changed.
  Figures_->AllChanged();
}

std::string TLadderPage::CellText(int col, int row) const {
  // A cell outside the diagram reads as empty; note the (col, row) order of this interface against
  // the diagram's (row, col).
  return Diagram_.Contains(row, col) ? Diagram_.At(row, col).Text : std::string();
}

void TLadderPage::SetCellText(int col, int row, std::string text) {
  // Writes outside the diagram are dropped without notice.
  if (!Diagram_.Contains(row, col)) return;
  std::string &cell = Diagram_.At(row, col).Text;
  // An unchanged text returns before anything is notified, so it triggers neither a figure update
  // nor a repaint.
  if (cell == text) return;
  // The figures hear of the row before the text is replaced, and the model after it, so the grid
  // repaints the cell with the new text.
  Figures_->RowChanged(row);
  cell = std::move(text);
  Model_->CellChanged(row, col);
}

int TLadderPage::ColWidth(int col) const { return LDMGrid->columnWidth(col); }
void TLadderPage::SetColWidth(int col, int width) {
  // Column 0 never gets narrower than its row numbers.
  LDMGrid->setColumnWidth(col, col == 0 ? std::max(width, RowNumberColumnWidth()) : width);
}

int TLadderPage::RowNumberColumnWidth() const {
  // The row numbers are written one point below the size the cell texts start at (the
  // largest size they are ever written in).
  const QFontMetrics metrics(CellFont(CellFontPoints - 1), LDMGrid->viewport());
  // Rows are numbered from 0, so the largest number is RowCount − 1, and 0 for an empty diagram.
  const QString largest = QString::number(std::max(0, RowCount() - 1));
  // The larger of the advance and the bounding width is taken, so glyphs that reach past their
  // advance are not cut off.
  const int text = std::max(metrics.horizontalAdvance(largest), metrics.boundingRect(largest).width());
  // For example, with 120 rows the widest number is "119"; if it measures 18 pixels, the column
  // needs 18 + 2·2 = 22, or MarginColumnWidth if that is larger.
  return std::max(MarginColumnWidth, text + 2 * RowNumberPadding);
}

void TLadderPage::FitRowNumberColumn() {
  // With no columns there is no column 0 to widen.
  if (ColCount() > 0) LDMGrid->setColumnWidth(0, RowNumberColumnWidth());
}

TMotorBlockTextLayout TLadderPage::MotorBlockLayout(const QRect &rect, int col, int row,
                                                   const QPaintDevice *device) const {
  // Every block in a row of this height writes each kind of text in one size: the size the
  // block that needs the smallest takes.
  const int first = std::max(0, ColCount() - MotorBlockCells);
  std::array<int, MotorBlockCells> widths{};
  std::array<std::string, MotorBlockCells> texts;
  for (size_t i = 0; i < MotorBlockCells; ++i) {
    const int c = first + static_cast<int>(i);
    // Block columns that do not exist keep a zero width and an empty text.
    if (c >= ColCount()) continue;
    widths[i] = ColWidth(c);
    texts[i] = CellText(c, row);
  }
  TMotorBlockLayouts &blocks = Figures_->Blocks();
  const TMotorBlockGeometryKey geometry = blocks.Geometry(rect.height(), widths, device);
  const TMotorBlockSizes most = Figures_->BlockSizes(geometry);
  const TLDMLayers &cell = Cell(row, col);
  // The block's identity is made from its layers 1 and 3 and the texts of its cells in this row.
  const int id = blocks.Intern(cell.Layers[1], cell.Layers[3], texts);
  // The block's cells laid out from the painted cell by the columns' widths, as the grid and
  // the printout lay them out.
  int x = rect.x();
  // Only one of these loops runs. For a painted cell right of the block's first column, the widths
  // between are subtracted: with first = 10, col = 12 and 50-pixel columns, x = rect.x() − 100.
  // For a description cell left of the block, the widths are added instead.
  for (int c = first; c < col; ++c) x -= ColWidth(c);
  for (int c = col; c < first; ++c) x += ColWidth(c);
  return Moved(blocks.Layout(id, geometry, most), x, rect.y());
}

int TLadderPage::RowHeight(int row) const { return LDMGrid->rowHeight(row); }
void TLadderPage::SetRowHeight(int row, int height) { LDMGrid->setRowHeight(row, height); }

// A read-only view of the cell's layers, unchecked and without notifying the figures.
const TLDMLayers &TLadderPage::Cell(int row, int col) const { return Diagram_.At(row, col).Layers; }

TLDMLayers &TLadderPage::LDCells(int row, int col) {
  TLDMLayers &layers = Diagram_.At(row, col).Layers;
  // The row is marked before the reference is handed out, because what the caller writes through
  // it cannot be seen here.
  Figures_->RowChanged(row); // the caller may change the cell's texts
  return layers;
}

void TLadderPage::MoveRowsDown(int row) {
  // The diagram moves the rows in one step, the figures move what they know of them.
  Figures_->Flush();
  Diagram_.MoveRowsDown(row);
  Figures_->RowsMovedDown(row);
  // Every row from row + 1 down is reported changed, from the label column to the last column.
  Model_->CellsChanged(row + 1, LabelColumn, RowCount() - 1, ColCount() - 1);
}

void TLadderPage::RemoveRow(int row) {
  // The same order as in MoveRowsDown: flush, change the rows, then shift the figures.
  Figures_->Flush();
  Model_->RemoveRow(row);
  Figures_->RowRemoved(row);
}

void TLadderPage::BeginUpdate() {
  // Every call opens a bulk step in the model, but only the outermost call stops the grid from
  // updating; for Begin, Begin, End, End, updates go off at the first call and come back at the
  // last.
  Model_->BeginBulk();
  if (UpdateDepth_++ == 0) LDMGrid->setUpdatesEnabled(false);
}

void TLadderPage::EndUpdate() {
  // An EndUpdate with no open BeginUpdate is ignored and does not close a bulk step in the model.
  if (UpdateDepth_ == 0) return;
  Model_->EndBulk();
  if (--UpdateDepth_ == 0) {
    LDMGrid->setUpdatesEnabled(true);
    // Nested updates end with a single repaint, made when the outermost one closes.
    Repaint();
  }
}

void TLadderPage::Repaint() { LDMGrid->viewport()->update(); }

void TLadderPage::ScrollToRightEnd() {
  QScrollBar *bar = LDMGrid->horizontalScrollBar();
  // Scrolls to the horizontal scroll bar's largest value, so that the rightmost columns are in
  // view.
  bar->setValue(bar->maximum());
}

void TLadderPage::ShowMessage(const std::string &text) { Prompt_.ShowMessage(text); }

void TLadderPage::ShowCurrentCell() {
  // The flag lets code reached from setCurrentCell tell that the page itself is moving the current
  // cell.
  ShowingCurrentCell_ = true;
  LDMGrid->setCurrentCell(LDRow, LDCol);
  // LDRow is saved across LDMGridSelectCell, and the grid is pointed at LDRow and LDCol once more
  // afterwards, so the cell the page asked for is still current when the call returns.
  const int row = LDRow;
  LDMGridSelectCell(LDCol, LDRow);
  LDRow = row;
  LDMGrid->setCurrentCell(LDRow, LDCol);
  ShowingCurrentCell_ = false;
  Repaint();
}

void TLadderPage::SetSelectionCell(int col, int row) { SetSelectionRect(row, col, row, col); }

void TLadderPage::SetSelectionRect(int firstRow, int firstCol, int lastRow, int lastCol) {
  LDSelection = TLadderRegion{firstRow, firstCol, lastRow, lastCol};
  // An explicit selection cancels one left pending by LDMGridKeyDown, so the next cell change does
  // not overwrite it.
  LDSelectionPending = false;
  Repaint();
}

void TLadderPage::InstructionInserted() { ClearCanJoin(); }

void TLadderPage::ClearCanJoin() {
  // Nothing is called when no callback is set.
  if (ClearCanJoin_) ClearCanJoin_();
}

bool TLadderPage::VerticalsAtRight() const { return chbxVericalsAtRight->isChecked(); }

const ILadderRegisters *TLadderPage::Registers() const {
  // There are no registers when the page has no device source or the source gives no device.
  auto device = DeviceSource_ ? DeviceSource_() : nullptr;
  if (!device) return nullptr;
  // The map of the model in force; a pointer handed out stays good until the model changes.
  if (device != CurrentDevice_) {
    CurrentDevice_ = device;
    CurrentRegisters_ = std::make_unique<TDeviceLadderRegisters>(std::move(device));
  }
  return CurrentRegisters_.get();
}

// ---------------------------------------------------------------------------------------------
// Set-up and zoom

int TLadderPage::VisibleLadderWidth() const {
  // The tool page's width without the two margin columns and 5 more pixels.
  return TabSheetMainContacts->width() - ColWidth(0) - ColWidth(1) - 5;
}

void TLadderPage::InitLadderGrid() {
  LDCol = FirstLadderColumn;
  LDRow = 0;
  // Columns 0 and 1 are the margins; every other column is a wide ladder column.
  LDWideColumnCount = ColCount() - 2;
  SetColWidth(0, MarginColumnWidth);
  SetColWidth(1, MarginColumnWidth);
  // The initial column width scales 90 pixels by the screen's width against 1920: a 1366-pixel
  // screen gives 90·1366/1920 = 64 in integer division, which is then clamped to the initial
  // bounds. Rows are half as high, 32 in that case.
  LDColWidth = std::clamp(90 * ScreenWidth() / 1920, LDMinInitialColWidth, LDMaxInitialColWidth);
  LDRowHeight = LDColWidth / 2;
  // Every row's height in one update bracket: a grid that updates works out, at every height
  // set, where the row is on the screen over all the rows before it.
  BeginUpdate();
  for (int c = 2; c < ColCount(); ++c) SetColWidth(c, LDColWidth);
  for (int r = 0; r < RowCount(); ++r) SetRowHeight(r, LDRowHeight);
  EndUpdate();
  const int visible = VisibleLadderWidth();
  // The widest a zoom may make a column: the visible width shared by MinLadderColumns, but never
  // less than the initial width.
  LDMaxColWidth = std::max(visible / MinLadderColumns, LDColWidth);
  // The scale counts the wide columns that do not fit: 20 wide columns with 1000 visible pixels at
  // 64 pixels each fit 15, giving a scale of 5.
  LDScale = LDWideColumnCount - visible / LDColWidth;
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c) {
      // Each cell is cleared through LDCells, so that the figures learn of every row, and its text
      // is emptied as well.
      LDCells(r, c) = TLDMLayers{};
      SetCellText(c, r, std::string());
    }
  // Every row then starts with the common bus item in the first ladder column.
  for (int r = 0; r < RowCount(); ++r) LDCells(r, FirstLadderColumn).Layers[0] = CommonBusItem;
  // The region selection starts at the first ladder cell, where the current cell is.
  SetSelectionCell(LDCol, LDRow);
  SelectCurrentCell();
  // Label2 is hidden; it shows the scale only when made visible.
  Label2->setText(QStringLiteral("scl=") + QString::number(LDScale));
}

void TLadderPage::SetZoomButton(QToolButton *button, bool enabled) {
  button->setEnabled(enabled);
  // A disabled zoom button also pushes its glyph out of sight.
  button->setProperty("GlyphMargin", enabled ? -1 : -1000);
  // The icon is saved in the Glyph property on the first call, so that disabling, which empties
  // the icon, does not lose it and enabling can put it back.
  if (!button->property("Glyph").isValid()) button->setProperty("Glyph", button->icon());
  button->setIcon(enabled ? button->property("Glyph").value<QIcon>() : QIcon());
}

void TLadderPage::SetLadderScale(int step) {
  const int wide = ColCount() - 2;
  // The zoom stops at the last step that still leaves one wide column to divide by.
  if (wide - step < 1) step = wide - 1;
  LDScale = step;
  const int divisor = wide - LDScale;
  // The room left of the tool page after the scroll bar and the two margin columns, shared by the
  // columns left after the scale: 1223 pixels with a divisor of 10 gives 122.
  int width = (TabSheetMainContacts->width() - ScrollBarWidth() - ColWidth(0) - ColWidth(1)) / divisor;
  // Zooming in stops once the width reaches LDMaxColWidth or only one column remains to divide by;
  // the width is then capped, so with a maximum of 100 the 122 above becomes 100.
  if (width >= LDMaxColWidth || divisor <= 1) {
    width = std::min(width, LDMaxColWidth);
    SetZoomButton(btnIncScale, false);
  } else {
    SetZoomButton(btnIncScale, true);
  }
  // Zooming out stops at LDMinZoomColWidth, which the width is raised to.
  if (width <= LDMinZoomColWidth) {
    width = LDMinZoomColWidth;
    SetZoomButton(btnDecScale, false);
  } else {
    SetZoomButton(btnDecScale, true);
  }
  // One update bracket for every column's width and row's height (see InitLadderGrid).
  BeginUpdate();
  for (int c = 2; c < ColCount(); ++c) SetColWidth(c, width);
  // Rows stay half as high as the columns are wide.
  for (int r = 0; r < RowCount(); ++r) SetRowHeight(r, width / 2);
  EndUpdate();
  Label2->setText(QStringLiteral("Scl=") + QString::number(LDScale));
  Repaint();
}

void TLadderPage::FormResize() {
  // Without a ladder column there is no width to derive the scale from.
  if (ColCount() <= FirstLadderColumn) return;
  const int visible = VisibleLadderWidth();
  LDMaxColWidth = std::max(visible / MinLadderColumns, LDColWidth);
  const int firstLadderColumnWidth = ColWidth(FirstLadderColumn);
  // The widths stay as they are; only the zoom-in button and the scale shown follow the new size.
  SetZoomButton(btnIncScale, firstLadderColumnWidth < LDMaxColWidth);
  // A zero width would divide by zero below.
  if (firstLadderColumnWidth <= 0) return;
  LDScale = LDWideColumnCount - visible / firstLadderColumnWidth;
  Label2->setText(QStringLiteral("Scl=") + QString::number(LDScale));
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TLadderPage::LDMGridDrawCell(QPainter &p, const QRect &rect, int col, int row, TCellView view) {
  // Cells outside the diagram draw nothing, not even the background.
  if (row < 0 || col < 0 || row >= RowCount() || col >= ColCount()) return;
  const TLDMLayers &cell = Cell(row, col);
  const std::string &kinds = cell.Layers[0];
  const bool screen = view == TCellView::Screen;
  const TLadderRegion &s = LDSelection;
  // A selection of a single cell is never shaded; a region is shaded only on the screen, never in
  // a printout.
  const bool region = s.FirstRow != s.LastRow || s.FirstCol != s.LastCol;
  const bool inside = s.FirstCol <= col && col <= s.LastCol && s.FirstRow <= row && row <= s.LastRow;
  p.fillRect(rect, screen && region && inside ? QColor(239, 239, 239) : QColor(Qt::white));

  // A block's description runs across its cells: no separator between its operands.
  const bool block = !cell.Layers[1].empty();
  if (block) {
    DrawMotorBlockTexts(p, rect, col, row);
  } else {
    DrawCellTexts(p, rect, col, row);
  }

  // The pictures, over the texts, each painted at the cell's size; a box's top and bottom
  // lines end at its frame where the layer's items start or end the box in this cell.
  TBoxCell box;
  // Texts are written only for cells outside a block, and the box flags set by drawItems go to
  // every picture drawn.
  auto draw = [&](const std::string &name) {
    return TLadderPictures::Draw(p, rect, name, !block, box);
  };
  // A layer is a list of kind names separated by ";", each turned into a picture name behind the
  // given prefix: "A;B;" draws A, then B, and the empty piece after the last ";" is skipped.
  // Drawing stops at the first picture that fails.
  auto drawItems = [&](const std::string &layer, const std::string &prefix) {
    box = TBoxCell{LayerHasKind(layer, "InstrStart"), LayerHasKind(layer, "InstrEnd")};
    std::size_t start = 0;
    while (start < layer.size()) {
      std::size_t end = layer.find(';', start);
      if (end == std::string::npos) end = layer.size();
      // An empty piece (after the last ";") is no item.
      if (end > start && !draw(prefix + GetCellImageByKindName(std::string_view(layer).substr(start, end - start))))
        return false;
      start = end + 1;
    }
    return true;
  };
  bool drawn = true;
  // Empty cells and cells holding only the bus item in a ladder column get the cell-edge picture.
  // A failed drawing skips the later layers, and layer 4 is drawn only on the screen, green or red
  // depending on LDPlacementAllowed.
  if ((kinds.empty() || kinds == CommonBusItem) && col >= FirstLadderColumn) drawn = draw("IMG_cell_edges");
  if (drawn) drawn = drawItems(kinds, std::string());
  if (drawn && screen) drawItems(cell.Layers[4], LDPlacementAllowed ? "green_" : "red_");

  if (screen && col == LDCol && row == LDRow) {
    QPen frame(QColor(0, 90, 200));
    frame.setStyle(Qt::DotLine);
    p.setPen(frame);
    p.setBrush(Qt::NoBrush);
    // The dotted frame is inset 1 pixel on the left and top and 2 on the right and bottom, so that
    // it lies inside the cell.
    p.drawRect(rect.adjusted(1, 1, -2, -2));
  }
}

void TLadderPage::DrawCellTexts(QPainter &p, const QRect &rect, int col, int row) {
  const TLDMLayers &cell = Cell(row, col);
  // The text places depend on the cell's kinds, on whether the cell is in the first ladder column,
  // on whether it has a caption, and on whether it is a row-0 cell right of the label column,
  // which carries a column number.
  const TCellTextPlaces places =
      CellTextPlaces(cell.Layers[0], rect, col == FirstLadderColumn, !cell.Layers[2].empty(), row == 0 && col > LabelColumn);
  const QPaintDevice *device = p.device();
  const int centre = rect.left() + rect.width() / 2;
  const QColor grey(192, 192, 192);
  TTextInks &inks = Figures_->Inks();
  // The size first: working it out may give the texts new numbers.
  const auto write = [&](TCellTextKind kind, const std::string &text, const QRect &place, int x, TAlign align) {
    // Neither empty texts nor empty places are written.
    if (text.empty() || place.isEmpty()) return;
    const int halfPoints = TextHalfPoints(kind, rect.size(), device);
    inks.Write(p, inks.Intern(text), place, halfPoints, x, align);
  };
  const auto number = [&](TCellTextKind kind, int n, const QRect &place, int x, TAlign align) {
    if (place.isEmpty()) return;
    const int halfPoints = TextHalfPoints(kind, rect.size(), device);
    inks.Write(p, inks.Number(n), place, halfPoints, x, align);
  };
  // Column 0 shows the row number in grey; other cells show their text in black and their caption
  // in red.
  if (col != 0) {
    p.setPen(Qt::black);
    write(places.Kind, Diagram_.At(row, col).Text, places.Text, centre,
          places.Kind == TCellTextKind::Contact ? TAlign::Bottom : TAlign::Middle);
    p.setPen(QColor(255, 0, 0));
    write(TCellTextKind::Caption, cell.Layers[2], places.Caption, centre, TAlign::Middle);
  } else {
    p.setPen(grey);
    number(TCellTextKind::RowNumber, row, places.Text, centre, TAlign::Middle);
  }
  p.setPen(grey);
  // Columns are numbered from col − 2, so column 2 shows 0; only cells that have a column-number
  // place show it.
  number(TCellTextKind::ColumnNumber, col - 2, places.ColumnNumber, places.ColumnNumber.left(), TAlign::Top);
}

int TLadderPage::TextHalfPoints(TCellTextKind kind, const QSize &size, const QPaintDevice *device) const {
  return Figures_->HalfPoints(kind, size, device);
}

void TLadderPage::DrawMotorBlockTexts(QPainter &p, const QRect &rect, int col, int row) {
  // Every cell of the block writes the description and the setting at the same place, so that
  // they read as one text across the block.
  const TMotorBlockTextLayout layout = MotorBlockLayout(rect, col, row, p.device());
  // The cell's position inside the block, counted from its first column: with 12 columns and a
  // three-cell block, column 10 gives 1 and column 7 gives −2.
  const int inBlock = col - (ColCount() - MotorBlockCells);
  if (inBlock < 0) {
    // A description left of the block's cells: the cell's own text on the cells' line.
    p.fillRect(rect.adjusted(0, 5, 0, 0), MotorBlockGreen);
    WritePlaced(p, layout.Description, Qt::black);
    WritePlaced(p, layout.Setting, QColor(0, 0, 255));
    p.setFont(layout.CellTexts.front().Font);
    p.setPen(QColor(0, 128, 0));
    // The cell's own text is written 10 pixels in from the cell's left edge, at the height of the
    // block's first cell text.
    TextOut(p, rect.x() + 10, layout.CellTexts.front().Origin.y(), Q(CellText(col, row)), false);
    return;
  }
  // The light green fills the box inside its frame.
  const QRect &block = layout.Block;
  const int lastWidth = ColWidth(ColCount() - 1);
  // The first and last cells of the block are rebuilt from the block's rectangle and the widths of
  // its first and last columns.
  const QRect firstCell(block.x(), block.y(), ColWidth(ColCount() - MotorBlockCells), block.height());
  const QRect lastCell(block.right() + 1 - lastWidth, block.y(), lastWidth, block.height());
  // Each cell paints only its share of the green inside the frame.
  p.fillRect(BoxFrameInside(firstCell, lastCell).intersected(rect), MotorBlockGreen);
  WritePlaced(p, layout.Description, Qt::black);
  WritePlaced(p, layout.Setting, QColor(0, 0, 255));
  // Inside the block, each cell writes only its own cell text.
  WritePlaced(p, layout.CellTexts[static_cast<size_t>(inBlock)], QColor(0, 128, 0));
}

QImage TLadderPage::RenderGrid() {
  // Only the viewport's size is rendered, so the image holds just the visible part of the grid.
  QImage image(LDMGrid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  LDMGrid->viewport()->render(&image);
  return image;
}

// ---------------------------------------------------------------------------------------------
// Current cell, selection, mouse and keys

void TLadderPage::LDMGridSelectCell(int col, int row) {
  // The same rule as AcceptsCurrentCell: cells right of the label column are always accepted, and
  // a label cell only when it holds text.
  if (col > LabelColumn || (col == LabelColumn && !CellText(LabelColumn, row).empty())) {
    LDCol = col;
    LDRow = row;
  } else {
    // A refused cell sends the grid's current cell back to the first ladder column of row LDRow;
    // the flag's old value is restored afterwards, so that a call from ShowCurrentCell keeps its
    // own setting.
    const bool showing = ShowingCurrentCell_;
    ShowingCurrentCell_ = true;
    LDMGrid->setCurrentCell(LDRow, FirstLadderColumn);
    ShowingCurrentCell_ = showing;
  }
  // Set by LDMGridKeyDown for keys 37 to 40, so that the selection follows the current cell once.
  if (LDSelectionPending) SetSelectionCell(LDCol, LDRow);
  // The change box edits the cell it was opened on; it goes when the current cell moves.
  if (EditedRow_ >= 0 && (LDCol != EditedCol_ || LDRow != EditedRow_)) HideChangeBox();
  Repaint();
}

void TLadderPage::LDMGridTopLeftChanged() {
  // Re-selecting the current cell may scroll once more; that scroll needs no second pass.
  if (Scrolling_) return;
  Scrolling_ = true;
  SelectCurrentCell();
  Repaint();
  Scrolling_ = false;
}

namespace {
// The same acceptance rule as in LDMGridSelectCell, written for any ladder grid.
bool AcceptsCurrentCell(const ILadderGrid &grid, int col, int row) {
  return col > LabelColumn || (col == LabelColumn && !grid.CellText(LabelColumn, row).empty());
}
} // namespace

void TLadderPage::LDMGridMouseDown(Qt::MouseButton button, bool doubleClick, const QPoint &pos) {
  // Any click closes an open change box before anything else happens.
  HideChangeBox();
  int col = -1;
  int row = -1;
  // Clicks on the margins and on empty label cells leave the current cell where it is.
  const bool onCell = LDMGrid->MouseToCell(pos, col, row) && col > 0 && row >= 0;
  if (onCell && AcceptsCurrentCell(*this, col, row)) {
    LDCol = col;
    LDRow = row;
    SelectCurrentCell();
  }
  if (button == Qt::LeftButton) {
    LDDragSelecting = false;
    // A left click restarts the selection at the current cell, which is the previous one if the
    // clicked cell was refused, and arms drag selection.
    SetSelectionCell(LDCol, LDRow);
    LDLeftButtonDown = true;
  }
  // Only a double click on a cell that can become current opens the change box.
  if (doubleClick && onCell && AcceptsCurrentCell(*this, col, row)) OpenChangeInstructionBox();
}

void TLadderPage::LDMGridMouseMove(const QPoint &pos, const QPoint &globalPos) {
  int col = -1;
  int row = -1;
  const bool onCell = LDMGrid->MouseToCell(pos, col, row) && col > 0 && row >= 0;
  QString hint;
  if (onCell) {
    // Ladder columns are counted from 1 in the hint: a cell at FirstLadderColumn + 2 reads as C3.
    hint = QStringLiteral("R%1 C%2:  ").arg(row).arg(col - FirstLadderColumn + 1) + Q(CellText(col, row));
  }
  // The tooltip is replaced and shown at once only when its text changes, so moves within one cell
  // leave it as it is.
  if (LDMGrid->toolTip() != hint) {
    LDMGrid->setToolTip(hint);
    if (!hint.isEmpty()) QToolTip::showText(globalPos, hint, LDMGrid);
  }
  // A drag is in progress exactly while the left button that went down on the grid is still held.
  LDDragSelecting = LDLeftButtonDown;
  if (LDDragSelecting && onCell) {
    TLadderRegion region = LDSelection;
    // The region grows only to the right and down. LastCol follows the pointer only while it is
    // right of FirstCol, so 3..6 becomes 3..4 over column 4, and moving over column 2 then leaves
    // 3..4; rows behave the same way.
    if (col > region.FirstCol) region.LastCol = col;
    if (row > region.FirstRow) region.LastRow = row;
    if (!(region == LDSelection)) SetSelectionRect(region.FirstRow, region.FirstCol, region.LastRow, region.LastCol);
  }
}

void TLadderPage::LDMGridMouseUp(Qt::MouseButton button, const QPoint &pos, const QPoint &globalPos) {
  // Any release ends a drag; only a left release clears the held-button state.
  LDDragSelecting = false;
  if (button == Qt::LeftButton) LDLeftButtonDown = false;
  int col = -1;
  int row = -1;
  // The menu opens only on a right release over a cell right of column 0.
  if (button == Qt::RightButton && LDMGrid->MouseToCell(pos, col, row) && col > 0 && row >= 0)
    pMenuLDM->popup(globalPos);
}

void TLadderPage::LDMGridKeyDown(int key) {
  if (key == KeyDelete) {
    TLadderRegion s = LDSelection;
    // The selection is clipped to the diagram, and is deleted only if something remains after
    // clipping.
    s.LastRow = std::min(s.LastRow, RowCount() - 1);
    s.LastCol = std::min(s.LastCol, ColCount() - 1);
    if (s.FirstRow <= s.LastRow && s.FirstCol <= s.LastCol) DeleteRegion(*this, s.FirstRow, s.FirstCol, s.LastRow, s.LastCol);
    // Focus goes back to the grid after the deletion.
    LDMGrid->setFocus();
    Repaint();
    return;
  }
  // These keys do not move the selection themselves; they only mark it to follow the next cell
  // change.
  if (key >= 37 && key <= 40) LDSelectionPending = true;
}
