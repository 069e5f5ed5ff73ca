#pragma once
// The ladder page of the main window ("Ladder Diagram Mode"): the diagram (the texts and layers
// of its cells) shown in the grid LDMGrid, the tool pages above it ("Main Contacts" with the
// element buttons, the page "Motor control commands" for the motor-command blocks), the row
// and column buttons below it, the popup menu and the change-instruction box. The page
// implements the ladder-grid interface of the program model: the editing operations
// (LadderGridEditing.h, LadderEditorCommands.h) work on it, the page only calls them.
//
// The main window embeds it as TabSheetLDM:
//   auto *page = new TLadderPage(Prompt(), sPageControl1);
//   page->SetDeviceSource([this] { return DeviceDescriptions->CurrentDevice(); });
//   page->SetCanJoinClearer([this] { EntryCondition.CanJoin = false; });
//   page->InitLadderGrid();   // once, from FormCreate
//   page->FormResize();       // from the main window's resize
// The buttons of the ladder file, the compile command and printing (btnSaveLDToFile ...) and
// their copies with the suffix 1 sit on the page; their handlers belong to those commands.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "FormMainLadderPictures.h"
#include "PictureOnFirstUse.h"
#include "LadderDiagram.h"
#include "LadderEditorCommands.h"
#include "LadderCellTexts.h"
#include "LadderGrid.h"
#include "MotorBlockTextLayout.h"

class IPrompt;
class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPaintDevice;
class QPainter;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class TLadderGridModel;
class TLadderGridWidget;
class TLadderRowFigures;
struct TDeviceDescription;

class TLadderPage : public QWidget, public ILadderGrid {
  Q_OBJECT

public:
  explicit TLadderPage(IPrompt &prompt, QWidget *parent = nullptr);
  ~TLadderPage() override;

  // ---- hooks of the main window ---------------------------------------------------------------
  // The current driver model; its register map gives the captions of operand cells.
  void SetDeviceSource(std::function<std::shared_ptr<const TDeviceDescription>()> source);
  // Clears CanJoin of the motor-command blocks' entry condition.
  void SetCanJoinClearer(std::function<void()> clearer) { ClearCanJoin_ = std::move(clearer); }
  // Shows a modal dialog and returns its result; exec() unless replaced (the tests drive the
  // dialogs' real widgets from here).
  using TDialogRunner = std::function<int(QDialog &)>;
  void SetDialogRunner(TDialogRunner runner) { RunDialog_ = std::move(runner); }
  // The width of the primary screen and of the system's vertical scroll bar; read from the
  // platform unless set.
  void SetScreenMetrics(int screenWidth, int scrollBarWidth);
  IPrompt &Prompt() { return Prompt_; }
  TLadderPictures &Pictures() { return Pictures_; }

  // ---- the ladder-grid interface ---------------------------------------------------------------
  int RowCount() const override;
  int ColCount() const override;
  void SetRowCount(int rows) override;
  void SetColCount(int cols) override;
  std::string CellText(int col, int row) const override;
  void SetCellText(int col, int row, std::string text) override;
  int ColWidth(int col) const override;
  void SetColWidth(int col, int width) override;
  int RowHeight(int row) const override;
  void SetRowHeight(int row, int height) override;
  const TLDMLayers &Cell(int row, int col) const override;
  TLDMLayers &LDCells(int row, int col) override;
  void MoveRowsDown(int row) override;
  void RemoveRow(int row) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void Repaint() override;
  void ScrollToRightEnd() override;
  void ShowMessage(const std::string &text) override;
  void ShowCurrentCell() override;
  void SetSelectionCell(int col, int row) override;
  void InstructionInserted() override;
  bool VerticalsAtRight() const override;
  const ILadderRegisters *Registers() const override;

