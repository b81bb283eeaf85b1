// The initialisation: defaults on every call, the library's own polyscan once, the parameter file,
// the symbology tables and the hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "context.h"

using namespace hbx::linear;

namespace {

std::filesystem::path write_file(const char *name, const char *text)
{
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

int freed = 0;
int set_up = 0;

} // namespace

TEST(LibraryInit, DefaultsPolyscanFileAndHooks)
{
    Context ctx;
    ctx.settings[kMinbars] = 3;
    ctx.settings.decorder[0] = 8;
    EXPECT_EQ(linear_init_ex(ctx, nullptr, {}), 0);
    EXPECT_EQ(ctx.settings[kMinbars], 25);   // the integers are reloaded every time
    EXPECT_EQ(ctx.settings.decorder[0], 8);  // the orders keep what was set
    ASSERT_TRUE(ctx.own_polyscan);
    EXPECT_EQ(ctx.current, ctx.own_polyscan.get());
    EXPECT_EQ(ctx.own_polyscan->capacity, 11);
    EXPECT_EQ(ctx.own_polyscan->slots[0].element_capacity, 4096);

    // A second call keeps the polyscan; a file of another format gives -2 with everything set up.
    Polyscan *own = ctx.own_polyscan.get();
    const auto path = write_file("hbx_linear_init_format5.ini", "[General]\nminbars=7\n[Version]\nfileformat=5\n[General]\npcsbars=4\n");
    Hooks hooks;
    hooks.keep_undecoded = [](const ScanRecord &) { return 1; };
    EXPECT_EQ(linear_init_ex(ctx, path.c_str(), hooks), -2);
    EXPECT_EQ(ctx.own_polyscan.get(), own);
    EXPECT_EQ(ctx.settings[kMinbars], 7); // met before the version line
    EXPECT_EQ(ctx.settings[kPcsbars], 8);
    EXPECT_TRUE(ctx.hooks.keep_undecoded);
    std::filesystem::remove(path);

    EXPECT_EQ(linear_init_ex(ctx, "/nonexistent/linear.ini", {}), -2);
    EXPECT_EQ(ctx.settings[kMinbars], 25);
    EXPECT_FALSE(ctx.hooks.keep_undecoded);

    const auto good = write_file("hbx_linear_init_good.ini", "[Version]\nfileformat=4\n[General]\nminbars=9\n");
    EXPECT_EQ(linear_init_ex(ctx, good.c_str(), {}), 0);
    EXPECT_EQ(ctx.settings[kMinbars], 9);
    std::filesystem::remove(good);
}

// A symbology whose tables cannot be set up makes the initialisation answer -3; the tables that
// were set up are released with the context.
TEST(LibraryInit, FailingTablesAndTheirRelease)
{
    SymbologyTable table = symbology_table();
    table[kCode39].init_tables = [] { return 0; };
    table[kCode39].free_tables = [] { ++freed; };
    table[kMsi].init_tables = [] { return 1; };
    freed = 0;
    {
        Context ctx(table);
        EXPECT_EQ(linear_init_ex(ctx, nullptr, {}), -3);
        EXPECT_TRUE(ctx.tables_ready[kCode39]);
        EXPECT_FALSE(ctx.tables_ready[kMsi]);
    }
    EXPECT_EQ(freed, 1);
}

// Every initialisation sets up every row again (DataBar forgets its character votes there), while
// each row's release still runs once, with the context.
TEST(LibraryInit, EveryCallSetsUpTheRowsAgain)
{
    SymbologyTable table = symbology_table();
    table[kCode93].init_tables = [] { return ++set_up, 0; };
    table[kCode93].free_tables = [] { ++freed; };
    set_up = freed = 0;
    {
        Context ctx(table);
        for (int call = 1; call <= 3; ++call) {
            EXPECT_EQ(linear_init_ex(ctx, nullptr, {}), 0);
            EXPECT_EQ(set_up, call);
        }
    }
    EXPECT_EQ(freed, 1);
}
