// The programs a GUI test starts run apart from the rest of the machine. The program keeps one
// instance a machine (a lock in /run/lock and an abstract socket); a jexgui open in another checkout
// or in an operator's session would otherwise keep the tests' own from starting. So every program
// a test process starts joins namespaces of that test process: a mount namespace with an empty
// tmpfs on /run, and a network namespace (abstract sockets belong to it) with only its loopback.
// Programs of one test process share them, so that a test may start two instances that meet.
#pragma once

#include <QProcess>
#include <QString>

namespace hbx::gui {

// Empty when programs run apart; else why they cannot (made at the first call, then kept).
// As root the namespaces are the machine's own kind; otherwise a user namespace of this account
// holds them, where the kernel allows one.
const QString& apartFailure();

// The program the process starts next joins the test process's namespaces (the process runs on the
// machine as before when apartFailure() is not empty).
void runApart(QProcess& process);

} // namespace hbx::gui
