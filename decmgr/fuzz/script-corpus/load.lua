local s = string.rep('a=1 ', 1 << 18)
for i = 1, 20 do load(s) end
return {}