// The shared fit check on small windows built for the purpose: each kind of fault is found, and
// what only looks like one (a page under the shown one, content a scroll area scrolls to, blanks
// after a caption) is not; a colour set on a panel is found in the buttons it reaches, in the
// colour role each kind of button writes in.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "WidgetFit.h"

namespace {

// A shown window of the given size and its problems found by the check.
class WidgetFit : public ::testing::Test {
protected:
  void Show(QSize size = {400, 300}) {
    Window.resize(size);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }
  // Whether some problem line holds the fragment.
  bool Reported(const std::string &fragment) {
    for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
    Problems = widgetfit::FitProblems(Window);
    for (const std::string &problem : Problems)
      if (problem.find(fragment) != std::string::npos) return true;
    return false;
  }
  template <class W> W *Add(const char *name, QRect place) {
    auto *w = new W(&Window);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(place);
    return w;
  }
  QWidget Window;
  std::vector<std::string> Problems;
};

TEST_F(WidgetFit, AWindowBeyondTheScreensEdgeIsFoundWhateverItsSize) {
  Show();
  EXPECT_FALSE(Reported("beyond the screen")) << widgetfit::Joined(Problems);
  Window.move(1100, 100);
  EXPECT_TRUE(Reported("beyond the screen")) << widgetfit::Joined(Problems);
  // The bottom keeps room for a title bar.
  Window.move(100, 768 - 300 - 20);
  EXPECT_TRUE(Reported("beyond the screen")) << widgetfit::Joined(Problems);
}

TEST_F(WidgetFit, SiblingsOverEachOtherAreFoundButNotAPageUnderTheShownOne) {
  Add<QLabel>("left", {10, 10, 100, 20})->setText(QStringLiteral("left"));
  auto *right = Add<QLabel>("right", {200, 10, 100, 20});
  right->setText(QStringLiteral("right"));
  auto *stack = Add<QStackedWidget>("stack", {10, 100, 300, 100});
  for (int page = 0; page < 2; ++page) stack->addWidget(new QLabel(QStringLiteral("page")));
  Show();
  EXPECT_FALSE(Reported("overlaps")) << widgetfit::Joined(Problems);
  right->move(100, 15);
  EXPECT_TRUE(Reported("left: overlaps its sibling right")) << widgetfit::Joined(Problems);
}

TEST_F(WidgetFit, ContentBeyondAViewportIsFoundOnlyWhereTheAreaDoesNotScroll) {
  auto *area = Add<QScrollArea>("area", {10, 10, 200, 100});
  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("content"));
  content->setMinimumSize(500, 80);
  area->setWidget(content);
  area->setWidgetResizable(true);
  Show();
  EXPECT_FALSE(Reported("content")) << widgetfit::Joined(Problems);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(Reported("content: ")) << widgetfit::Joined(Problems);
}

// Three areas of 200 x 100: one that scrolls both ways as needed, one made to scroll up and down
// only and one made to scroll sideways only, each with controls and texts reaching past its
// visible edge.
TEST_F(WidgetFit, ControlsAndTextsCutByAScrollAreasEdgeAreFoundUnlessItScrollsThatWayOnly) {
  auto area = [this](const char *name, int x, QSize content, Qt::ScrollBarPolicy across, Qt::ScrollBarPolicy down) {
    auto *scroll = Add<QScrollArea>(name, {x, 10, 200, 100});
    scroll->setHorizontalScrollBarPolicy(across);
    scroll->setVerticalScrollBarPolicy(down);
    auto *inside = new QWidget;
    inside->setMinimumSize(content);
    scroll->setWidget(inside);
    scroll->setWidgetResizable(true);
    return inside;
  };
  auto place = [](QWidget *content, QWidget *w, const char *name, QRect at) {
    w->setParent(content);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(at);
    return w;
  };
  QPixmap dot(10, 10);
  dot.fill(Qt::red);

  // Its view is 184 x 84 beside its scroll bars.
  QWidget *both = area("both", 10, {500, 200}, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded);
  place(both, new QPushButton(QStringLiteral("Go")), "across", {170, 0, 60, 22});
  place(both, new QLabel(QStringLiteral("Text")), "text", {170, 24, 60, 18});
  static_cast<QLabel *>(place(both, new QLabel, "picture", {175, 44, 30, 18}))->setPixmap(dot);
  place(both, new QLabel, "empty", {170, 64, 60, 8});
  place(both, new QWidget, "panel", {170, 74, 60, 8});
  place(both, new QPushButton(QStringLiteral("Far")), "beyond", {300, 0, 60, 22});
  place(both, new QPushButton(QStringLiteral("Low")), "below", {10, 75, 60, 30});
  // Its view is 184 x 100.
  QWidget *down = area("down", 220, {100, 200}, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded);
  place(down, new QPushButton(QStringLiteral("Low")), "downLow", {10, 80, 60, 30});
  place(down, new QLabel(QStringLiteral("Text")), "downText", {80, 90, 60, 18});
  // Its view is 200 x 84.
  QWidget *side = area("side", 430, {500, 60}, Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff);
  place(side, new QPushButton(QStringLiteral("Go")), "sideButton", {170, 0, 60, 22});
  place(side, new QLabel(QStringLiteral("Text")), "sideText", {170, 24, 60, 18});
  Show({700, 300});

  EXPECT_TRUE(Reported("both/qt_scrollarea_viewport/QWidget/across: 170,0 60x22 is cut by the visible edge of the 184x84 its area shows"))
      << widgetfit::Joined(Problems);
  for (const char *cut : {"/text: ", "/picture: ", "/below: "})
    EXPECT_TRUE(Reported(cut)) << cut << widgetfit::Joined(Problems);
  // An empty label and a panel show nothing to cut; what lies wholly beyond is scrolled away.
  for (const char *whole : {"empty", "panel", "beyond", "downLow", "downText", "sideButton", "sideText"})
    EXPECT_FALSE(Reported(whole)) << whole << widgetfit::Joined(Problems);
}

