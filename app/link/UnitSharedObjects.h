#pragma once
// The objects the link's threads share: the settings, the main-thread dispatch, the log, the
// prompt and the window notifications (all owned above the link), and, owned here, the serial
// port, the Modbus state, the six shared events, the two critical sections, the closing flag,
// the frame list and the worker threads with their pointers.
//
// The main window creates one of these at start-up and keeps it for the whole run; tests make
// their own with a loop dispatch and recorders.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ComPort.h"
#include "CriticalSection.h"
#include "Event.h"
#include "LinkInterfaces.h"
#include "MainThreadDispatch.h"
#include "UnitModbus.h"
#include "WindowNotifications.h"

class TCommonDatas;
class TLinkWorker;
class TRWThread;
class TPacketReadThread;
class TRWRegistersThread;
struct TSharedObjects;

// Time-outs and switches a link thread works with, copied from the settings when the thread
// is created.
struct TLinkTimings {
  int32_t ResponseTimeout = 0; // frame thread: wait for an answer per attempt
  int32_t ComPortTimeout = 0;  // frame thread: pause after a failed send
  int32_t SendAttempts = 0;    // frame thread: attempts per frame
  int32_t CycleReadDelay = 0;  // frame list wait; pause between repeats of a row
  int32_t TotalTimeout = 0;    // request time-out of one sequence row
  int32_t ReadAttempts = 0;    // attempts of a sequence row
  bool Quiet = false;          // logging is off

  static TLinkTimings From(const TCommonDatas &common);
};

// A worker thread of the link. It starts when Launch is called and ends by itself; what the
// original program did in a thread's destructor runs in Done, on the thread, after Execute.
// It runs on a system thread of its own or on one of the shared objects' workers, which run the
// frame threads and the command sequences one after another. The shared objects own every
// started thread until it has been joined.
class TLinkThread {
public:
  virtual ~TLinkThread();
  TLinkThread(const TLinkThread &) = delete;
  TLinkThread &operator=(const TLinkThread &) = delete;

  // Asks the thread to end at its next step, and wakes it from its waits and pauses.
  void Terminate();
  bool Terminated() const { return Terminated_.IsSet(); }
  // The connection the thread belongs to (TComPort::Connection): the port's when it was
  // created, or that of the link thread that created it. What it asks of the main thread runs
  // only while that connection lasts (TSharedObjects::Call and Post).
  uint32_t Connection() const { return Connection_; }
  // The connection of the link thread running on the calling thread; nothing on any other.
  static std::optional<uint32_t> RunningConnection();
  // Whether the end of the thread's connection ends it (EndLinkThreads). False for a thread
  // that ends by itself once what it waits for has ended with the connection.
  virtual bool EndsWithItsConnection() const { return true; }
  // Execute and Done have both run.
  bool Finished() const { return Finished_.load(); }
  // Waits at most ms (a negative ms: for ever) for Execute and Done to have run; true when they
  // have. Never from the thread itself.
  bool WaitFinished(int ms) const { return Ended_.WaitFor(ms); }
  // Waits for the thread to end (never from the thread itself).
  void Join();
  // The calling thread is the one running this thread's Execute or Done.
  bool IsCurrentThread() const { return RunningOn_.load() == std::this_thread::get_id(); }

protected:
  explicit TLinkThread(TSharedObjects &shared);
  // Hands the thread to the shared objects and starts it: on the worker, after every thread
  // handed to it before, or without one on a system thread of its own. Call with ThreadLock
  // held, once every field is set and the creator has stored its pointer to it. A thread that a
  // link thread told to end creates starts ended: the end of a connection terminates, under the
  // same lock, every thread it finds, so nothing of an ending connection goes on without it.
  static void Launch(const std::shared_ptr<TLinkThread> &thread, TLinkWorker *worker = nullptr);
  virtual void Execute() = 0;
  virtual void Done() {}
  // Waits up to ms for the event; false on a time-out and as soon as the thread is terminated
  // (Terminate wakes the event waited on, whichever it is).
  bool Await(const TEvent &event, int ms) const;
  // Waits up to ms for the other link thread to have run Execute and Done, as Await does.
  bool AwaitFinished(const TLinkThread &other, int ms) const { return Await(other.Ended_, ms); }
  // Pauses ms; false when the thread was terminated meanwhile (it returns at once then).
  bool Pause(int ms) const;

