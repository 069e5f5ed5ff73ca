// The wizard: binding, page 0 and its lists, the page flow, Browse and its checks, updates to
// the simulated bootloader, the questions, closing under a worker and a lost link.
#include "WizardOnSim.h"

#include <grp.h>
#include <sstream>
#include <unistd.h>

#include "AsOtherUser.h"
#include "PseudoTerminal.h"
#include "SimFirmwareImage.h"

namespace {
// Settings for a simulated bootloader that speaks Modbus ASCII, with every other setting left at
// its default; the tests that open the link over USB start the simulator with these.
TSimBootloaderSettings AsciiBoot() {
  TSimBootloaderSettings s;
  s.Ascii = true;
  return s;
}
} // namespace

// ---- Binding ---------------------------------------------------------------------------------

TEST_F(WizardTest, AMissingLibraryEndsTheProgramWithItsMessageAndANonZeroCode) {
  // An empty temporary folder as the library folder, so the form finds no library to bind to.
  TTempFolder empty;
  MakeForm(empty.Path);
  EXPECT_FALSE(Form->Bound());
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Error");
  EXPECT_EQ(Prompt.Messages[0].Text, "File libportlyn.so does not exist. The utility will be closed.");
  EXPECT_EQ(Prompt.Messages[0].Icon, TBoxIcon::Error);
  // ExitCode holds a value only once the form has called its exit hook; the test needs the code to
  // be non-zero.
  ASSERT_TRUE(ExitCode.has_value());
  EXPECT_NE(*ExitCode, 0);
}

TEST_F(WizardTest, ALibraryMissingAnExportEndsTheProgramWithItsMessage) {
  // This folder holds a library that lacks one of the exports the form binds, so binding fails
  // after the file is found and gives the message that names the library as not matching.
  MakeForm(TVK_MISSING_EXPORT_DIR);
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0].Text, "The library libtarvolink.so does not match. The utility will be closed.");
  ASSERT_TRUE(ExitCode.has_value());
  EXPECT_NE(*ExitCode, 0);
}

// ---- Page 0 ----------------------------------------------------------------------------------

TEST_F(WizardTest, TheFirstPageListsModelsAddressesProtocolsAndBaudRates) {
  MakeForm();
  EXPECT_EQ(Form->windowTitle(), "Firmware update");
  // Button1 is Back, and the first page has nowhere to go back to.
  EXPECT_FALSE(Button("Button1")->isEnabled());
  EXPECT_EQ(Button("Button2")->text(), "Next >");
  QComboBox *models = Box("ComboBox1");
  ASSERT_EQ(models->count(), 5);
  EXPECT_EQ(models->itemText(0), "KOVA-Tovi");
  EXPECT_EQ(models->itemText(4), "KOVA-Cosk");
  EXPECT_EQ(models->currentIndex(), 0);
  EXPECT_TRUE(Radio("RadioButton1")->isChecked());
  // With USB checked (RadioButton1), all four RS-485 boxes (address, protocol, baud rate, framing)
  // start disabled.
  for (const char *name : {"ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6"}) EXPECT_FALSE(Box(name)->isEnabled());

  QComboBox *address = Box("ComboBox3");
  // 248 items: the placeholder at index 0, then addresses 1 to 247, each shown in hex and decimal,
  // so an item's index is its address.
  ASSERT_EQ(address->count(), 248);
  EXPECT_EQ(address->itemText(0), "- Device ID -");
  EXPECT_EQ(address->itemText(1), "0x01 / 1");
  EXPECT_EQ(address->itemText(247), "0xF7 / 247");
  QComboBox *baud = Box("ComboBox5");
  // 12 items: the placeholder, then eleven rates, from 600 to 128000 bps for model item 0.
  ASSERT_EQ(baud->count(), 12);
  EXPECT_EQ(baud->itemText(1), "600 bps");
  EXPECT_EQ(baud->itemText(11), "128000 bps");

  // Model item 2 shifts the rate list: the first rate becomes 1200 and the last 256000, twice the
  // ends shown for model item 0.
  models->setCurrentIndex(2);
  Form->ComboBox1Change();
  EXPECT_EQ(baud->itemText(1), "1200 bps");
  EXPECT_EQ(baud->itemText(11), "256000 bps");

  // click() rather than setChecked, so the radio button sends the same signals as a mouse click
  // and the four boxes are enabled.
  Radio("RadioButton2")->click();
  EXPECT_TRUE(Box("ComboBox4")->isEnabled());
  QComboBox *protocol = Box("ComboBox4");
  EXPECT_EQ(protocol->itemText(1), "Modbus RTU");
  // Protocol item 1 (Modbus RTU) gives four framing items, the placeholder and three 8-bit
  // settings; item 2 gives three, all 7-bit, as the next lines check.
  protocol->setCurrentIndex(1);
  Form->ComboBox4Change();
  QComboBox *framing = Box("ComboBox6");
  ASSERT_EQ(framing->count(), 4);
  EXPECT_EQ(framing->itemText(1), QString::fromUtf8("8-бит / EVEN / 1 STOP"));
  EXPECT_EQ(framing->itemText(3), QString::fromUtf8("8-бит / NONE / 2 STOP"));
  protocol->setCurrentIndex(2);
  Form->ComboBox4Change();
  ASSERT_EQ(framing->count(), 3);
  EXPECT_EQ(framing->itemText(2), QString::fromUtf8("7-бит / ODD / 1 STOP"));
}

