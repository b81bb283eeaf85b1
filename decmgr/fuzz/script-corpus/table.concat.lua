local t = {}
for i = 1, 50000 do t[i] = 1e300 * i end
for i = 1, 20 do table.concat(t, ',') end
return {}