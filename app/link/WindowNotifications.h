#pragma once
// The main window's operations that the link calls: the connection, status polling and the
// status panel. Every operation runs on the main thread; worker threads reach them through
// the main-thread dispatch. The main window implements this; tests record the calls.
#include <string>

#include "LinkInterfaces.h"

// How a connection ends. Its end takes the same steps whatever the reason; the reason decides
// only what the user is shown.
enum class TConnectionEnd {
  UserDisconnect, // the user's Disconnect
  Quit,           // the application closes
  RefusedDriver,  // the connect chain found a driver it does not take (its hardware, its firmware)
  LinkLost,       // the link gave the line up, or the driver reported a communication error
  PortChange,     // the port's number changed while it was open
};
// The user ended it: the driver is told to end its debugging first, and nothing the
// connection's threads still report is shown (a read-back ends without its result line).
constexpr bool EndedByTheUser(TConnectionEnd reason) {
  return reason == TConnectionEnd::UserDisconnect || reason == TConnectionEnd::Quit;
}

class IWindowNotifications {
public:
  virtual ~IWindowNotifications() = default;

  // The link gave the line up: the connection ends (TSharedObjects::EndConnection) and the
  // connection controls go back to "not connected".
  virtual void ClosePortAndResetUi() = 0;
  // Refreshes the break-point controls of the debugger page (end of the connect chain).
  virtual void RefreshBreakPoints() = 0;
  // Switches the status-poll timer TimerGetState on or off.
  virtual void SetStatePolling(bool enabled) = 0;

  // shpState: the brush colour of the state shape.
  virtual void SetStateShapeColor(TColor color) = 0;
  // lblCommunicationState: its caption (read and written).
  virtual std::string CommunicationStateCaption() = 0;
  virtual void SetCommunicationStateCaption(const std::string &text) = 0;
  // lblCommunicationResult: caption and font colour; the label becomes visible.
  virtual void ShowCommunicationResult(const std::string &text, TColor color) = 0;
  // lblCommandsTransfered: its caption.
  virtual void SetCommandsTransferredCaption(const std::string &text) = 0;
  // lblPortConnected: its caption.
  virtual void SetPortConnectedCaption(const std::string &text) = 0;
  // btnConnectComPort: its caption.
  virtual void SetConnectButtonCaption(const std::string &text) = 0;
};
