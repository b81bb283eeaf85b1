local s, r = string.rep('x', 1000), string.rep('y', 4000)
for i = 1, 100 do s:gsub('', r) end
return {}