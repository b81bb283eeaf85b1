// The lookup table's CSV import against the sqlite3 shell's own ".import" of the same file into the
// same kind of table: a generated product table of 100,000 rows and 10 columns, some cells quoted.
// Prints our time over the shell's.
//
// And the import's bounds: a file of lines at the bounds (1000 cells, 1 MiB a line) stays within the
// import's stated memory, and a file of zero bytes (one endless cell, as a file of /proc reads) is
// refused after its first 64 KiB, whatever its size. Each reports the growth of the process's peak
// memory ("peak_growth_MiB"); run each alone (--benchmark_filter) for that figure to be its own.
#include "hbx/app/lookup_table.h"
#include "hbx/platform/process.h"

#include "bench_common.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 10;

struct Files {
    QTemporaryDir dir;
    QString csv = dir.filePath(QStringLiteral("products.csv"));
    QString ours = dir.filePath(QStringLiteral("lookup.sqlite"));
    QString shell = dir.filePath(QStringLiteral("shell.sqlite"));

    Files()
    {
        QByteArray text = "gtin";
        for (int c = 1; c < kColumns; ++c)
            text += ",field" + QByteArray::number(c);
        text += '\n';
        for (int r = 0; r < kRows; ++r) {
            text += QByteArray::number(5012345000000LL + r).rightJustified(14, '0');
            for (int c = 1; c < kColumns; ++c) {
                if (c % 4 == 0)
                    text += ",\"Item " + QByteArray::number(r) + ", size " + QByteArray::number(c) + '"';
                else
                    text += ',' + QByteArray::number(r * 31 + c);
            }
            text += '\n';
        }
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(csv));
    }
};

Files& files()
{
    static Files f;
    return f;
}

void BM_import(benchmark::State& state)
{
    const hbx::app::DMLookup db(files().ours);
    for (auto _ : state)
        db.ImportCSV(files().csv, true, u',', u'"');
    if (db.RowCount() != kRows)
        state.SkipWithError("rows missing");
}

// The shell drops and makes the table itself, so that each run starts as ours does.
void BM_sqlite3_shell_import(benchmark::State& state)
{
    const std::string path = QFile::encodeName(files().shell).toStdString();
    const std::string csv = QFile::encodeName(files().csv).toStdString();
    for (auto _ : state) {
        const auto r = hbx::platform::runProcess(
            {"sqlite3", path, "drop table if exists lookup", ".import --csv " + csv + " lookup"});
        if (!r.started || r.exitStatus != 0) {
            state.SkipWithError("sqlite3 shell failed or missing");
            break;
        }
    }
}

// Apart from files(), whose making would raise the peak before these run.
const QTemporaryDir& boundsDir()
{
    static const QTemporaryDir dir;
    return dir;
}

double peakMiB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Imports file, counting refusals; the peak memory's growth over the runs.
void importCounting(benchmark::State& state, const QString& db, const QString& file, bool hasHeader)
{
    const hbx::app::DMLookup lookup(db);
    const double before = peakMiB();
    int refused = 0;
    for (auto _ : state) {
        try {
            lookup.ImportCSV(file, hasHeader, u',', u'"');
        } catch (const hbx::app::LookupError&) {
            ++refused;
        }
    }
    state.counters["peak_growth_MiB"] = peakMiB() - before;
    state.counters["refused"] = refused;
}

// 64 lines of 1000 cells of 1,040 bytes each, a line just under 1 MiB; the first names the columns.
void BM_import_lines_at_the_bounds(benchmark::State& state)
{
    static const QString csv = [] {
        const QString name = boundsDir().filePath(QStringLiteral("wide.csv"));
        QByteArray line;
        for (int c = 0; c < 1000; ++c)
            line += (c > 0 ? "," : "") + QByteArray::number(c).rightJustified(1040, 'a');
        line += '\n';
        QFile f(name);
        if (f.open(QIODevice::WriteOnly))
            for (int r = 0; r < 64; ++r)
                f.write(line);
        return name;
    }();
    importCounting(state, boundsDir().filePath(QStringLiteral("wide.sqlite")), csv, true);
}

// A sparse file of state.range(0) MiB of zero bytes: one cell without end.
void BM_import_file_of_zero_bytes(benchmark::State& state)
{
    const QString csv = boundsDir().filePath(QStringLiteral("zeros-%1.csv").arg(state.range(0)));
    QFile f(csv);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(state.range(0)) << 20)) {
        state.SkipWithError("cannot make the file");
        return;
    }
    f.close();
    importCounting(state, boundsDir().filePath(QStringLiteral("zeros.sqlite")), csv, false);
}

BENCHMARK(BM_import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_import_lines_at_the_bounds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_import_file_of_zero_bytes)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sqlite3_shell_import)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const auto r = reporter.ratio("BM_import/iterations:3", "BM_sqlite3_shell_import/iterations:3"))
        std::printf("lookup import time / sqlite3 shell .import: %.2f\n", *r);
    benchmark::Shutdown();
    return 0;
}
