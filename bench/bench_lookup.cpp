// The lookup table's CSV import against the sqlite3 shell's own ".import" of the same file into the
// same kind of table: a generated product table of 100,000 rows and 10 columns, some cells quoted.
// Prints our time over the shell's.
#include "hbx/app/lookup_table.h"
#include "hbx/platform/process.h"

#include "bench_common.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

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

BENCHMARK(BM_import)->Unit(benchmark::kMillisecond)->Iterations(3);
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