  // ---- grid set-up, zoom and drawing -----------------------------------------------------------
  void InitLadderGrid();
  void SetLadderScale(int step);
  void btnIncScaleClick() { SetLadderScale(LDScale + 1); }
  void btnDecScaleClick() { SetLadderScale(LDScale - 1); }
  void btnScale0Click() { SetLadderScale(0); }
  // The zoom model brought up to date after the main window was resized; no width changes.
  void FormResize();
  // What a cell shows besides the diagram: on the screen also the region selection, the preview
  // of the tool button under the pointer and the current cell's frame; a printout shows the
  // diagram alone.
  enum class TCellView { Screen, Print };
  // Paints one cell into its rectangle (viewport coordinates of the grid).
  void LDMGridDrawCell(QPainter &painter, const QRect &rect, int col, int row, TCellView view = TCellView::Screen);
  // Where the texts of the motor-command block in the row stand, for one of the block's cells
  // painted into rect (which places the block's other cells beside it), measured on the device
  // the cell is painted on.
  TMotorBlockTextLayout MotorBlockLayout(const QRect &rect, int col, int row, const QPaintDevice *device) const;
  // The width of column 0 that shows the diagram's largest row number whole; never below the
  // margin width the grid is set up with.
  int RowNumberColumnWidth() const;
  // The grid's visible part painted into an image of the viewport's size, of the same format
  // as the printout's picture.
  QImage RenderGrid();

  // ---- current cell, selection, mouse and keys -------------------------------------------------
  void SetSelectionRect(int firstRow, int firstCol, int lastRow, int lastCol);
  void LDMGridSelectCell(int col, int row);
  void LDMGridClick() { SelectCurrentCell(); }
  void LDMGridDblClick() { SelectCurrentCell(); }
  void LDMGridTopLeftChanged();
  void LDMGridMouseDown(Qt::MouseButton button, bool doubleClick, const QPoint &pos);
  void LDMGridMouseMove(const QPoint &pos, const QPoint &globalPos);
  void LDMGridMouseUp(Qt::MouseButton button, const QPoint &pos, const QPoint &globalPos);
  // Key codes as the grid reports them: 46 Delete, 37..40 the arrow keys.
  void LDMGridKeyDown(int key);
  static constexpr int KeyDelete = 46;

  // ---- commands ----------------------------------------------------------------------------------
  void ShowAddElementDialog(uint8_t kind);
  void ShowAddInstructionDialog();
  void AddOperandInstruction(const std::string &mnemonic);
  bool OperandsFitInstruction(const std::string &mnemonic) const;
  void cbxOperandTypeChange(QComboBox *sender);
  void BtnAddInverseLogicClick();
  void BtnAddCoilOutputClick();
  void MenuAddCoilOutputClick();
  void BtnAddHorizontalLineClick();
  void BtnAddVerticalLineClick();
  void BtnAddStringToGridClick();
  void BtnAddStringToMiddleClick();
  void BtnAddColumnToMiddleClick(QObject *sender);
  void BtnDeleteRowFromGridClick();
  void BtnDeleteColumnFromGridClick();
  void ClearLadderTable();
  void InsertRowAtCurrent();
  void UpdateLadderPopupMenu();
  void MenuItemDeleteInstrClick();
  void MenuItemCopyCellClick();
  void PasteCellRegion();
  void OpenChangeInstructionBox();
  void btnEditCellContentClick();
  void Button5Click();
  // Previews while the pointer rests on a tool button.
  void PreviewInstruction(const TInstructions &instruction);
  void PreviewHLine();
  void PreviewVLine();
  void BtnMouseLeaveClearVirtualInstructions();
  void BtnAddVerticalLineMouseLeave();
  // Every preview taken away, in whichever rows it stands (the action that showed it ended or
  // was abandoned).
  void ClearAllPreviews();

