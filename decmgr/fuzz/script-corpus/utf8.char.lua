local t = {}
for i = 1, 10000 do t[i] = 0x10FFFF end
for i = 1, 200 do utf8.char(table.unpack(t)) end
return {}