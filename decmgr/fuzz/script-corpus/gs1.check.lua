local s = string.rep('0', 7000)
for i = 1, 30 do gs1.check(s) end
return {}