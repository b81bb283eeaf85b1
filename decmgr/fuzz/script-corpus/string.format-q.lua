local s = string.rep('\0\0\0\0\0\0\0\0', 1 << 15)
for i = 1, 10 do string.format('%q', s) end
return {}