  // ---- the page's state ---------------------------------------------------------------------------
  TLadderRegion LDSelection;        // first row, first column, last row, last column
  bool LDSelectionPending = false;  // the next cell selection becomes the region
  bool LDLeftButtonDown = false;
  bool LDDragSelecting = false;
  int LDScale = 0;                  // zoom step; 0: all wide columns fit the visible width
  TSingleInstruction LDEditedInstruction;
  TLadderClipboard LDCopy;          // LDCopyBuffer with its origin and instruction mark
  std::string LDSavedLineKinds;
  // Layout values.
  int LDColWidth = 90;
  int LDRowHeight = 45;
  int LDMinZoomColWidth = 30;
  int LDMaxColWidth = 200;
  int LDMaxInitialColWidth = 150;
  int LDMinInitialColWidth = 40;
  int LDWideColumnCount = 13;
  // The font size the cell texts start at, and the lowest one they shrink to.
  static constexpr int CellFontPoints = 9;
  static constexpr int MinCellFontPoints = 4;

  // ---- controls ----------------------------------------------------------------------------------
  QTabWidget *PgControlAddLDMElements = nullptr;
  QWidget *TabSheetMainContacts = nullptr;
  QWidget *TabSheetMotorControlBlocks = nullptr;
  // The motor-command blocks put their controls into this layout, below the copied buttons.
  QVBoxLayout *MotorControlBlocksLayout = nullptr;
  QToolButton *BtnAddNOContact = nullptr;
  QToolButton *BtnAddNCContact = nullptr;
  QToolButton *BtnAddRisingEdge = nullptr;
  QToolButton *BtnAddFallingEdge = nullptr;
  QToolButton *btnAddInverseLogic = nullptr;
  QToolButton *BtnAddCoilOutput = nullptr;
  QToolButton *BtnAddInstruction = nullptr;
  QToolButton *BtnAddHorizontalLine = nullptr;
  QToolButton *BtnAddVerticalLine = nullptr;
  QComboBox *cbxOperand1Type = nullptr;
  QLineEdit *EditOperand1Value = nullptr;
  QComboBox *cbxOperand2Type = nullptr;
  QLineEdit *EditOperand2Value = nullptr;
  QPushButton *BtnAddMovInstr = nullptr;
  QPushButton *BtnAddDMovInstr = nullptr;
  QPushButton *BtnAddLDInstr = nullptr;
  QPushButton *BtnAddDLDInstr = nullptr;
  QComboBox *cbxLDInstrSelect = nullptr;
  QCheckBox *chbxVericalsAtRight = nullptr;
  QPushButton *btnCompileLDtoIL = nullptr;
  QPushButton *btnSaveLDToFile = nullptr;
  QPushButton *btnReadLDFromFile = nullptr;
  QPushButton *btnPrinterLD = nullptr;
  QToolButton *btnIncScale = nullptr;
  QToolButton *btnDecScale = nullptr;
  QToolButton *btnScale0 = nullptr;
  QPushButton *btnCompileLDtoIL1 = nullptr;
  QPushButton *btnSaveLDToFile1 = nullptr;
  QPushButton *btnReadLDFromFile1 = nullptr;
  QPushButton *btnPrinterLD1 = nullptr;
  QToolButton *btnIncScale1 = nullptr;
  QToolButton *btnDecScale1 = nullptr;
  QToolButton *btnScale1 = nullptr;
  QLabel *Label2 = nullptr;
  TLadderGridWidget *LDMGrid = nullptr;
  QPushButton *BtnAddStringToGrid = nullptr;
  QPushButton *BtnAddStringToMiddle = nullptr;
  QPushButton *BtnAddColumnToMiddle = nullptr;
  QPushButton *BtnAddColumnToEnd = nullptr;
  QPushButton *BtnDeleteRowFromGrid = nullptr;
  QPushButton *BtnDeleteColumnFromGrid = nullptr;
  QPushButton *btnClearLDMTable = nullptr;
  QGroupBox *grbxChangeInstruction = nullptr;
  QLineEdit *editChangeInstruction = nullptr;
  QPushButton *btnEditCellContent = nullptr;
  QPushButton *Button5 = nullptr;
  QMenu *pMenuLDM = nullptr;
  QMenu *MenuItemAddElement = nullptr;
  QAction *MenuItemOpenContact = nullptr;
  QAction *MenuItemCloseContact = nullptr;
  QAction *MenuItemRisingEdge = nullptr;
  QAction *MenuItemFallingEdge = nullptr;
  QAction *MenuItemHorizontalLine = nullptr;
  QAction *MenuItemVerticalLine = nullptr;
  QAction *MenuItemInversion = nullptr;
  QAction *MenuItemCoilOutput = nullptr;
  QAction *MenuItemInstruction = nullptr;
  QAction *MenuItemDeleteInstr = nullptr;
  QAction *MenuItemDeleteAllLinks = nullptr;
  QAction *MenuItemDeleteHorizontalLine = nullptr;
  QAction *MenuItemDeleteVerticalLines = nullptr;
  QAction *MenuItemClear = nullptr;
  QAction *MenuItemCopyCell = nullptr;
  QAction *MenuItemPasteCell = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildControls();
  QWidget *BuildMainContacts();
  QWidget *BuildMotorControlBlocks();
  QWidget *BuildGridButtons();
  void BuildChangeInstructionBox();
  void BuildPopupMenu();
  void ConnectCommands();
  void AddPreview(QAbstractButton *button, std::function<void()> enter, std::function<void()> leave);
  void SetZoomButton(QToolButton *button, bool enabled);
  // The light green of a motor-command block's cell and its texts.
  void DrawMotorBlockTexts(QPainter &painter, const QRect &rect, int col, int row);
  // The texts of a cell that is no motor-command block: its own, the register caption, the
  // row or column number.
  void DrawCellTexts(QPainter &painter, const QRect &rect, int col, int row);
  // The size, in half points, that the texts of the kind are written in on cells of that size:
  // the largest at which each of them that fits its place at all fits it; 0 when none fits.
  int TextHalfPoints(TCellTextKind kind, const QSize &size, const QPaintDevice *device) const;
  // Column 0 made as wide as the row numbers need, after rows came or went.
  void FitRowNumberColumn();
  int VisibleLadderWidth() const;
  int ScreenWidth() const;
  int ScrollBarWidth() const;
  void ElementCommand(uint8_t kind);
  void ClearCanJoin();
  void HideChangeBox();
  // The change box's width for the longest instruction line, the first time it is shown.
  void FitChangeBox();

