// What scripts see of the scan: a fresh Lua table per call, holding everything a scan file holds
// (reader record, times, platform, version, codes with their messages, outlines, verification,
// parameter trees and plug-in results, user data) and the unit setting. Changing it changes nothing
// here. Parameter trees are turned into tables only when a script first reads them.
#pragma once

#include "code.h"
#include "user_data.h"

#include <hbx/decmgr.h>
#include <lua.hpp>

#include <cstdint>
#include <span>

namespace hbx::decmgr {

struct ScanView {
    hbxr_info reader{};                // all zero before a reader record is set
    std::span<const uint16_t> image;   // reader.width x reader.height, row-major; empty: none
    int64_t scan_time = 0;
    TDecMgrPlatformInfo platform{};
    TDecMgrVersion version{};          // of the software that made the scan
    bool metric = true;
    std::span<const Code> codes;
    const UserData *user_data = nullptr;
};

// Pushes the scan table.
void push_scan(lua_State *L, const ScanView &scan);
// Pushes scan.codes[index + 1] of the scan table at scan_index (nil when there is none).
void push_code(lua_State *L, int scan_index, int index);

// Sets the globals every script has beside the standard libraries: `_` (translation in the
// catalogue's language) and `gs1` (`gs1.check(message)`, the element-string checker).
void open_decmgr_library(lua_State *L);

} // namespace hbx::decmgr
