/*
 * Lets one instance hold the lock for an id and has a second start bring the first to the front or
 * ask it to end. Start() tries the lock: with it, StartServer() listens for messages; without it,
 * SendToOther() may speak to the holder. Messages that pass Accepts() are queued to the thread of
 * mainThread_ and reach the hooks through HandleMessage(). Refused ones are tallied per account
 * under tallyLock_, so that a flood gives few records, and reach OnRefused either through
 * QueueRefusal() or later through the flush timer.
 */
#include "hbx/app/instance_manager.h"

#include "hbx/platform/account.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace hbx::app {

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(100);
// Tries after the first while waiting for another instance to end: about one second in all.
constexpr int kRetries = 10;

constexpr QLatin1String kBringToFront("bringtofront");
constexpr QLatin1String kStop("stop");

// The file name without its folder, so copies of the program in two folders share one id as long
// as their file names are equal.
QString defaultId()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// The group of the station's shared settings folder, read at each message (the administrator may
// change it); nothing when there is no such folder.
std::optional<gid_t> stationGroup(const std::string& folder)
{
    struct stat st{};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return st.st_gid;
}

// Falls back to the number, so a requester whose account no longer exists can still be told from
// others.
QString userName(uid_t uid)
{
    const std::optional<platform::AccountInfo> account = platform::accountById(uid);
    return account ? QString::fromStdString(account->name) : QString::number(uid);
}

QString groupName(gid_t gid)
{
    const std::string name = platform::groupName(gid);
    return name.empty() ? QString::number(gid) : QString::fromStdString(name);
}

InstanceRequester requesterOf(const platform::InstancePeer& peer)
{
    return {userName(peer.uid), qint64(peer.pid)};
}

} // namespace

// Id_ has to be declared before instance_ in the class, because instance_ is built from it.
// mainThread_ belongs to the thread that constructs the manager, and that is where the queued
// calls run.
InstanceManager::InstanceManager(QString id, platform::InstanceLockFolders folders)
    : Id_(id.isEmpty() ? defaultId() : std::move(id)),
      instance_(Id_.toStdString(), std::move(folders)),
      mainThread_(std::make_unique<QObject>())
{
}

// Flushes nothing: refusals still held back in the tallies are lost unless FlushRefusals(true) ran
// before.
InstanceManager::~InstanceManager() = default;

InstanceManager::StartResult InstanceManager::Start()
{
    // Set before the first Acquire(); LockRefusalText() names the same group when the account is
    // refused.
    instance_.StationGroup = stationGroup(StationFolder.toStdString());
    bool acquired = instance_.Acquire();
    // Only a held lock is worth waiting for; any other refusal ends the loop at once.
    for (int i = 0; !acquired && WaitForOther && instance_.refusal().kind == platform::LockRefusal::Held && i < kRetries;
         ++i) {
        std::this_thread::sleep_for(kRetryPause);
        acquired = instance_.Acquire();
    }
    if (acquired) {
        StartServer();
        return StartResult::Running;
    }
    // Nothing to bring to the front or to stop: no instance holds what keeps this one out.
    if (instance_.refusal().kind != platform::LockRefusal::Held)
        return StartResult::LockRefused;
    // Comes before any message or question, so an unattended start neither disturbs the other
    // instance nor waits for an answer.
    if (Unattended)
        return StartResult::OtherRunning;
    if (instance_.IsRunning()) {
        try {
            SendToOther(QString(kBringToFront));
        } catch (const std::exception&) {
            // The other instance is ending or not listening yet; this one ends all the same.
        }
        return StartResult::EndNow;
    }
    // Reached when the lock is held but IsRunning() says no. Without a hook the stop goes ahead
    // unasked.
    if (OnConfirmKill && !OnConfirmKill())
        return StartResult::EndNow;
    if (!StopOther())
        return StartResult::NotStopped;
    StartServer();
    return StartResult::Running;
}

