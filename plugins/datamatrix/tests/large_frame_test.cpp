// Large frames as a station decodes them (the decode-manager context, its continue callback asked
// after every symbol and at every scan line): the host is asked while the frame's map is made.
#include "core/dmx_status.h"
#include "core/plugin_handle.h"
#include "host_context.h"

#include <hbx/blur.h>
#include <hbx/dmx_plugin.h>
#include <hbx/sheet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace ht = hbx::test;
using hbx::dmx::StatusCancelled;

constexpr double kPixelUm = 10;

// One decode of a frame: the messages read, and how often the host's continue callback was asked.
struct Decode {
    int status = 0; // of hbxdmx_decode
    int last_status = 0;
    std::vector<std::string> messages;
    int asks = 0;
};

struct Host {
    int asks = 0;
    int stop_at = 0; // the ask that answers stop; 0: none
};
Host *g_host = nullptr; // of the decode under way

int ask(DecodeContext *, int)
{
    return ++g_host->asks == g_host->stop_at ? 0 : 1;
}

// The frame decoded as the decode manager hands it over: blurred to its decode aperture of five
// pixels (a Gaussian of 1.25 pixels) where the plug-in asks for that, as it does by default.
Decode decode(const ht::Image &frame, int stop_at = 0)
{
    HostContext host(frame.width(), frame.height(), kPixelUm);
    std::copy_n(frame.get()->data, host.raw.size(), host.raw.begin());
    host.dpm = host.raw;
    img raw{host.raw.data(), frame.width(), frame.height()}, filtered{host.filtered.data(), frame.width(), frame.height()};
    gauss_blur(&raw, &filtered, nullptr, 1.25);
    Host asked{0, stop_at};
    g_host = &asked;
    DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
    hbxdmx_set_callbacks(h, ask, nullptr);
    Decode d;
    // The decode manager's decode aperture: five pixels.
    d.status = hbxdmx_decode(h, int(5 * kPixelUm), nullptr);
    d.last_status = h->last_status;
    d.asks = asked.asks;
    for (int i = 0;; ++i) {
        TDecMgrDecodeInfo info{};
        if (hbxdmx_get_dec_info(h, &info, i) != 0)
            break;
        std::string m(size_t(info.MessageLength), '\0');
        EXPECT_EQ(hbxdmx_get_tx_msg(h, m.data(), i), 0);
        d.messages.push_back(m);
    }
    hbxdmx_free(h);
    return d;
}

} // namespace

// The host is asked while the whole frame's binary map is made, between two bands of 256 rows,
// not first at the search's first scan line: made at once, the map was the better part of a decode
// of a flat or noisy frame (0.7 s of CPU on 4096 x 4096). A frame of 4096 rows makes 16 bands and
// 15 asks; a stop at any of them ends the decode before the search (the decode's status is the
// cancel), a stop at the next ask ends the search at its first line. A frame of one band asks first
// at that line. Counted in asks and rows, as any build makes them.
TEST(LargeFrame, HostAskedWhileTheMapIsMade)
{
    struct Case {
        int height;
        int stop_at;
        int status; // of the decode: StatusCancelled when set-up stopped
    };
    const Case cases[] = {{4096, 1, StatusCancelled}, {4096, 15, StatusCancelled}, {4096, 16, 0}, {256, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "1024 x " << c.height << ", stop at ask " << c.stop_at);
        const Decode d = decode(ht::noise_frame(1024, c.height, 11), c.stop_at);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.last_status, StatusCancelled);
        EXPECT_EQ(d.asks, c.stop_at);
        EXPECT_TRUE(d.messages.empty());
    }
}
