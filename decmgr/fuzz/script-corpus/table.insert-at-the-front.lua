local t = {}
for i = 1, 100000 do t[i] = i end
for i = 1, 500 do table.insert(t, 1, 0) table.remove(t, 1) end
return {}