TEST_F(WizardTest, TheRs485BoxesAndTheListsFollowTheirControlsHoweverTheyChange) {
  MakeForm();
  QRadioButton *usb = Radio("RadioButton1");
  QRadioButton *rs485 = Radio("RadioButton2");
  // Reads the enabled state of the four RS-485 boxes in a fixed order, so one comparison with
  // allOn or allOff checks them all.
  const auto rs485Boxes = [this] {
    std::vector<bool> enabled;
    for (const char *name : {"ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6"})
      enabled.push_back(Box(name)->isEnabled());
    return enabled;
  };
  const std::vector<bool> allOn(4, true), allOff(4, false);

  // Changed by the program with no click: the boxes must still follow the checked button.
  rs485->setChecked(true); // by the program
  EXPECT_EQ(rs485Boxes(), allOn);
  // The key clicks below reach the button only when the window is active and the button has focus,
  // so the test waits for activation before pressing any key.
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  usb->setFocus();
  QTest::keyClick(usb, Qt::Key_Down); // by the keyboard: the arrow checks the next button
  ASSERT_TRUE(rs485->isChecked());
  EXPECT_EQ(rs485Boxes(), allOn);
  // Up moves back to RadioButton1; the boxes must turn off again without a click.
  QTest::keyClick(rs485, Qt::Key_Up);
  ASSERT_TRUE(usb->isChecked());
  EXPECT_EQ(rs485Boxes(), allOff);
  // By an assistive tool, through the button's accessible action.
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(rs485);
  ASSERT_NE(accessible, nullptr);
  ASSERT_NE(accessible->actionInterface(), nullptr);
  const QStringList actions = accessible->actionInterface()->actionNames();
  // Whichever action the button's accessible interface offers, toggle if present, else press, is
  // run as a screen reader would run it.
  accessible->actionInterface()->doAction(actions.contains(QAccessibleActionInterface::toggleAction())
                                              ? QAccessibleActionInterface::toggleAction()
                                              : QAccessibleActionInterface::pressAction());
  // Lets the queued effects of the accessible action be delivered before the states are read.
  QCoreApplication::processEvents();
  ASSERT_TRUE(rs485->isChecked());
  EXPECT_EQ(rs485Boxes(), allOn);

  // The protocol and the model lists, changed without a click.
  Box("ComboBox4")->setCurrentIndex(2);
  EXPECT_EQ(Box("ComboBox6")->count(), 3);
  EXPECT_EQ(Box("ComboBox6")->itemText(1), QString::fromUtf8("7-бит / EVEN / 1 STOP"));
  // A model change by index alone must rebuild the rate list (1200 bps first for model item 1) and
  // leave one item in the framing list, while the RS-485 boxes stay enabled.
  Box("ComboBox1")->setCurrentIndex(1);
  EXPECT_EQ(Box("ComboBox5")->itemText(1), "1200 bps");
  EXPECT_EQ(Box("ComboBox6")->count(), 1);
  EXPECT_EQ(rs485Boxes(), allOn);
}