  // What a tool button shows while the pointer rests on it, and how that is taken away.
  struct TPreview {
    QObject *Button = nullptr;
    std::function<void()> Enter;
    std::function<void()> Leave;
  };

  IPrompt &Prompt_;
  TLadderPictures Pictures_;
  // The style's pictures of the zoom buttons, loaded when first drawn.
  TStandardPictures StandardPictures_{*this};
  std::vector<TPreview> Previews_;
  // The diagram, and the grid's model over it (freed first: the view then lets go of it).
  TLadderDiagram Diagram_;
  std::unique_ptr<TLadderGridModel> Model_;
  std::function<std::shared_ptr<const TDeviceDescription>()> DeviceSource_;
  mutable std::shared_ptr<const TDeviceDescription> CurrentDevice_;
  mutable std::unique_ptr<ILadderRegisters> CurrentRegisters_;
  std::function<void()> ClearCanJoin_;
  TDialogRunner RunDialog_;
  // What the drawing knows of every row (the texts' common sizes, the blocks' layouts), told
  // of every change.
  std::unique_ptr<TLadderRowFigures> Figures_;
  int ScreenWidth_ = 0;
  int ScrollBarWidth_ = -1;
  int UpdateDepth_ = 0;
  bool ShowingCurrentCell_ = false;
  bool ChangeBoxFitted_ = false;
  bool Scrolling_ = false;
  // The start cell of the instruction the change box edits; -1 while the box is hidden.
  int EditedRow_ = -1;
  int EditedCol_ = -1;
  friend class TLadderGridWidget;
};