TEST_F(WidgetFit, AChildBeyondAnAncestorIsFoundOnceAtTheOneThatIsCut) {
  auto *outer = Add<QWidget>("outer", {10, 10, 100, 100});
  auto *inner = new QWidget(outer);
  inner->setObjectName(QStringLiteral("inner"));
  inner->setGeometry(50, 0, 100, 50);
  auto *label = new QLabel(QStringLiteral("x"), inner);
  label->setObjectName(QStringLiteral("label"));
  label->setGeometry(0, 0, 20, 20);
  Show();
  EXPECT_TRUE(Reported("outer/inner: lies at 50,0 100x50, outside its parent's 100x100")) << widgetfit::Joined(Problems);
  EXPECT_FALSE(Reported("label")) << widgetfit::Joined(Problems);
}

TEST_F(WidgetFit, ACutTabTitleIsFound) {
  auto *tabs = Add<QTabWidget>("tabs", {10, 10, 360, 200});
  tabs->setElideMode(Qt::ElideRight);
  tabs->setUsesScrollButtons(false);
  for (const char *title : {"First page", "Second page", "Third page"})
    tabs->addTab(new QWidget, QString::fromLatin1(title));
  Show();
  EXPECT_FALSE(Reported(" tab \"")) << widgetfit::Joined(Problems);
  tabs->setTabText(1, QStringLiteral("A second page with a title far too long for its tab"));
  EXPECT_TRUE(Reported(" tab \"")) << widgetfit::Joined(Problems);
}

TEST_F(WidgetFit, ACutHeaderCaptionIsFoundButNotAnEmptyOne) {
  auto *table = Add<QTableWidget>("table", {10, 10, 360, 200});
  table->setColumnCount(2);
  table->setRowCount(3);
  table->setHorizontalHeaderLabels({QStringLiteral("Register"), QString()});
  table->setColumnWidth(0, 120);
  table->setColumnWidth(1, 10);
  Show();
  EXPECT_FALSE(Reported("section")) << widgetfit::Joined(Problems);
  table->setColumnWidth(0, 30);
  EXPECT_TRUE(Reported("section 0 \"Register\"")) << widgetfit::Joined(Problems);
}

TEST_F(WidgetFit, AComboBoxPlaceholderAndLabelsAreMeasuredAsShown) {
  auto *combo = Add<QComboBox>("combo", {10, 10, 200, 24});
  combo->setPlaceholderText(QStringLiteral("Choose a port..."));
  auto *label = Add<QLabel>("label", {10, 50, 10, 20});
  label->setText(QStringLiteral("ID:"));
  label->resize(label->fontMetrics().horizontalAdvance(QStringLiteral("ID:")), 20);
  label->setText(QStringLiteral("ID:   ")); // the blanks after it are never seen
  Show();
  EXPECT_FALSE(Reported("needs")) << widgetfit::Joined(Problems);
  combo->resize(40, 24);
  EXPECT_TRUE(Reported("combo: \"Choose a port...\"")) << widgetfit::Joined(Problems);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter); // now they push the caption out
  EXPECT_TRUE(Reported("label: \"ID:   \"")) << widgetfit::Joined(Problems);
}

// An edit or spin box of a given width and the longest value it takes: found while it is too
// narrow for that value, whatever it shows now, and not once it is wide enough.
struct TValueCase {
  const char *What;
  std::function<QWidget *(QWidget &)> Make; // a control named "value" inside the window
  const char *Found;                        // the problem reported at 45 pixels
};

