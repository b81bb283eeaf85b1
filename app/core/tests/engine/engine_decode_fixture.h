// Shared by the tests that decode: zint symbols shown by the simulated reader, scanned and decoded
// through the engine.
#pragma once

#include "engine_fixture.h"

#include <hbx/symbol_render.h>

namespace hbx::app::test {

namespace ht = hbx::test;

inline const QString kGs1Check = QStringLiteral(HBX_STAGE_DIR "/scripts/plugins/gs1-check.lua");
inline constexpr const char* kGs1Data = "[01]09506000134352[17]491231[10]ABC123";
// As the decode manager transmits it: the leading FNC1 only (AI 17 has a fixed length).
inline const QByteArray kGs1Message = QByteArrayLiteral("\\1010950600013435217491231" "10ABC123");

// The located codes the decode thread reported.
struct Located {
    std::mutex mutex;
    std::vector<int32_t> indexes;
    std::atomic<int> ends{0};
    void locate(int32_t index, const IQuad* quad)
    {
        std::lock_guard lock(mutex);
        indexes.push_back(index);
        if (index == -1 && quad == nullptr)
            ++ends;
    }
};

class EngineDecode : public EngineTest {
protected:
    // The real decode manager, counting its verifications and plug-in runs.
    static DecMgrApi counting(int& verifies, int& plugins)
    {
        DecMgrApi api;
        api.verify = [&verifies, real = api.verify](void* h, int32_t code, int32_t ap) {
            ++verifies;
            return real(h, code, ap);
        };
        api.plugin_result = [&plugins, real = api.plugin_result](void* h, TDecMgrPluginResult* r, int32_t code,
                                                                const char* name, int32_t always) {
            ++plugins;
            return real(h, r, code, name, always);
        };
        return api;
    }
    // The reader shows the symbols (reflectances 6 % and 80 %), one scan is taken and decoded.
    int scanAndDecode(const std::vector<std::pair<const ht::Symbol*, ht::Placement>>& symbols)
    {
        const int id = activeReader();
        ht::Scene scene;
        scene.width = 1280;
        scene.height = 960;
        scene.supersample = 3;
        const ht::Rendered r = ht::render(scene, symbols);
        EXPECT_EQ(hbxr_sim_set_scene_image(id, r.image.get()->data, 1280, 960), 0);
        scanFrames(1);
        EXPECT_TRUE(engine_->HaveScan());
        return decode();
    }
    int decode()
    {
        engine_->SetOnLocate(LocateEvent::bind<&Located::locate>(&located_));
        const int before = located_.ends;
        engine_->Decode(0, false);
        EXPECT_TRUE(waitFor([&] { return located_.ends > before; }));
        return engine_->EndDecode();
    }
    static ht::Placement at(double cx, double cy)
    {
        ht::Placement p;
        p.cx = cx;
        p.cy = cy;
        p.ppm = 17; // 255 micrometres at 15 a pixel: an aperture above the reader's base of 80
        p.dark = 4000;
        p.light = 52000;
        return p;
    }

    Located located_;
};

} // namespace hbx::app::test