  TSharedObjects &Shared;

private:
  friend class TLinkWorker;
  void Run();

  TEvent Terminated_{false}; // set by Terminate; a pause waits on it
  mutable std::mutex WaitLock_;
  mutable const TEvent *Waiting_ = nullptr; // the event Await waits on, under WaitLock_
  std::atomic<bool> Finished_{false};
  std::atomic<std::thread::id> RunningOn_{};
  const uint32_t Connection_;
  TEvent Ended_{false};
  std::thread Thread_; // a thread of its own only
};

// One system thread that runs link threads one after another, in the order they were handed to
// it. The shared objects keep two: every frame thread runs on the frame worker and every command
// sequence on the sequence worker, so the link starts no system thread per frame or sequence.
// The worker's thread starts with the first link thread handed to it and lives until Stop.
class TLinkWorker {
public:
  TLinkWorker() = default;
  ~TLinkWorker() { Stop(); }
  TLinkWorker(const TLinkWorker &) = delete;
  TLinkWorker &operator=(const TLinkWorker &) = delete;

  void Run(std::shared_ptr<TLinkThread> thread);
  // Runs what was handed over, then ends the worker's thread and joins it (not from the
  // worker's own thread). A link thread handed over later starts it again.
  void Stop();

private:
  void Loop();

  std::mutex StopLock_; // one Stop at a time
  std::mutex Lock_;
  std::condition_variable Wake_;
  std::deque<std::shared_ptr<TLinkThread>> Queue_;
  bool Running_ = false;  // Thread_ was started and not yet joined
  bool Stopping_ = false; // the loop ends once the queue is empty
  std::thread Thread_;
};

// Every started link thread, kept until joined.
class TLinkThreadList {
public:
  // Adds the thread, after joining and dropping those that have finished: the list holds no
  // more than the threads that run, however long the link runs.
  void Add(std::shared_ptr<TLinkThread> thread);
  // Joins and drops the threads that have finished.
  void JoinFinished();
  // Joins and drops every thread except the calling one.
  void JoinAll();
  // Asks every thread the end of a connection ends to end (TLinkThread::EndsWithItsConnection).
  void TerminateThoseEndingWithTheConnection();
  // Asks every thread to end.
  void TerminateAll();
  size_t Count() const;

private:
  mutable std::mutex Lock_;
  std::vector<std::shared_ptr<TLinkThread>> Threads_;
};

// What the facade and the device state hook into the sequences.
struct TLinkHooks {
  // On the main thread, after each good read reply of a sequence row; the argument is the
  // row's register. The dispatcher reads the reply from ModBus and honours HandleResponses.
  std::function<void(uint16_t replyRegister)> DispatchResponse;
  // On the main thread, when a sequence of the connect chain has ended: the next steps.
  std::function<void()> GetMapsInfo;           // after "GetVersionInfo"
  std::function<void()> GetInitialInformation; // after "GetMapsInfo"
  // On the main thread, after the driver confirmed a write row of a sequence (its echo came).
  // A slave address returned is the one the rest of the sequence is sent to.
  std::function<std::optional<uint8_t>(const TRWmbrReg &row)> WriteConfirmed;
};

struct TSharedObjects {
  TSharedObjects(TCommonDatas &commonDatas, IMainThreadDispatch &dispatch, ILogSink &log, IPrompt &prompt,
                 IWindowNotifications &window);
  // Stops and joins every link thread (StopThreads) and closes the port. On the main thread the
  // dispatch is shut down first, so no thread waits for the main thread meanwhile.
  ~TSharedObjects();
  TSharedObjects(const TSharedObjects &) = delete;
  TSharedObjects &operator=(const TSharedObjects &) = delete;