TEST(WidgetFitValues, AnEditOrSpinBoxTooNarrowForItsLongestValueIsFound) {
  const auto edit = [](QWidget &window) {
    auto *e = new QLineEdit(QStringLiteral("1000"), &window);
    return e;
  };
  const std::vector<TValueCase> cases{
      {"integer validator", [&](QWidget &w) {
         auto *e = edit(w);
         e->setValidator(new QIntValidator(8, 120000, e));
         return e;
       }, "value: \"longest value 120000\" needs"},
      {"negative end of the validator", [&](QWidget &w) {
         auto *e = edit(w);
         e->setValidator(new QIntValidator(-100000, 5, e));
         return e;
       }, "value: \"longest value -100000\" needs"},
      {"the program's longest text", [&](QWidget &w) {
         auto *e = edit(w);
         e->setProperty(widgetfit::detail::LongestTextProperty, QStringLiteral("120000"));
         return e;
       }, "value: \"longest value 120000\" needs"},
      {"a disabled edit the program writes", [&](QWidget &w) {
         auto *e = edit(w);
         e->setEnabled(false);
         e->setProperty(widgetfit::detail::LongestTextProperty, QStringLiteral("Acceleration = 65535"));
         return e;
       }, "value: \"longest value Acceleration = 65535\" needs"},
      {"nothing bounds it", [&](QWidget &w) { return edit(w); }, "value: takes a text of any length"},
      {"spin box", [](QWidget &w) {
         auto *box = new QSpinBox(&w);
         box->setRange(100, 10000000);
         box->setValue(100);
         return box;
       }, "value: \"longest value 10000000\" needs"},
  };
  for (const TValueCase &c : cases) {
    QWidget window;
    window.resize(300, 100);
    QWidget *control = c.Make(window);
    control->setObjectName(QStringLiteral("value"));
    control->setGeometry(10, 10, 45, 26);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto reported = [&] {
      for (const std::string &problem : widgetfit::FitProblems(window))
        if (problem.find(c.Found) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(reported()) << c.What << ":" << widgetfit::Joined(widgetfit::FitProblems(window));
    control->resize(250, 26);
    const auto wide = widgetfit::FitProblems(window);
    if (std::string(c.Found).find("any length") == std::string::npos) {
      EXPECT_TRUE(wide.empty()) << c.What << " at 250 pixels:" << widgetfit::Joined(wide);
    }
  }
}

// An edit wide enough at the window's size but not at the least size the layout lets the user
// give it: found there, and the window takes its size again.
TEST(WidgetFitValues, AnEditTooNarrowAtTheWindowsLeastSizeIsFound) {
  QWidget window;
  auto *row = new QHBoxLayout(&window);
  auto *edit = new QLineEdit(QStringLiteral("1000"), &window);
  edit->setObjectName(QStringLiteral("speed"));
  edit->setValidator(new QIntValidator(8, 120000, edit));
  edit->setAccessibleName(QStringLiteral("Speed"));
  row->addWidget(edit);
  window.resize(300, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("1000")) + 12);
  EXPECT_TRUE(widgetfit::FitProblems(window).empty()) << widgetfit::Joined(widgetfit::FitProblems(window));
  auto problems = widgetfit::WindowProblems(window);
  ASSERT_EQ(problems.size(), 1u) << widgetfit::Joined(problems);
  EXPECT_NE(problems[0].find("at the least size"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("speed: \"longest value 120000\""), std::string::npos) << problems[0];
  EXPECT_EQ(window.size(), QSize(300, 60));
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("888888")) + 12);
  problems = widgetfit::WindowProblems(window);
  EXPECT_TRUE(problems.empty()) << widgetfit::Joined(problems);
}

// A read-only edit takes nothing from the user: only what it shows is measured.
TEST_F(WidgetFit, AReadOnlyEditWithoutALongestValueIsMeasuredByItsText) {
  auto *edit = Add<QLineEdit>("path", {10, 10, 200, 26});
  edit->setReadOnly(true);
  edit->setText(QStringLiteral("/tmp/fw.cbin"));
  Show();
  EXPECT_FALSE(Reported("path")) << widgetfit::Joined(Problems);
  edit->setText(QString(80, QLatin1Char('x')));
  EXPECT_TRUE(Reported("path: \"xxx")) << widgetfit::Joined(Problems);
}

