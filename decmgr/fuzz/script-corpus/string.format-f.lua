for i = 1, 20000 do string.format('%.99f', 1e308) end
return {}