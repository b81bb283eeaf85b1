// One instance of the program per station, and the messages "bringtofront" and "stop" between
// instances.
//
// The locks are platform::OnlyInstance's (held from a successful Start until the manager is
// destroyed); the messages travel over platform::InstanceServer. Messages reach the handlers on the
// thread that made the manager (the main thread), in the order they arrived, and only from peers
// Accepts lets through; the others are refused and told so. The handler of "stop" learns who asked,
// and the handler of refusals who was refused, for the audit log.
#pragma once

#include "hbx/platform/instance_channel.h"
#include "hbx/platform/only_instance.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class QTimer;

namespace hbx::app {

// Who asked this instance to stop.
struct InstanceRequester {
    QString user; // the account's name, or its number when the password database has no entry
    qint64 pid = 0;
};

// What the refusals a count stands for were.
struct InstanceRefusedKinds {
    int stop = 0;
    int bringToFront = 0;
    int other = 0;  // messages of any other text
    int unread = 0; // connections that ended without a whole message
};

// A message the instance refused, and who sent it; or a count of refusals from one account.
struct InstanceRefusal {
    // "stop" or "bringtofront"; empty for any other text, which is not handed on (it is another
    // process's, of up to 8 KiB).
    QString message;
    qsizetype bytes = 0; // the message's length
    // Set for a connection that ended without a whole message (message empty, bytes 0).
    std::optional<platform::InstanceDrop> dropped;
    InstanceRequester requester;
    // The refusals from the requester's account this stands for: 1 for a refusal of its own; more
    // for those since the account's last record, this one (the last of them) included.
    int count = 1;
    InstanceRefusedKinds kinds; // what the count's refusals were, this one included
    // Refusals before this one that were not handed on one by one: too many waited at once.
    int notHandedOn = 0;
};

class InstanceManager {
public:
    // id empty: the program's file name.
    explicit InstanceManager(QString id = {},
                             platform::InstanceLockFolders folders = platform::InstanceLockFolders::standard());
    ~InstanceManager(); // stops the server, then frees the locks
    InstanceManager(const InstanceManager&) = delete;
    InstanceManager& operator=(const InstanceManager&) = delete;

    // Wait about one second for a running instance to end before deciding (a login relaunch
    // starts while the instance that started it still ends).
    bool WaitForOther = false;
    // No operator: another running instance is left alone, whatever its session.
    bool Unattended = false;
    // How long a stopped instance may take to free the locks: it ends its engine's threads first,
    // and a calibration among them may run for a while.
    std::chrono::milliseconds StopWaitLimit{30000};
    std::function<void()> OnBringToFront;
    // Asked before another session's instance is stopped; true goes on.
    std::function<bool()> OnConfirmKill;
    std::function<void(const InstanceRequester&)> OnStop;
    // Called in the main thread for refused messages, in order: for each account's first one, and
    // then at most once each kRefusalRecordInterval for the ones since (a count, handed on with the
    // next refusal after the interval, by a timer when the interval since the account's last record
    // ends, or by FlushRefusals), so that no account can
    // fill the disk or bury the audit log. At most kWaitingRefusals wait for the main thread at
    // once; the ones beyond are counted in the next that is handed on.
    std::function<void(const InstanceRefusal&)> OnRefused;
    static constexpr int kWaitingRefusals = 32;
    static constexpr std::chrono::seconds kRefusalRecordInterval{60};
    // The clock of the interval (tests step it).
    std::function<std::chrono::steady_clock::time_point()> Now = std::chrono::steady_clock::now;
    // In the main thread: hands the counts that are due on to OnRefused, or every count waiting
    // (all: at the end, so that the record holds every refusal).
    void FlushRefusals(bool all);
    // Runs wait, which blocks until the stopped instance has gone or the limit has passed (start-up:
    // behind the busy window). Unset: wait runs on the calling thread.
    std::function<void(const std::function<void()>& wait)> OnWaitForStop;
    // The station's shared settings folder: its group is the station's accounts, whose instances
    // may stop this one, and who alone may hold the machine lock (read at Start). Empty: no other
    // account may stop it, and every account may hold the lock.
    QString StationFolder;

    enum class StartResult {
        Running,     // this is the one instance; the server runs unless its name was taken (Serving)
        EndNow,      // another instance runs (brought to the front, or the operator declined): exit 0
        NotStopped,  // another session's instance did not end: "Failed to stop other instance"
        OtherRunning, // Unattended, and another instance runs: nothing was sent to it
        LockRefused  // no instance, but this one may not run: LockRefusalText says why
    };
    // Throws std::runtime_error when a lock or the server fails for another reason than another
    // instance.
    StartResult Start();
    // After LockRefused: this account is not one of the station's, or the machine lock's file is not
    // the station's (it names the file, its owner and its group).
    QString LockRefusalText() const;
    // Sends msg to the running instance: true when it took the message, false when it refused it.
    // Throws std::runtime_error on failure.
    bool SendToOther(const QString& msg);

    const QString& Id() const { return Id_; }
    // False after a Start that got the locks while another process held the server's name: this
    // instance runs, but no message reaches it.
    bool Serving() const { return Server != nullptr; }

    // Whether an instance running as the account self obeys msg from peer. Its own account's
    // messages count only from this program's file (a process that merely bears the name may not
    // stop the station). Another account may only ask it to stop, and only as one of the station's
    // accounts (its credentials hold stationGroup, the group of StationFolder); its program must be
    // ours where it can be seen (an instance running as root sees every process's).
    static bool Accepts(const QString& msg, const platform::InstancePeer& peer, uid_t self,
                        std::optional<gid_t> stationGroup);

private:
    // Asks the running instance to stop and waits for its locks; true once they are held here.
    bool StopOther();
    void StartServer();
    void HandleMessage(const QString& msg, const InstanceRequester& requester);
    // On the server's thread: hands the refusal to the main thread, or counts it.
    void QueueRefusal(InstanceRefusal refusal, const platform::InstancePeer& peer);
    // In the main thread: the timer set for the earliest count that is due.
    void ArmRefusalFlush();
    void HandOnRefusal(InstanceRefusal refusal);

    QString Id_;
    platform::OnlyInstance instance_;
    std::unique_ptr<QObject> mainThread_; // queued calls to the handlers run in its thread
    std::atomic<int> waitingRefusals_{0};
    std::atomic<int> notHandedOn_{0};
    // Each refused account's last record and the refusals since, the last of them kept.
    struct RefusalTally {
        std::chrono::steady_clock::time_point lastRecord;
        int unrecorded = 0;
        InstanceRefusedKinds kinds; // of the unrecorded ones
        InstanceRefusal last;
    };
    QTimer* flushTimer_ = nullptr; // a child of mainThread_
    std::mutex tallyLock_;
    std::map<uid_t, RefusalTally> tallies_;
    std::unique_ptr<platform::InstanceServer> Server; // last: stopped before the rest goes
};

} // namespace hbx::app