TEST_F(WizardTest, ThePortListFillsWhenItDropsDownAndAModelChangeEmptiesIt) {
  StartSim(AsciiBoot());
  // A second pseudo terminal linked into the port folder as COM7, next to the simulator's COM1.
  TPseudoTerminal second;
  ASSERT_TRUE(second.LinkAs(Ports.Path / "COM7"));
  MakeForm();
  QComboBox *ports = Box("ComboBox2");
  // Before the list is dropped down it holds only its placeholder.
  EXPECT_EQ(ports->count(), 1);
  ports->showPopup();
  ports->hidePopup();
  // Dropping the list down fills it: at least the placeholder, COM1 and COM7. The choice stays on
  // the placeholder, and the two ports are checked as the last two items.
  ASSERT_GE(ports->count(), 3);
  EXPECT_EQ(ports->currentIndex(), 0);
  EXPECT_EQ(ports->itemText(ports->count() - 2),
            QString::fromStdString((Ports.Path / "COM1").string()) + " VendorID: 0x0000 ProductID: 0x0000");
  EXPECT_TRUE(ports->itemText(ports->count() - 1).startsWith(QString::fromStdString((Ports.Path / "COM7").string())));
  // A model change empties the list back to its placeholder, so the ports are read again at the
  // next drop-down.
  Form->ComboBox1Change();
  EXPECT_EQ(ports->count(), 1);
  EXPECT_EQ(ports->itemText(0), "- Device COM port -");
}

TEST_F(WizardTest, EachMissingSettingGivesItsHintAndOpensNothing) {
  StartSim(AsciiBoot());
  MakeForm();
  // Next with no port chosen: the hint points at the port box, and nothing else is checked.
  Click("Button2");
  ASSERT_EQ(Prompt.Hints.size(), 1u);
  EXPECT_EQ(Prompt.Hints[0].Control, "ComboBox2");
  EXPECT_EQ(Prompt.Hints[0].Title, "Attention");
  EXPECT_EQ(Prompt.Hints[0].Text, "COM port not selected");

  PickPort((Ports.Path / "COM1").string());
  Radio("RadioButton2")->click();
  // The order in which Next reports missing RS-485 settings: address, protocol, framing, then baud
  // rate. Each press gives the hint for the first box still at its placeholder, and choosing item
  // 1 clears it.
  const std::vector<std::pair<const char *, const char *>> steps = {
      {"ComboBox3", "Device network address not selected"},
      {"ComboBox4", "Network protocol not selected"},
      {"ComboBox6", "Communication parameters not selected"},
      {"ComboBox5", "Baud rate not selected"},
  };
  for (const auto &[box, text] : steps) {
    Click("Button2");
    ASSERT_FALSE(Prompt.Hints.empty());
    EXPECT_EQ(Prompt.Hints.back().Control, box);
    EXPECT_EQ(Prompt.Hints.back().Text, text);
    Box(box)->setCurrentIndex(1);
    // Choosing the protocol refills the framing list, so its item 1 exists before the framing
    // step.
    if (std::string(box) == "ComboBox4") Form->ComboBox4Change();
  }
  // The loop fills the last box but presses Next no more, so the wizard must still be on page 0
  // with no link open.
  EXPECT_EQ(Form->CurrentPage(), 0);
  EXPECT_EQ(Form->LinkHandle(), nullptr);
}

TEST_F(WizardTest, ALineThatCannotBeOpenedGivesE002AndStaysOnTheFirstPage) {
  // A link to a path that does not exist, so the port is listed but opening the line fails.
  fs::create_symlink("/nonexistent/ttyX", Ports.Path / "COM3");
  MakeForm();
  PickPort((Ports.Path / "COM3").string());
  Click("Button2");
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Error E002");
  EXPECT_EQ(Prompt.Messages[0].Text, "Cannot connect to the target device.");
  EXPECT_EQ(Form->CurrentPage(), 0);
}

