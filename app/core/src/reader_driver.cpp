/*
 * Looks up the reader's rules file below the program's driver folder and starts the installer for
 * it with raised rights through pkexec. Installing needs the lookup to succeed first, and both
 * steps build their folder the same way.
 */
#include "hbx/app/reader_driver.h"

#include "hbx/platform/process.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace hbx::app {

namespace fs = std::filesystem;

namespace {

// Depth first, the entries of each folder in byte order of their names; links to folders are
// not followed, so a loop cannot hold the walk.
std::optional<fs::path> firstInNameOrder(const fs::path& folder, const fs::path& name)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The error_code overloads keep a missing or unreadable folder from throwing; the loop just
    // ends and the search goes on with the entries read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename().native() < b.path().filename().native(); });
    // With both a/x and x matching, a/x is returned, because "a" sorts before "x".
    for (const fs::directory_entry& e : entries) {
        if (!e.is_symlink(ec) && e.is_directory(ec)) {
            if (auto found = firstInNameOrder(e.path(), name))
                return found;
        } else if (e.path().filename() == name && e.is_regular_file(ec)) {
            return e.path();
        }
    }
    return std::nullopt;
}

std::string driverFolder(const QString& programFolder)
{
    // When neither source knows the folder the result stays empty, as a bare "/" prefix would
    // point at the root of the file system.
    const std::string base = programFolder.isEmpty() ? platform::programFolder() : programFolder.toStdString();
    return base.empty() ? std::string() : base + "/" + kReaderDriverFolder;
}

} // namespace

QString FindReaderRules(const QString& programFolder)
{
    const std::string folder = driverFolder(programFolder);
    if (folder.empty())
        return {};
    const std::optional<fs::path> found = firstInNameOrder(folder, kReaderRulesFile);
    return found ? QString::fromStdString(fs::absolute(*found).lexically_normal().string()) : QString();
}

bool InstallReaderDriver(const QString& programFolder)
{
    const QString rules = FindReaderRules(programFolder);
    if (rules.isEmpty())
        return false;
    std::error_code ec;
    // Absolute, because pkexec by default changes to the target user's home, where a relative path
    // would no longer resolve.
    const fs::path installer = fs::absolute(fs::path(driverFolder(programFolder)) / kReaderRulesInstaller, ec).lexically_normal();
    if (ec || !fs::is_regular_file(installer, ec))
        return false;
    return platform::startDetached({"pkexec", installer.string(), rules.toStdString()});
}

} // namespace hbx::app
