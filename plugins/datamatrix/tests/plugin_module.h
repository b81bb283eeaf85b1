// The built Data Matrix plug-in, loaded as a decode manager loads it.
#pragma once

#include <hbx/plugin_loader.h>

struct Module : hbx::test::PluginModule {
    Module() : PluginModule(HBXDMX_MODULE) {}
};