  TCommonDatas &CommonDatas;
  IMainThreadDispatch &Dispatch;
  ILogSink &Log;
  IPrompt &Prompt;
  IWindowNotifications &Window;

  TComPort SerialPort;
  TModBus ModBus;
  TLinkHooks Hooks; // set before the first sequence starts; the chain steps go to ModBus

  // The shared events, in their state right after start-up.
  TEvent EventPortStringName{false};    // a reply passed every check
  TEvent EventResponseStored{false};    // the value of a read reply is stored
  TEvent EventFrameThreadIdle{true};    // no frame thread runs
  // The frame list may be changed exactly while no frame thread runs (the list keeps its own
  // lock for each change): one event serves under both names.
  TEvent &EventFrameListFree = EventFrameThreadIdle;
  TEvent EventSequenceIdle{true};       // no command sequence runs
  TEvent EventReadPortThreadDone{false}; // the port reader thread has ended

  // The link's locks, always taken in this order: RequestLock, then ThreadLock, then those of
  // the thread list and of a single thread, then the port's (their order is written in
  // TComPort). None of them is taken while a later one is held.
  TCriticalSection RequestLock; // around submitting a command sequence
  TCriticalSection ThreadLock;  // around the worker-thread pointers

  std::atomic<bool> AppClosing{false};

  TFrameList FrameList;

  // Worker-thread pointers: set by the creator and cleared by the thread at its end, both
  // under ThreadLock. They share the threads with Threads, which joins them. The frame thread
  // needs none: EventFrameThreadIdle tells whether one runs.
  std::shared_ptr<TRWRegistersThread> RWRegistersThread;
  std::shared_ptr<TRWRegistersThread> PrevRWRegistersThread;
  std::shared_ptr<TPacketReadThread> PacketReadThread; // the program read-back
  TLinkThreadList Threads;
  TLinkWorker FrameWorker;    // runs the frame threads, one after another
  TLinkWorker SequenceWorker; // runs the command sequences, one after another

  // Posts fn to the main thread; it does not run once these objects are gone, nor when it was
  // posted by a link thread whose connection has ended by then (TLinkThread::Connection).
  void Post(std::function<void()> fn);
  // Runs fn on the main thread and waits for it; false when fn did not run: the dispatch is
  // shutting down, or the calling link thread's connection has ended.
  bool Call(std::function<void()> fn);
  // The same for what a link thread hands back to the window whatever became of its
  // connection (a page it greyed out is enabled again); false only when shutting down.
  bool CallWhateverTheConnection(std::function<void()> fn);

  // The link's part of the end of a connection, the same steps in the same order whatever the
  // reason (the main window's end of a connection does it between ending debugging and putting
  // its controls back): the connect chain ends; every link thread of the connection is ended
  // (EndLinkThreads); the port closes. The reason decides what is shown of it afterwards: after
  // the user's end nothing the connection's threads still report reaches the window (the
  // connection is disowned, and a read-back ends quietly); after any other end a read-back ends
  // with its result line and a sequence cut short shows that it failed.
  void EndConnection(TConnectionEnd reason);
  // Every link thread of the connection, whatever its kind (frame thread, command sequences,
  // debug polling, read-back), is asked to end and woken, and the sequences are let go, all
  // under ThreadLock. They are not waited for; whatever of theirs still runs finds itself
  // terminated and ends without sending, failing or taking a reply, and a thread one of them
  // starts afterwards starts ended. A read-back ending for a closing port is left to end by
  // itself, with its result line.
  void EndLinkThreads();
  // Shutdown of the link's threads: nothing they still report reaches the window (the
  // connection is disowned), every one of them is asked to end, then joined with the workers.
  void StopThreads();
  void JoinFinishedThreads() { Threads.JoinFinished(); }

private:
  // Runs fn on the main thread unless connection is given and has ended by then.
  bool CallFor(std::optional<uint32_t> connection, const std::function<void()> &fn);

  struct TLifeGuard {
    std::recursive_mutex Lock;
    bool Alive = true;
  };
  std::shared_ptr<TLifeGuard> Guard_ = std::make_shared<TLifeGuard>();
};
