// The plug-in handle and the C++ core of the hbxdmx_ functions: decode driver, results, result
// queries and verification. The exports wrap these with the exception boundary.
//
// A handle owns everything its calls change: its options (read once at init), results and the
// decoders of a call. Two handles decode on two threads at once; one handle serves one thread at
// a time.
#pragma once

#include "core/dmx_decoder.h"
#include "core/options.h"

#include <hbx/dmx_plugin.h>

#include <memory>
#include <string>
#include <vector>

struct DMXPluginState {
    DMXContinueCallback cont = nullptr;
    DMXAreaCallback area = nullptr;
    int hint_count = 0;
    const hbxr_info *info = nullptr;   // in use: the context's, or test_info of the handle
    const uint16_t *pixels = nullptr;  // image of the stand-alone test path (caller's)
    int report_mode = 0;               // "modarray" & 3
    int report_tables = 0;             // "modarray" >> 2
    std::string report_base;           // "modoutfile", copied
};

struct DMXPluginHandle {
    std::unique_ptr<DMXPluginState> state;
    DMXConfig config{};
    std::string section;        // copied: config.section points here
    hbx::dmx::Options options;  // the section's keys, read at init
    DMXDecoder::Search search;  // runs instead of the finder in every decoder of the handle (tests)
    int last_status = 0;
    int blurring = 0;
    std::vector<DMXResult> results;
    MatrixVector *mats = nullptr;
    SymbolVector *syms = nullptr;
    uint16_t original_threshold = 0;
    hbxr_info test_info{};      // copy of the test path's reader information
    hbx::BinaryPair map_images; // the last decoder's map images, for the next decoder's map

    DMXPluginHandle() = default;
    DMXPluginHandle(const DMXPluginHandle &) = delete;
    DMXPluginHandle &operator=(const DMXPluginHandle &) = delete;
    ~DMXPluginHandle();
};

namespace hbx::dmx::plugin {

// Throw std::bad_alloc when out of memory.
std::unique_ptr<DMXPluginHandle> init(DecodeContext *ctx, int index, const char *section, void *arg);
std::unique_ptr<DMXPluginHandle> test_init();

void set_callbacks(DMXPluginHandle &h, DMXContinueCallback cont, DMXAreaCallback area);
void set_visual_cbs(DMXPluginHandle &h, const hbx_visual_cbs *cbs);
bool need_decode_blur(const DMXPluginHandle &h);

int decode(DMXPluginHandle &h, int aperture_um, const uint16_t *pixels);
int decode_stick(DMXPluginHandle &h, int aperture_um, const uint16_t *pixels);
int test_decode(DMXPluginHandle &h, int aperture_um, const uint16_t *pixels, const hbxr_info *info);
// Decodes a reduced, box-blurred copy of the context image; results in full-image pixels.
int decode_big(DMXPluginHandle &h);
// The driver behind every decode call.
int run_decode(DMXPluginHandle &h, const uint16_t *pixels, int aperture_um, int scale, int stick_len);

int get_dec_info(DMXPluginHandle &h, TDecMgrDecodeInfo *info, int i);
int get_dec_mod_count(DMXPluginHandle &h, int i);
int get_dec_mod_centres(DMXPluginHandle &h, int i, struct dpoint *out, int n);
int get_tx_msg(DMXPluginHandle &h, char *buf, int i);
int verify(DMXPluginHandle &h, int i, int aperture_um, int stick_len);
void test_verify(DMXPluginHandle &h, int aperture_um, const uint16_t *pixels);
// The parameter list of symbol i (malloc'ed, room for 27 entries) and its release.
int get_param_list(DMXPluginHandle &h, THBXTopLevelParam **list, int i);
int free_param_list(DMXPluginHandle &h, THBXTopLevelParam *list, int count, int i);

// Back to the reset state; keeps outline, scale, status and the decode-information copy.
void reset_result(DMXResult &r);

} // namespace hbx::dmx::plugin
