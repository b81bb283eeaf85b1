-- Test plug-in: recommends a 250 um aperture for every code and gives no result of its own.
return { title = "Aperture 250", description = "Recommends 250 um.", default_on = false,
         recommend = function(code) return 250 end, run = function(code, scan, always) return nil end }
