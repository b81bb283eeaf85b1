-- Test plug-in: recommends a 330 um aperture for every code and gives no result of its own.
return { title = "Aperture 330", description = "Recommends 330 um.", default_on = false,
         recommend = function(code) return 330 end, run = function(code, scan, always) return nil end }