// A device the user may not open (a USB adapter's, of the group dialout, for a child dropped from
// root to nobody): E002 as before, and why on the error stream in the application's words, once
// however often Next is pressed.
TEST_F(WizardTest, ADeviceTheUserMayNotOpenIsToldOfOnTheErrorStreamOnce) {
  // Changing owners and becoming nobody needs root, and the device is given to the group dialout,
  // so the test skips without either.
  const group *dialout = getgrnam("dialout");
  if (!dialout || geteuid() != 0) GTEST_SKIP() << "needs root and a group dialout";
  // 0755 lets nobody reach the links in the port folder, so the refusal comes from the device
  // itself, not from the folder.
  ASSERT_EQ(::chmod(Ports.Path.c_str(), 0755), 0); // as a user's own folder is to that user
  TPseudoTerminal adapter;
  ASSERT_TRUE(adapter.LinkAs(Ports.Path / "COM65"));
  // The pseudo terminal's device becomes root:dialout with mode 0660, so nobody, outside that
  // group, may not open it.
  ASSERT_EQ(::chown(adapter.SlavePath().c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(::chmod(adapter.SlavePath().c_str(), 0660), 0);
  // RunAsNobody runs the lambda as the user nobody and gives back its string, or nothing when it
  // cannot switch users. The lambda therefore packs everything it saw into one report: the page,
  // each message box and the error stream.
  const auto answer = RunAsNobody([&] {
    std::ostringstream errors;
    TUpdaterEnvironment env;
    env.LibraryFolder = TVK_UPDATER_LIB_DIR;
    env.Prompt = &Prompt;
    // An exit hook that does nothing, so a failure cannot end the process that runs the form.
    env.ExitProcess = [](int) {};
    env.Errors = &errors;
    TForm1 form(env);
    form.show();
    QComboBox *ports = form.findChild<QComboBox *>("ComboBox2");
    ports->showPopup();
    ports->hidePopup();
    // Picks the item whose text starts with the COM65 link's path, so the test needs no fixed
    // index.
    for (int i = 1; i < ports->count(); ++i)
      if (ports->itemText(i).startsWith(QString::fromStdString((Ports.Path / "COM65").string()))) ports->setCurrentIndex(i);
    // Two presses: each one gives its own E002 box, and the expected report holds the error-stream
    // line only once.
    for (int press = 0; press < 2; ++press)
      QTest::mouseClick(form.findChild<QPushButton *>("Button2"), Qt::LeftButton);
    std::string report = "page " + std::to_string(form.CurrentPage()) + "\n";
    for (const auto &box : Prompt.Messages)
      report += box.Caption.toStdString() + ": " + box.Text.toStdString() + "\n";
    return report + "errors: " + errors.str();
  });
  if (!answer) GTEST_SKIP() << "needs root to run as another user";
  // The error-stream line names the port, the device the link leads to, and what to do about the
  // group.
  EXPECT_EQ(*answer, "page 0\nError E002: Cannot connect to the target device.\nError E002: Cannot connect to the target "
                     "device.\nerrors: COM65 (" + adapter.SlavePath() +
                         "): permission denied; add your user to the group dialout and log in again\n");
}

TEST_F(WizardTest, PagesGoForwardAndBackAndBackClosesTheLink) {
  StartSim(AsciiBoot());
  MakeForm();
  PickPort((Ports.Path / "COM1").string());
  Click("Button2");
  ASSERT_EQ(Form->CurrentPage(), 1);
  EXPECT_NE(Form->LinkHandle(), nullptr);
  EXPECT_TRUE(Button("Button1")->isEnabled());
  // USB: 115200 baud, 7E1, ASCII, LinkTiming 1000, RequestTimeout 2000.
  EXPECT_TRUE(Form->OpenedLink().Ascii);
  EXPECT_EQ(Form->OpenedLink().Baud, 115200u);
  EXPECT_EQ(Form->OpenedLink().DataBits, 7);
  EXPECT_EQ(Form->RequestTimeout(), 2000u);

  // Back from page 1 closes the link and disables Back again.
  Click("Button1");
  EXPECT_EQ(Form->CurrentPage(), 0);
  EXPECT_EQ(Form->LinkHandle(), nullptr);
  EXPECT_FALSE(Button("Button1")->isEnabled());

  Click("Button2"); // opens again
  ASSERT_EQ(Form->CurrentPage(), 1);
  // RadioButton4 picks the file method, so Next leads to page 2, where Next reads "Close".
  Radio("RadioButton4")->setChecked(true);
  Click("Button2");
  EXPECT_EQ(Form->CurrentPage(), 2);
  EXPECT_EQ(Button("Button2")->text(), "Close");
  Click("Button1");
  EXPECT_EQ(Form->CurrentPage(), 1);
  EXPECT_EQ(Button("Button2")->text(), "Next >");

  // The internet page has its place; with no lookup running, Timer1 gives Back again.
  Radio("RadioButton3")->setChecked(true);
  Click("Button2");
  EXPECT_EQ(Form->CurrentPage(), 3);
  EXPECT_FALSE(Button("Button1")->isEnabled());
  TVK_WAIT_UNTIL(Button("Button1")->isEnabled(), 5000);
  Click("Button1");
  EXPECT_EQ(Form->CurrentPage(), 1);
}

TEST_F(WizardTest, TheWindowCannotShrinkBelowItsFirstSize) {
  MakeForm();
  // The design's size, or larger where the font needs it for the texts of a page.
  const QSize first = Form->size();
  EXPECT_GE(first.width(), 492);
  EXPECT_GE(first.height(), 322);
  EXPECT_EQ(Form->minimumSize(), first);
  // One pixel less in width, then in height: each resize must leave the window at its first size.
  for (const QSize smaller : {QSize(first.width() - 1, first.height()), QSize(first.width(), first.height() - 1)}) {
    Form->resize(smaller);
    EXPECT_EQ(Form->size(), first);
  }
}

// ---- Browse ----------------------------------------------------------------------------------

TEST_F(WizardTest, BrowseShowsTheVersionsOfAGoodFileAndRefusesBadOnes) {
  StartSim(AsciiBoot());
  MakeForm();
  ToFilePageOverUsb();
  // The arguments after the size are the versions the file page shows: V1.0 and V2.15, as the
  // labels below check.
  const auto good = WriteFile("good.cbin", MakeImage(100, 1, 0, 2, 15));
  Browse(good);
  // The filter passed to the open dialog lists the image files first, then all files.
  EXPECT_EQ(Prompt.Filters.back(), QString::fromUtf8("Файл прошивки (*.cbin);;Все файлы (*)"));
  EXPECT_EQ(Find<QLineEdit>("Edit1")->text(), QString::fromStdString(good.string()));
  EXPECT_EQ(Label("Label6")->text(), "V1.0");
  EXPECT_EQ(Label("Label7")->text(), "V2.15");
  EXPECT_TRUE(Button("Button4")->isEnabled());
  EXPECT_TRUE(Find<QGroupBox>("GroupBox1")->isEnabled());
  EXPECT_TRUE(Prompt.Messages.empty());

  // Cancel: nothing changes.
  Prompt.FileToOpen.clear();
  Click("Button3");
  EXPECT_TRUE(Button("Button4")->isEnabled());

  // 32 bytes, too short to hold the signature: E004. The labels clear and Start (Button4) turns
  // off, but the path field keeps the previous file's text.
  auto shortFile = MakeImage(0);
  shortFile.resize(32);
  Browse(WriteFile("short.cbin", shortFile));
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Error E004");
  EXPECT_EQ(Prompt.Messages[0].Text, "Failed to get the file signature.");
  EXPECT_FALSE(Button("Button4")->isEnabled());
  EXPECT_EQ(Label("Label6")->text(), "");
  EXPECT_EQ(Find<QLineEdit>("Edit1")->text(), QString::fromStdString(good.string())) << "keeps its text";

  auto bad = MakeImage(10);
  // Flipping every bit of byte 12 breaks the signature while keeping the length, so the result is
  // E003 rather than E004.
  bad[12] ^= 0xFF;
  Browse(WriteFile("bad.cbin", bad));
  ASSERT_EQ(Prompt.Messages.size(), 2u);
  EXPECT_EQ(Prompt.Messages[1].Caption, "Error E003");
  EXPECT_EQ(Prompt.Messages[1].Text, "Invalid file signature.");
  EXPECT_FALSE(Button("Button4")->isEnabled());

  // A file that cannot be opened: no message, nothing open.
  Browse(Ports.Path / "missing.cbin");
  EXPECT_EQ(Prompt.Messages.size(), 2u);
  EXPECT_FALSE(Button("Button4")->isEnabled());
}

// A named pipe, a device and a file too large are refused at once, as a file that cannot be
// opened: no message, no image open. A pipe with no writer never holds the window.
TEST_F(WizardTest, BrowseRefusesWhatIsNoRegularImageFileWithoutWaiting) {
  StartSim(AsciiBoot());
  MakeForm();
  ToFilePageOverUsb();
  const auto pipe = Ports.Path / "pipe.cbin";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto large = Ports.Path / "large.cbin";
  WriteFile("large.cbin", MakeImage(100));
  // One byte over the limit, with the header left intact, so only the size can be the cause of the
  // refusal.
  fs::resize_file(large, MaxImageFileBytes + 1); // the header stays good
  const auto zeroLink = Ports.Path / "zero.cbin";
  // A link to a device, so a check that follows links sees the device behind the path.
  fs::create_symlink("/dev/zero", zeroLink);

  // Five refusals: a FIFO, a device, a link to that device, a file one byte too large, and a
  // directory (the port folder itself).
  for (const fs::path &path : {pipe, fs::path("/dev/zero"), zeroLink, large, Ports.Path}) {
    // Each case starts with a good image open, so the refusal must also clear what was open
    // before.
    Browse(WriteFile("good.cbin", MakeImage(100))); // a good file open before
    ASSERT_TRUE(Button("Button4")->isEnabled());
    Browse(path);
    // The streamed text is evaluated only when the expectation fails, that is, when Messages is
    // not empty, so index 0 is valid there.
    EXPECT_TRUE(Prompt.Messages.empty()) << path << ": " << Prompt.Messages[0].Caption.toStdString();
    EXPECT_FALSE(Button("Button4")->isEnabled()) << path;
    EXPECT_FALSE(Find<QGroupBox>("GroupBox1")->isEnabled()) << path;
    EXPECT_EQ(Label("Label6")->text(), "") << path;
  }
  // The largest file taken.
  fs::resize_file(large, MaxImageFileBytes);
  Browse(large);
  EXPECT_TRUE(Button("Button4")->isEnabled());
}

// ---- Updates ---------------------------------------------------------------------------------

TEST_F(WizardTest, AnUpdateOverUsbWritesTheImageAndShowsSuccess) {
  StartSim(AsciiBoot());
  MakeForm();
  ToFilePageOverUsb();
  const auto image = MakeImage(700);
  Browse(WriteFile("fw.cbin", image));
  // Button4 starts the update. The stub prompt answers the "Attention" question, and the test then
  // waits for the final box.
  Click("Button4");
  TVK_WAIT_UNTIL(!Prompt.Messages.empty(), 20000);
  ASSERT_EQ(Prompt.Questions.size(), 1u);
  EXPECT_EQ(Prompt.Questions[0].Caption, "Attention");
  EXPECT_EQ(Prompt.Questions[0].Icon, TBoxIcon::Warning);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Completed");
  EXPECT_EQ(Prompt.Messages[0].Text,
            "Software updating has been completed.\r\nYou can close the program and turn off the power of the device.");
  EXPECT_EQ(Prompt.Messages[0].Icon, TBoxIcon::Information);
  EXPECT_EQ(Label("FileProgressLabel")->text(), "SUCCESS");
  EXPECT_TRUE(Form->FileUpdateDone());
  // The simulator keeps only the body, the image after its first 33 bytes.
  EXPECT_EQ(Sim->AppliedBody(), std::vector<uint8_t>(image.begin() + 33, image.end()));
  auto *bar = Find<QProgressBar>("ProgressBar1");
  // For this 700-byte image the progress bar runs seven steps and ends full.
  EXPECT_EQ(bar->maximum(), 7);
  EXPECT_EQ(bar->value(), 7);
  for (const char *b : {"Button1", "Button2", "Button3", "Button4"}) EXPECT_TRUE(Button(b)->isEnabled()) << b;
}

// The image the simulated bootloader writes for itself, as a user tries it from the README: the
// file page shows its versions and the update asks only whether to start.
TEST_F(WizardTest, TheImageTheSimulatedBootloaderWritesUpdatesItOverUsb) {
  const TSimBootloaderSettings boot = AsciiBoot();
  StartSim(boot);
  MakeForm();
  ToFilePageOverUsb();
  // An image built from the simulator's own settings; the file page shows V1.0 and V2.0 for it.
  const auto image = SimFirmwareImage(boot);
  Browse(WriteFile("tvk-sim.cbin", image));
  EXPECT_EQ(Label("Label6")->text(), "V1.0");
  EXPECT_EQ(Label("Label7")->text(), "V2.0");
  Click("Button4");
  TVK_WAIT_UNTIL(!Prompt.Messages.empty(), 20000);
  ASSERT_EQ(Prompt.Questions.size(), 1u);
  EXPECT_EQ(Prompt.Questions[0].Caption, "Attention");
  EXPECT_EQ(Prompt.Messages[0].Caption, "Completed");
  EXPECT_EQ(Sim->AppliedBody(), std::vector<uint8_t>(image.begin() + 33, image.end()));
}

TEST_F(WizardTest, AnUpdateOverRs485RtuUsesTheChosenAddress) {
  TSimBootloaderSettings s;
  // Without Ascii the simulator speaks Modbus RTU, at address 247, which is address list item 247.
  s.Slave = 247;
  StartSim(s);
  MakeForm();
  PickPort((Ports.Path / "COM1").string());
  Radio("RadioButton2")->click();
  Box("ComboBox3")->setCurrentIndex(247);
  // Protocol item 1 is Modbus RTU; ComboBox4Change fills the framing list before ComboBox6 is set.
  Box("ComboBox4")->setCurrentIndex(1);
  Form->ComboBox4Change();
  Box("ComboBox6")->setCurrentIndex(3); // 8 bits, no parity, two stop bits
  Box("ComboBox5")->setCurrentIndex(9); // 115200 for model item 0
  Click("Button2");
  ASSERT_EQ(Form->CurrentPage(), 1);
  EXPECT_FALSE(Form->OpenedLink().Ascii);
  EXPECT_EQ(Form->OpenedLink().StopBits, 2);
  // The RTU link, opened with two stop bits and a LinkTiming of 20, unlike the 1000 of the USB
  // link.
  EXPECT_EQ(Form->OpenedLink().LinkTiming, 20u);
  Radio("RadioButton4")->setChecked(true);
  Click("Button2");
  const auto image = MakeImage(300);
  Browse(WriteFile("fw.cbin", image));
  Click("Button4");
  TVK_WAIT_UNTIL(!Prompt.Messages.empty(), 20000);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Completed");
  EXPECT_EQ(Sim->AppliedBody(), std::vector<uint8_t>(image.begin() + 33, image.end()));
}

TEST_F(WizardTest, NoToEitherQuestionChangesNothing) {
  auto s = AsciiBoot();
  s.FirmwareMajor = 2;
  // The image made by MakeImage(100) carries version 2.15, so with the simulator at 2.15 the
  // update asks a second question about the version.
  s.FirmwareMinor = 15; // the image's own version: the second question comes
  StartSim(s);
  MakeForm();
  ToFilePageOverUsb();
  Browse(WriteFile("fw.cbin", MakeImage(100)));

  // No to the first question: the worker ends having sent nothing to the device, and all four
  // buttons come back.
  Prompt.Answers = {false};
  Click("Button4");
  TVK_WAIT_UNTIL(!Form->WorkerRunning() && Prompt.Questions.size() == 1, 5000);
  EXPECT_TRUE(Sim->Requests().empty());
  for (const char *b : {"Button1", "Button2", "Button3", "Button4"}) EXPECT_TRUE(Button(b)->isEnabled()) << b;

  // Yes to the first question, no to the version question. Questions now holds three entries, the
  // third being the version warning, and only reads have reached the simulator, which never
  // entered boot.
  Prompt.Answers = {true, false};
  Click("Button4");
  TVK_WAIT_UNTIL(Prompt.Questions.size() == 3, 5000);
  EXPECT_EQ(Prompt.Questions[2].Caption, "Warning");
  EXPECT_EQ(Prompt.Questions[2].Text, "You already have the latest version of the firmware.\r\nDo you insist to continue?");
  TVK_WAIT_UNTIL(Button("Button4")->isEnabled(), 5000);
  for (const auto &r : Sim->Requests()) EXPECT_EQ(r.Function, 4) << "only the version reads";
  EXPECT_TRUE(Prompt.Messages.empty());
  EXPECT_FALSE(Sim->InBoot());
}

TEST_F(WizardTest, AFailedUpdateShowsItsErrorAndGivesTheButtonsBack) {
  auto s = AsciiBoot();
  // With a hardware major of 3 on the simulator the update ends in E016. After the box the buttons
  // come back, and neither SUCCESS nor a finished update is recorded.
  s.HardwareMajor = 3;
  StartSim(s);
  MakeForm();
  ToFilePageOverUsb();
  Browse(WriteFile("fw.cbin", MakeImage(100)));
  Click("Button4");
  TVK_WAIT_UNTIL(!Prompt.Messages.empty(), 5000);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Error E016");
  EXPECT_EQ(Prompt.Messages[0].Icon, TBoxIcon::Error);
  TVK_WAIT_UNTIL(Button("Button4")->isEnabled(), 5000);
  EXPECT_EQ(Label("FileProgressLabel")->text(), "");
  EXPECT_FALSE(Form->FileUpdateDone());
}

TEST_F(WizardTest, ClosingTheWindowStopsAndJoinsARunningWorker) {
  auto s = AsciiBoot();
  s.NeverEnterBoot = true; // the worker sits in its boot polls
  StartSim(s);
  // Real waits: 2 s before each of its polls, so the worker is surely still polling when the
  // window closes (at the usual pace all of them take some 300 ms).
  MakeForm(TVK_UPDATER_LIB_DIR, 1);
  ToFilePageOverUsb();
  Browse(WriteFile("fw.cbin", MakeImage(100)));
  Click("Button4");
  // Five requests seen means the worker is in its boot polls, which never succeed here.
  TVK_WAIT_UNTIL(Sim->Requests().size() >= 5, 5000);
  EXPECT_TRUE(Form->WorkerRunning());
  // close() returns only after the worker was stopped and joined, so the state is checked at once,
  // without waiting; no box may be shown, and the link is closed.
  Form->close();
  EXPECT_FALSE(Form->WorkerRunning());
  EXPECT_EQ(Form->LinkHandle(), nullptr);
  EXPECT_TRUE(Prompt.Messages.empty());
}

TEST_F(WizardTest, ALostLinkShowsE001AndEndsTheProgramWithANonZeroCode) {
  StartSim(AsciiBoot());
  MakeForm();
  PickPort((Ports.Path / "COM1").string());
  Click("Button2");
  ASSERT_EQ(Form->CurrentPage(), 1);
  // Destroying the simulator takes the line away; the form has to notice on its own within ten
  // seconds, show E001 once and call its exit hook.
  Sim.reset(); // unplugged
  TVK_WAIT_UNTIL(ExitCode.has_value(), 10000);
  EXPECT_NE(*ExitCode, 0);
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Error E001");
  EXPECT_EQ(Prompt.Messages[0].Text, "Lost connection to device.\r\nThe utility will be closed.");
}
