-- Test plug-in: recommends a 250 um aperture for every code and gives no result of its own.
local P = { title = "Aperture 250", description = "Recommends 250 um.", default_on = false }

function P.recommend(code)
  return 250
end

function P.run(code, scan, always)
  return nil
end

return P