// Asks the holder to end and tries the lock until it is free or StopWaitLimit has passed. True
// means this instance now holds the lock.
bool InstanceManager::StopOther()
{
    bool acquired = false;
    std::exception_ptr failure;
    // Works on this function's locals by reference, so OnWaitForStop must not return before the
    // wait has ended. An exception is kept in failure and thrown again below, in the caller's
    // thread, as the hook may run the wait elsewhere.
    const auto wait = [&] {
        try {
            const auto deadline = std::chrono::steady_clock::now() + StopWaitLimit;
            bool asked = false;
            // The lock is tried before the deadline is looked at, so even a limit of zero gives
            // one attempt.
            while (!(acquired = instance_.Acquire())) {
                if (!asked) {
                    try {
                        // Refused or taken, asked once; a refused one may still end meanwhile (its
                        // operator closes it).
                        SendToOther(QString(kStop));
                        asked = true;
                    } catch (const std::exception&) {
                        // Not listening (yet, or any more): asked again on the next round.
                    }
                }
                if (std::chrono::steady_clock::now() >= deadline)
                    return;
                std::this_thread::sleep_for(kRetryPause);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    };
    if (OnWaitForStop)
        OnWaitForStop(wait);
    else
        wait();
    if (failure)
        std::rethrow_exception(failure);
    return acquired;
}

// Describes the last Acquire() only. The texts are filled by one arg() call with all the values,
// so a \"%2\" inside a folder or user name is not taken for a place marker.
QString InstanceManager::LockRefusalText() const
{
    const platform::LockRefusal& r = instance_.refusal();
    switch (r.kind) {
    case platform::LockRefusal::NotStationAccount:
        return QCoreApplication::translate("InstanceManager",
                                           "This account may not start the program: only the station's accounts, the "
                                           "members of the group \u201C%1\u201D of \u201C%2\u201D, may")
            .arg(groupName(instance_.StationGroup.value_or(0)), StationFolder);
    case platform::LockRefusal::NotTheStations:
        return QCoreApplication::translate("InstanceManager",
                                           "The instance lock \u201C%1\u201D is not the station's: it belongs to user "
                                           "\u201C%2\u201D and group \u201C%3\u201D, and keeps the program from starting "
                                           "until an administrator removes it")
            .arg(QString::fromStdString(instance_.machineLockFile()), userName(r.owner), groupName(r.group));
    case platform::LockRefusal::None:
    case platform::LockRefusal::Held: break;
    }
    return {};
}

// Throws when the other instance cannot be reached, which both callers here expect; they do not
// use the result.
bool InstanceManager::SendToOther(const QString& msg)
{
    return platform::sendInstanceMessage(Id_.toStdString(), msg.toStdString());
}

// The same user may send any text, but only from the same program. Another user may only send the
// stop message, and must be in the station's group; a program that cannot be seen is let through
// here, since it may be hidden across accounts. Without a station group other users are always
// refused.
bool InstanceManager::Accepts(const QString& msg, const platform::InstancePeer& peer, uid_t self,
                              std::optional<gid_t> stationGroup)
{
    if (peer.uid == self)
        return peer.sameProgram;
    return msg == kStop && stationGroup && peer.inGroup(*stationGroup) && (peer.sameProgram || peer.programHidden);
}

// Call with the lock held, on the thread of mainThread_: the timer is its child and can be started
// and stopped only there.
void InstanceManager::StartServer()
{
    QObject* target = mainThread_.get();
    // The counts of refusals are recorded once due even when no further refusal comes to hand them on:
    // when the interval since the account's last record ends, not on a grid of its own.
    flushTimer_ = new QTimer(target);
    flushTimer_->setSingleShot(true);
    // A coarse timer may fire up to 5% early; the flush would then find the interval not yet over
    // and have to arm again.
    flushTimer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(flushTimer_, &QTimer::timeout, target, [this] { FlushRefusals(false); });
    const std::string station = StationFolder.toStdString();
    try {
        Server = std::make_unique<platform::InstanceServer>(
            Id_.toStdString(),
            [this, target, station](std::string payload, const platform::InstancePeer& peer) {
                const QString msg = QString::fromStdString(payload);
                if (!Accepts(msg, peer, ::geteuid(), stationGroup(station))) {
                    InstanceRefusal refusal;
                    // Only the two known texts are kept. For anything else the message stays empty
                    // and just its size is passed on, so a sender cannot put its own text into a
                    // record.
                    if (msg == kStop || msg == kBringToFront)
                        refusal.message = msg;
                    refusal.bytes = qsizetype(payload.size());
                    QueueRefusal(std::move(refusal), peer);
                    return false;
                }
                const InstanceRequester requester = requesterOf(peer);
                // Queued calls keep the order of arrival; once the manager is gone they are dropped.
                QMetaObject::invokeMethod(target, [this, msg, requester] { HandleMessage(msg, requester); },
                                          Qt::QueuedConnection);
                return true;
            },
            std::chrono::milliseconds(2000),
            // A connection that ended without its message is refused too: a flood is counted whole.
            [this](const platform::InstancePeer& peer, platform::InstanceDrop why) {
                InstanceRefusal refusal;
                refusal.dropped = why;
                QueueRefusal(std::move(refusal), peer);
            });
    } catch (const platform::InstanceNameTaken&) {
        // The locks are held here, so no instance holds the name: any account can take an abstract
        // name, and such a process must not keep the station's program from starting.
        Server.reset();
    }
}

// Hands on an account's first refusal at once, then holds back further ones until
// kRefusalRecordInterval has passed since its last record. Accounts are tallied apart, so one that
// floods does not delay another's record.
void InstanceManager::QueueRefusal(InstanceRefusal refusal, const platform::InstancePeer& peer)
{
    refusal.requester = requesterOf(peer);
    // The dropped case must be tested first: such a refusal has an empty message too and would
    // count as other.
    int& kind = refusal.dropped                ? refusal.kinds.unread
                : refusal.message == kStop     ? refusal.kinds.stop
                : refusal.message.isEmpty()    ? refusal.kinds.other
                                               : refusal.kinds.bringToFront;
    kind = 1;
    {
        const std::lock_guard hold(tallyLock_);
        const auto now = Now();
        const auto [at, first] = tallies_.try_emplace(peer.uid);
        RefusalTally& tally = at->second;
        // A new tally has no record behind it, so its lastRecord must not be compared.
        if (!first && now - tally.lastRecord < kRefusalRecordInterval) {
            tally.kinds.stop += refusal.kinds.stop;
            tally.kinds.bringToFront += refusal.kinds.bringToFront;
            tally.kinds.other += refusal.kinds.other;
            tally.kinds.unread += refusal.kinds.unread;
            tally.last = std::move(refusal);
            // Only the first one held back arms the timer; later ones leave lastRecord, and so the
            // due time, as it was. The call is queued because the timer lives on another thread
            // than this may be.
            if (++tally.unrecorded == 1)
                QMetaObject::invokeMethod(mainThread_.get(), [this] { ArmRefusalFlush(); }, Qt::QueuedConnection);
            return;
        }
        // This refusal stands for the held-back ones too: with 3 unrecorded the count is 4, and
        // the kinds add up to the same 4.
        refusal.count = tally.unrecorded + 1;
        refusal.kinds.stop += tally.kinds.stop;
        refusal.kinds.bringToFront += tally.kinds.bringToFront;
        refusal.kinds.other += tally.kinds.other;
        refusal.kinds.unread += tally.kinds.unread;
        tally.unrecorded = 0;
        tally.kinds = {};
        tally.lastRecord = now;
    }
    // Outside the lock, which guards the tallies alone.
    HandOnRefusal(std::move(refusal));
}

// Sets the timer to the earliest due time among accounts with held-back refusals, or stops it when
// there are none.
void InstanceManager::ArmRefusalFlush()
{
    if (flushTimer_ == nullptr)
        return;
    std::optional<std::chrono::steady_clock::time_point> due;
    std::chrono::steady_clock::time_point now;
    {
        const std::lock_guard hold(tallyLock_);
        now = Now();
        for (const auto& [uid, tally] : tallies_)
            if (tally.unrecorded > 0 && (!due || tally.lastRecord + kRefusalRecordInterval < *due))
                due = tally.lastRecord + kRefusalRecordInterval;
    }
    if (!due) {
        flushTimer_->stop();
        return;
    }
    // Rounded up so the timer never fires before the interval is over: 250.3 ms becomes 251. A
    // time already past becomes zero.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(*due - now, std::chrono::steady_clock::duration{}));
    flushTimer_->start(wait);
}

// Bounds the queue to the main thread: when kWaitingRefusals records wait there, further ones are
// only counted, and the next record delivered carries that number.
void InstanceManager::HandOnRefusal(InstanceRefusal refusal)
{
    if (waitingRefusals_ >= kWaitingRefusals) {
        ++notHandedOn_;
        return;
    }
    ++waitingRefusals_;
    QMetaObject::invokeMethod(
        mainThread_.get(),
        [this, refusal = std::move(refusal)]() mutable {
            --waitingRefusals_;
            // Read and zeroed in one step, so a count added by another thread meanwhile is not
            // lost.
            refusal.notHandedOn = notHandedOn_.exchange(0);
            if (OnRefused)
                OnRefused(refusal);
        },
        Qt::QueuedConnection);
}

// Records what is held back: with all false just the accounts whose interval is over, with true
// every one. Must run on the thread of mainThread_, as sendPostedEvents() requires; that call also
// runs messages still queued there.
void InstanceManager::FlushRefusals(bool all)
{
    // At the end, the refusals already on their way to this thread go first, in their order.
    if (all && mainThread_)
        QCoreApplication::sendPostedEvents(mainThread_.get(), QEvent::MetaCall);
    // Gathered under the lock and handed on after it, so that a slow hook does not block
    // QueueRefusal().
    std::vector<InstanceRefusal> due;
    {
        const std::lock_guard hold(tallyLock_);
        const auto now = Now();
        for (auto& [uid, tally] : tallies_) {
            if (tally.unrecorded == 0 || (!all && now - tally.lastRecord < kRefusalRecordInterval))
                continue;
            // The latest refusal gives the details; its own kinds, a single 1, are replaced by the
            // sums.
            due.push_back(tally.last);
            due.back().count = tally.unrecorded;
            due.back().kinds = tally.kinds;
            tally.unrecorded = 0;
            tally.kinds = {};
            tally.lastRecord = now;
        }
    }
    for (InstanceRefusal& refusal : due) {
        refusal.notHandedOn = notHandedOn_.exchange(0);
        if (OnRefused)
            OnRefused(refusal);
    }
    // Accounts whose interval is still running need the timer again.
    if (!all)
        ArmRefusalFlush();
}

// Other texts are ignored: Accepts() lets any through from the same user and program.
void InstanceManager::HandleMessage(const QString& msg, const InstanceRequester& requester)
{
    if (msg == kBringToFront) {
        if (OnBringToFront)
            OnBringToFront();
    } else if (msg == kStop) {
        if (OnStop)
            OnStop(requester);
    }
}

} // namespace hbx::app
