-- Test plug-in: recommends a 330 um aperture for every code and gives no result of its own.
local P = { title = "Aperture 330", description = "Recommends 330 um.", default_on = false }

function P.recommend(code)
  return 330
end

function P.run(code, scan, always)
  return nil
end

return P
