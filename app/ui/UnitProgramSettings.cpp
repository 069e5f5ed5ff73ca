/*
 * Builds a modal dialog that shows and edits the compiler's block limit, its debug-log flag and
 * the status-poll interval. The constructor creates the controls and then FormCreate fills them
 * from the shared settings and the live timer, so each control exists before it is read.
 * btnApplyClick writes the block limit and the flag into the shared settings and sets the timer
 * interval for whichever choice is checked. Timeout and Timeout2 only appear as label text and are
 * never changed here.
 */
#include "UnitProgramSettings.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "UnitCommonDatas.h"

namespace {

// Sets the object name and hands the widget back, so that creating and naming a control fit in one
// expression.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel *BoldLabel(const char *name, const QString &caption, QWidget *parent) {
  auto *label = Named(new QLabel(caption, parent), name);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

} // namespace

TFormProgramSettings::TFormProgramSettings(TCommonDatas &datas, QTimer &stateTimer, QWidget *parent)
    : QDialog(parent), Datas_(datas), StateTimer_(stateTimer) {
  setObjectName(QStringLiteral("FormProgramSettings"));
  setWindowTitle(QStringLiteral("Program Settings"));
  setModal(true);
  resize(330, 367);
  // BuildControls must run first, because FormCreate uses the control pointers it assigns.
  BuildControls();
  FormCreate();
}

void TFormProgramSettings::BuildControls() {
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(BoldLabel("Label1", QStringLiteral("Ladder Diagram compilation:"), this));
  chbxAddCompilationInfoToLog = Named(
      new QCheckBox(QStringLiteral("Add compilation information to log file"), this), "chbxAddCompilationInfoToLog");
  layout->addWidget(chbxAddCompilationInfoToLog);
  auto *blocksRow = new QHBoxLayout;
  auto *blocksCaption = Named(new QLabel(QStringLiteral("Maximum blocks in a fragment"), this), "Label2");
  blocksRow->addWidget(blocksCaption);
  // The spin box keeps its text within the limits, as the edit and its up-down did.
  UpDownBlocksNum = Named(new QSpinBox(this), "UpDownBlocksNum");
  // The range is set before the value. The 1000 is a start value that FormCreate overwrites.
  UpDownBlocksNum->setRange(100, 10000);
  UpDownBlocksNum->setValue(1000);
  // Names the line edit that the spin box creates inside itself; btnApplyClick reads its raw text
  // through the same findChild lookup.
  Named(UpDownBlocksNum->findChild<QLineEdit *>(), "EditMaximumBlocksNum");
  blocksCaption->setBuddy(UpDownBlocksNum);
  blocksRow->addWidget(UpDownBlocksNum);
  layout->addLayout(blocksRow);

  auto *pollPanel = Named(new QWidget(this), "pnlGetStatusTime");
  auto *pollLayout = new QVBoxLayout(pollPanel);
  pollLayout->setContentsMargins(0, 0, 0, 0);
  pollLayout->addWidget(BoldLabel("Label3", QStringLiteral("Get status timer:"), pollPanel));
  // The captions name the intervals the choices set.
  rbtn200ms = Named(new QRadioButton(QStringLiteral("200 ms"), pollPanel), "rbtn200ms");
  rbtn60000ms = Named(new QRadioButton(QStringLiteral("5 sec"), pollPanel), "rbtn60000ms");
  pollLayout->addWidget(rbtn200ms);
  pollLayout->addWidget(rbtn60000ms);
  layout->addWidget(pollPanel);

  layout->addWidget(BoldLabel("Label4", QStringLiteral("Timeouts:"), this));
  // These captions are placeholders that FormCreate replaces with the stored values.
  lblTimeoutTimeToRead = Named(new QLabel(QStringLiteral("TIMEOUT = 300"), this), "lblTimeoutTimeToRead");
  lblTimeoutTimeToHandle = Named(new QLabel(QStringLiteral("TIMEOUT2 = 100"), this), "lblTimeoutTimeToHandle");
  layout->addWidget(lblTimeoutTimeToRead);
  layout->addWidget(lblTimeoutTimeToHandle);
  auto *note = Named(new QLabel(QStringLiteral("Timeouts can be changed\nvia setting file \n\"tvk-program-modbus.txt\""), this),
                     "Label5");
  note->setStyleSheet(QStringLiteral("color: grey;"));
  layout->addWidget(note);
  layout->addStretch(1);
  btnApply = Named(new QPushButton(QStringLiteral("Apply"), this), "btnApply");
  layout->addWidget(btnApply, 0, Qt::AlignHCenter);
  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
}

// The controls open with the settings in force, so that "Apply" without a change changes
// nothing. An interval that neither choice sets leaves both unchosen.
void TFormProgramSettings::FormCreate() {
  lblTimeoutTimeToRead->setText(QStringLiteral("TIMEOUT = ") + QString::number(Datas_.Timeout));
  lblTimeoutTimeToHandle->setText(QStringLiteral("TIMEOUT2 = ") + QString::number(Datas_.Timeout2));
  chbxAddCompilationInfoToLog->setChecked(Datas_.AddCompilationInfoToLog);
  // A stored value outside the spin box range shows at the nearer limit, for example 50 as 100.
  // "Apply" then writes that clamped value back.
  UpDownBlocksNum->setValue(std::clamp(Datas_.MaxBlocksInFragment, 100, 10000));
  rbtn200ms->setChecked(StateTimer_.interval() == ShortPollInterval);
  rbtn60000ms->setChecked(StateTimer_.interval() == LongPollInterval);
}

void TFormProgramSettings::btnApplyClick() {
  // A typed number outside the limits is clamped into them (the spin box alone would drop it).
  bool ok = false;
  // Some examples: "50000" parses and becomes 10000, "99999999999" fits in long long and also
  // becomes 10000, and "abc" fails, so the spin box value stays.
  const long long typed = UpDownBlocksNum->findChild<QLineEdit *>()->text().trimmed().toLongLong(&ok);
  if (ok) UpDownBlocksNum->setValue(static_cast<int>(std::clamp<long long>(typed, 100, 10000)));
  Datas_.MaxBlocksInFragment = UpDownBlocksNum->value();
  Datas_.AddCompilationInfoToLog = chbxAddCompilationInfoToLog->isChecked();
  // Both buttons share pollPanel as their parent, so auto-exclusion leaves at most one checked.
  // When neither is checked the timer keeps its interval.
  if (rbtn200ms->isChecked()) StateTimer_.setInterval(ShortPollInterval);
  if (rbtn60000ms->isChecked()) StateTimer_.setInterval(LongPollInterval);
}
