#pragma once
// What the link needs of the windows above it. The main window and the log window implement
// these; tests implement them with recorders. Nothing here knows of any GUI toolkit.
#include <cstdint>
#include <string>

// Line kinds of the communication log.
enum class TLogKind : int { Sent = 0, Received = 1, Error = 2, Text = 3, Plain = 4 };

// The communication log. AddLine may be called from any thread: the line is stored at once
// and shown when the main thread gets to it (the log window's posted message).
class ILogSink {
public:
  virtual ~ILogSink() = default;
  virtual void AddLine(TLogKind kind, const std::string &text) = 0;
};

// Message boxes and questions with their exact texts. Called on the main thread only.
class IPrompt {
public:
  virtual ~IPrompt() = default;
  virtual void ShowMessage(const std::string &text) = 0;
  virtual bool AskYesNo(const std::string &text) = 0;
};

// A colour as the status controls show it.
struct TColor {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const TColor &, const TColor &) = default;
};

inline constexpr TColor ColorGreen{0, 255, 0};
inline constexpr TColor ColorRed{255, 0, 0};
inline constexpr TColor ColorYellow{255, 255, 0};
inline constexpr TColor ColorSilver{192, 192, 192};
inline constexpr TColor ColorWhite{255, 255, 255};

// The window's controls as the device state shows itself on them: each call names a control
// by its object name and sets one property. Runs on the main thread. The main window finds
// the control by name; tests record the calls.
class IWindowControls {
public:
  virtual ~IWindowControls() = default;
  virtual void SetText(const std::string &control, const std::string &text) = 0;
  virtual void SetColor(const std::string &control, TColor color) = 0;
  virtual void SetVisible(const std::string &control, bool visible) = 0;
  virtual void SetEnabled(const std::string &control, bool enabled) = 0;
  virtual void SetPosition(const std::string &control, int position) = 0; // sliders, up-downs
  virtual void SetChecked(const std::string &control, bool checked) = 0;  // check and radio buttons
  virtual void SetItemIndex(const std::string &control, int index) = 0;   // combo boxes
};
