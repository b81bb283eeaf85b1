local s = string.rep('xxxxxxxxxxxxxxxx', 1 << 16)
for i = 1, 1000 do local t = s .. s end
return {}