// A combo box that paints its text shortened: measured by what it paints, and found unless the
// whole text is in its tooltip.
class TShorteningCombo : public QComboBox {
public:
  using QComboBox::QComboBox;

protected:
  void initStyleOption(QStyleOptionComboBox *option) const override {
    QComboBox::initStyleOption(option);
    option->currentText = option->currentText.left(3) + QStringLiteral("…");
  }
};

TEST_F(WidgetFit, AComboBoxShowingItsTextShortenedKeepsTheWholeInItsTooltip) {
  auto *combo = new TShorteningCombo(&Window);
  combo->setObjectName(QStringLiteral("ports"));
  combo->setGeometry(10, 10, 120, 26);
  combo->addItem(QStringLiteral("/a/very/long/folder/of/ports/COM1 VendorID: 0x0000 ProductID: 0x0000"));
  Show();
  EXPECT_FALSE(Reported("needs")) << widgetfit::Joined(Problems); // what it paints fits
  EXPECT_TRUE(Reported("ports: shows \"/a/…\" for \"/a/very")) << widgetfit::Joined(Problems);
  combo->setToolTip(combo->currentText());
  EXPECT_FALSE(Reported("ports")) << widgetfit::Joined(Problems);
}

// A panel of buttons, enabled and disabled, with a colour set on the panel: the buttons whose
// text the colour reaches are found, and no other.
struct TColourCase {
  const char *What;
  std::function<void(QWidget &)> Colour; // done to the panel
  std::set<std::string> Found;           // object names of the buttons reported
};

TEST(WidgetFitColours, AColourSetOnAPanelIsFoundInTheButtonsItReaches) {
  const QColor red(255, 0, 0);
  auto everyGroup = [red](QWidget &panel, std::initializer_list<QPalette::ColorRole> roles) {
    QPalette palette = panel.palette();
    for (const QPalette::ColorRole role : roles) palette.setColor(role, red);
    panel.setPalette(palette);
  };
  const std::vector<TColourCase> cases{
      {"nothing set", [](QWidget &) {}, {}},
      {"a background only", [red](QWidget &panel) {
         QPalette palette = panel.palette();
         palette.setColor(QPalette::Window, red);
         panel.setPalette(palette);
       }, {}},
      {"the foreground and button text in every group",
       [&](QWidget &panel) { everyGroup(panel, {QPalette::WindowText, QPalette::ButtonText}); },
       {"push", "pushOff", "check", "checkOff", "radio", "radioOff"}},
      // A push button writes in the button text colour, a check box and a radio button in the
      // foreground colour.
      {"the foreground in every group", [&](QWidget &panel) { everyGroup(panel, {QPalette::WindowText}); },
       {"check", "checkOff", "radio", "radioOff"}},
      {"the button text in every group", [&](QWidget &panel) { everyGroup(panel, {QPalette::ButtonText}); },
       {"push", "pushOff"}},
      {"a pale button text for the active group only", [](QWidget &panel) {
         QPalette palette = panel.palette();
         palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(166, 202, 240));
         panel.setPalette(palette);
       }, {"push"}},
      {"a colour of its own for the disabled group only", [](QWidget &panel) {
         QPalette palette = panel.palette();
         palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(1, 2, 3));
         panel.setPalette(palette);
       }, {"checkOff", "radioOff"}},
      {"a style sheet colour", [](QWidget &panel) { panel.setStyleSheet(QStringLiteral("color: red;")); },
       {"push", "pushOff", "check", "checkOff", "radio", "radioOff"}},
      {"a style sheet colour for the panel alone",
       [](QWidget &panel) { panel.setStyleSheet(QStringLiteral("QWidget#panel { color: red; }")); }, {}},
  };
  for (const TColourCase &c : cases) {
    QWidget window;
    auto *panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("panel"));
    auto *row = new QHBoxLayout(panel);
    auto add = [&](QAbstractButton *button, const char *name, bool enabled) {
      button->setObjectName(QString::fromLatin1(name));
      button->setText(QString::fromLatin1(name));
      button->setEnabled(enabled);
      row->addWidget(button);
    };
    add(new QPushButton, "push", true);
    add(new QPushButton, "pushOff", false);
    add(new QCheckBox, "check", true);
    add(new QCheckBox, "checkOff", false);
    add(new QRadioButton, "radio", true);
    add(new QRadioButton, "radioOff", false);
    add(new QPushButton, "", true); // a button without text writes none: never reported
    c.Colour(*panel);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto problems = widgetfit::ButtonColourProblems(window);
    std::set<std::string> found;
    for (const std::string &problem : problems) {
      const size_t from = problem.find("panel/") + 6;
      found.insert(problem.substr(from, problem.find(':') - from));
    }
    EXPECT_EQ(found, c.Found) << c.What << ":" << widgetfit::Joined(problems);
  }
}

} // namespace
