local s = string.rep('', math.maxinteger)
while true do end